// The interactive program's command line: the window's factor, the files to
// start with, the usage and the version. Nothing here needs a display.
//
// Uses: gfx/workstation (the largest factor, the factor from the desktop).
#pragma once
#include <cstdio>

// What the command line asks for.
constexpr int APP_RUN = 0;          // open the window and run
constexpr int APP_SHOW_USAGE = 1;   // --help: print the usage, exit 0
constexpr int APP_SHOW_VERSION = 2; // --version: print the version, exit 0
constexpr int APP_REFUSED = 3;      // an argument was refused: one line, exit 2

constexpr int APP_EXIT_REFUSED = 2;
constexpr int APP_PROBLEM_SIZE = 160;

struct AppOptions {
    int action;                     // APP_RUN, APP_SHOW_USAGE, APP_SHOW_VERSION or APP_REFUSED
    int scale;                      // --scale N, else GFX_SCALE_FROM_DESKTOP
    char problem[APP_PROBLEM_SIZE]; // for APP_REFUSED: what was refused, naming it
    const char *const *files;       // the files named, in their order (into argv), or null
    int file_count;                 // how many
};

// Takes the arguments after the program's name apart, left to right:
// "--scale N" or "--scale=N" with N a whole number from 1 to GFX_SCALE_MAX
// (the last one given counts), "--help" or "-h", "--version", and files: every
// other word, and every word after "--". The first --help or --version
// decides and the rest is not looked at; the first argument refused (an
// unknown option, a bad or missing N) makes the result APP_REFUSED with the
// problem written. files and file_count name the files; since they stand in
// argv in any order among the options, files points to a copy of their
// pointers that lasts until the next call. Never fails otherwise.
AppOptions app_parse_options(int argc, const char *const *argv);
// Writes the usage: what the program is, its keys, its options.
void app_print_usage(std::FILE *to);
