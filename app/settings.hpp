// The program's settings: the choices of the Options menu, kept in the
// user's settings file ($XDG_CONFIG_HOME/huesmith/settings, or
// ~/.config/huesmith/settings) and read at start-up. All zero is the
// program's own way: no best-quality mode, no dithering, outputs proposed as
// S1, B1..., each output in its input's format.
//
// The file is text, one "key value" a line: "quality 0|1", "dither KIND"
// (palette/dither's names), "keep-names 0|1", "format input|WORD"
// (formats/images' words of the formats that can be written). Lines starting
// with '#' and empty lines are skipped. Nothing here needs a display.
//
// Uses: palette/dither (the kinds and their names), palette/runner (the
// run mode), formats/images (the output formats), formats/fileio (writing
// the file in one step).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "palette/dither.hpp"
#include "palette/runner.hpp"

struct AppSettings {
    int16_t quality;      // 1: the best-quality mode
    PalDitherKind dither; // the outputs' dither (none: none)
    int16_t keep_names;   // 1: each output proposed under its input's name
    int16_t image_format; // 0: each output in its input's format; else FmtImageKind + 1
};

constexpr AppSettings APP_SETTINGS_DEFAULT = {
    .quality = 0, .dither = PalDitherKind::none, .keep_names = 0, .image_format = 0};

// Reads the text of a settings file. Returns 1 with *out set (a key not
// given keeps its default), or 0 with *out the defaults when any line is
// damaged: an unknown key, a value out of range, a key given twice, a line
// without its value or with more than one. Never reads past size bytes.
int app_settings_parse(const char *text, size_t size, AppSettings *out);
// The text app_settings_parse reads back as the same settings: every key,
// one a line, after a comment line.
std::string app_settings_text(const AppSettings &settings);

// The settings file's path from the environment: $XDG_CONFIG_HOME/huesmith/
// settings when that variable is an absolute path, else
// $HOME/.config/huesmith/settings; empty when neither is set.
std::string app_settings_path();
// The settings in the file at path: the defaults when it is missing,
// unreadable or damaged (see app_settings_parse).
AppSettings app_settings_load(const std::string &path);
// Writes the settings to path (its folders made as needed), replacing the
// file in one step. Returns 1, or 0 with the system's reason in *reason.
int app_settings_save(const std::string &path, const AppSettings &settings, std::string *reason);

// Whether the engine runs the dither kind in the settings' mode: none
// always; fs, as the best-quality mode's error diffusion, with quality set;
// the other kinds of palette/dither's table are not run by the engine's
// modes yet (PalRunMode has no field for them).
int app_settings_dither_runs(const AppSettings &settings, PalDitherKind kind);
// The run mode of the interactive operations under the settings: all zero
// but quality, dither (1, full, for fs with quality) and image_format. A
// dither kind the engine does not run counts as none.
PalRunMode app_settings_mode(const AppSettings &settings);
