// The fuzz targets' common ground: the entry macro, the registry through which
// the unit tests replay stored inputs, and the toolkit set up as start-up sets
// it up, on the tests' memory screen with scripted input.
//
// Each target file defines its one-input function with HS_FUZZ_TARGET(name).
// Built for libFuzzer (HS_FUZZ_LIBFUZZER) that is the program's
// LLVMFuzzerTestOneInput; built into the unit tests it registers under `name`,
// and the replay test runs it over corpus/<name>/* and regressions/<name>/*.
// A target returns 0, and calls fuzz_fail for a broken promise (the fuzzer
// then reports a crash, the replay a failure).
//
// Uses: tests/support (memory screen, scripted input, built-in fonts),
// data/system_resource, ui/alert, ui/input_dialog, filesel/selector (the
// trees start-up hands out).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using FuzzEntry = int (*)(const uint8_t *data, size_t size);

#ifdef HS_FUZZ_LIBFUZZER
#define HS_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
#else
#define HS_FUZZ_TARGET(name)                                                                       \
    static int fuzz_target_##name(const uint8_t *data, size_t size);                               \
    [[maybe_unused]] static const int fuzz_registered_##name =                                     \
        fuzz_register(#name, fuzz_target_##name);                                                  \
    static int fuzz_target_##name(const uint8_t *data, size_t size)
#endif

struct FuzzTarget {
    std::string name;
    FuzzEntry entry;
};

// Adds a target to the registry; returns 1. Called before main.
int fuzz_register(const char *name, FuzzEntry entry);
// The registered targets, in order of name.
std::vector<FuzzTarget> fuzz_targets();

// Opens the memory screen in mode 0, installs the built-in fonts and the
// system resource, and hands its trees out as start-up does. Cheap enough to
// call for every input; every input starts from the same state.
void fuzz_start_toolkit();
// Reports a broken promise and ends the process abnormally.
[[noreturn]] void fuzz_fail(const char *what);

// Scripted key presses as the dialog loop sees them: a toolkit key code
// (EVT_KEY_*, or a character from 1 to 255) in one frame each.
void fuzz_press(int code);
// Every character of text in one frame.
void fuzz_type(const std::string &text);
// The pointer to (x, y), then a press and a release of the left button there.
void fuzz_click(int x, int y);
