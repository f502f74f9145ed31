// Fuzz target "lists": a -@ list of image names taken apart, against a model
// written apart from the reader: with -0 the names are the NUL-separated
// pieces that are not empty; else the lines (line feeds) that are not empty,
// and a NUL byte anywhere refuses the list at its line.
//
// Input: one byte whose bit 0 asks for -0, then the list's bytes. Promises:
// the names are the model's, in order and byte for byte (none cut, a NUL
// byte never inside one); a refused list gives the model's line, counted
// from 1, and only the names before that line.
#include <string>
#include <vector>

#include "app/batch_options.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

// The model's names and, for a list of lines with a NUL byte, its line.
std::vector<std::string> model_names(const std::string &bytes, bool null, int64_t *bad_line) {
    std::vector<std::string> names;
    *bad_line = 0;
    std::string piece;
    int64_t line = 1;
    for (size_t i = 0; i <= bytes.size(); i++) {
        const bool end = i == bytes.size();
        const char c = end ? '\n' : bytes[i];
        if (!null && c == '\0') {
            *bad_line = line;
            return names;
        }
        if (end || c == (null ? '\0' : '\n')) {
            if (!piece.empty()) names.push_back(piece);
            piece.clear();
            line++;
            continue;
        }
        piece += c;
    }
    return names;
}

} // namespace

HS_FUZZ_TARGET(lists) {
    if (size < 1) return 0;
    const bool null = (data[0] & 1) != 0;
    const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    int64_t want_line = 0;
    const std::vector<std::string> want = model_names(bytes, null, &want_line);
    std::vector<std::string> got = {"before"};
    const int64_t line = batch_split_list(bytes.data(), bytes.size(), null ? 1 : 0, &got);
    if (line != want_line) fuzz_fail("the refused line differs from the model's");
    if (got.empty() || got[0] != "before") fuzz_fail("the names already there were changed");
    got.erase(got.begin());
    if (got != want) fuzz_fail("the names differ from the model's");
    for (const std::string &name : got)
        if (name.empty() || name.find('\0') != std::string::npos)
            fuzz_fail("an empty name or a NUL byte in a name");
    return 0;
}
