// Running the batch command as a user does, for the tests: in a folder, with
// the arguments as the shell takes them, standard input from a text or
// empty, standard output and error kept apart from the folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "tests/unit/pal_test_images.hpp"

namespace pal_test {

inline const std::string BATCH = std::string(HS_BINARY_DIR) + "/huesmith-batch";
inline const std::string SAMPLES = std::string(HS_SOURCE_DIR) + "/samples/";

struct BatchRun {
    int status;
    std::string out, err;
};

inline std::string slurp(const std::string &path) {
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs the command in the folder with the arguments (already quoted), and
// `prefix` before the program (another command that starts it).
inline BatchRun batch(const TempFolder &folder, const std::string &arguments,
                      const std::string &input = "", const std::string &prefix = "") {
    TempFolder streams;
    write_text(streams.file("in"), input);
    const std::string command = "cd '" + folder.path + "' && " + prefix + " '" + BATCH + "' " +
                                arguments + " <'" + streams.file("in") + "' >'" +
                                streams.file("out") + "' 2>'" + streams.file("err") + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(streams.file("out")),
            slurp(streams.file("err"))};
}

// Every name under the folder with its kind, size, link target and time of
// change to the nanosecond, in order: equal listings mean nothing was
// written, replaced or removed, not even for a moment.
inline std::string snapshot(const TempFolder &folder) {
    const std::string command =
        "cd '" + folder.path + "' && find . -print0 | sort -z | xargs -0 stat -c '%n %F %s %N %z'";
    std::string text;
    FILE *pipe = popen(command.c_str(), "r");
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    if (pipe) pclose(pipe);
    return text;
}

} // namespace pal_test
