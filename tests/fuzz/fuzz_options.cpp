// Fuzz target "options": the batch command's command line, against a model
// written apart from the parser that finds the image names among the words:
// the operation first; then "--" ends the options, "--NAME" takes the next
// word as its value unless it holds '=' or takes none, "-xyz" is a row of
// letters in which the first that takes a value takes the rest of the word
// or the next word, and every other word is an image.
//
// Input: the words, separated by NUL bytes (a list option's words are left
// out: no file is read). Promises: a line the parser takes for a run gives
// exactly the model's images in order, -n, -j and --dither within their
// ranges, and an operation; a refused line gives status 2, a usage error and
// a message; -h and --version give no operation.
#include <cstring>
#include <string>
#include <vector>

#include "app/batch_options.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

constexpr const char *SHORT_WITH_VALUE = "npoPj@";
constexpr const char *LONG_WITH_VALUE[] = {
    "colours",    "palette",    "reserve",    "output",       "palette-out", "palette-format",
    "jobs",       "files-from", "max-memory", "palette-bits", "format",      "png-bits",
    "key-colour", "key-index",  "fixed",      "range",        "distance",    "depth",
    "sort",       "alpha-cut",  "favour",     "weight",       "group-size",  "report"};

bool takes_value(const std::string &name) {
    for (const char *word : LONG_WITH_VALUE)
        if (name == word) return true;
    return false;
}

// The image names the model finds among the words after the operation.
std::vector<std::string> model_images(const std::vector<std::string> &words) {
    std::vector<std::string> images;
    bool options = true;
    for (size_t i = 2; i < words.size(); i++) {
        const std::string &word = words[i];
        if (options && word == "--") {
            options = false;
        } else if (options && word.rfind("--", 0) == 0) {
            if (word.find('=') == std::string::npos && takes_value(word.substr(2))) i++;
        } else if (options && word.size() > 1 && word[0] == '-') {
            for (size_t k = 1; k < word.size(); k++)
                if (std::strchr(SHORT_WITH_VALUE, word[k]) && word[k] != '\0') {
                    if (k + 1 == word.size()) i++;
                    break;
                }
        } else {
            images.push_back(word);
        }
    }
    return images;
}

} // namespace

HS_FUZZ_TARGET(options) {
    std::vector<std::string> words = {"huesmith-batch"};
    std::string word;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    for (const std::string &w : words)
        if (w.find('@') != std::string::npos || w.find("files-from") != std::string::npos) return 0;
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    BatchRequest request;
    BatchOutcome outcome;
    const int ok = batch_parse(static_cast<int>(words.size()), argv.data(), &request, &outcome);
    if (!ok) {
        if (outcome.status != BATCH_REFUSED || !outcome.usage || outcome.message.empty())
            fuzz_fail("a refused line without a usage error's status and message");
        return 0;
    }
    if (request.action != BATCH_ACTION_RUN) {
        if (request.operation) fuzz_fail("-h or --version with an operation");
        return 0;
    }
    if (!request.operation) fuzz_fail("a run without an operation");
    if (request.images != model_images(words)) fuzz_fail("the images differ from the model's");
    if (request.colours != BATCH_NO_COLOURS && (request.colours < 0 || request.colours > 99999))
        fuzz_fail("-n out of its range");
    if (request.jobs < 1 || request.jobs > BATCH_MAX_JOBS) fuzz_fail("-j out of its range");
    if (request.dither_given && !(request.dither >= 0.0f && request.dither <= 1.0f))
        fuzz_fail("--dither out of its range");
    return 0;
}
