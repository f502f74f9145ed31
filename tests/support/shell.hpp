// Running the other programs the tests compare with (Pillow, ImageMagick):
// a command's exit status, its standard output, and the interpreter that has
// Pillow. Header only: every test file that calls out to them uses it.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_shell {

// Debian's interpreter, the one python3-pil installs Pillow for.
inline const std::string PYTHON = "/usr/bin/python3";

// The command's exit status through /bin/sh, or -1 when it did not exit.
inline int shell(const std::string &command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The command's standard output, whole; "" when it cannot be started.
inline std::string shell_output(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        out.append(chunk, n);
    pclose(pipe);
    return out;
}

} // namespace test_shell
