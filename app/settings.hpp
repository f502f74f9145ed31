// The program's settings: the choices of the Options menu, kept in the
// user's settings file ($XDG_CONFIG_HOME/huesmith/settings, or
// ~/.config/huesmith/settings) and read at start-up. All zero is the
// program's own way: no best-quality mode, no dithering, outputs proposed as
// S1, B1..., each output in its input's format, the rgb distance.
//
// The file is text, one "key value" a line: "quality 0|1", "dither KIND"
// (palette/dither's names), "keep-names 0|1", "format input|WORD"
// (formats/images' words of the formats that can be written), "distance
// rgb|oklab|ciede2000" (palette/distance's names). Lines starting
// with '#' and empty lines are skipped. Nothing here needs a display.
//
// Uses: palette/dither (the kinds and their names), palette/distance (the
// distances and their names), palette/runner (the
// run mode), formats/images (the output formats), formats/fileio (writing
// the file in one step).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "palette/distance.hpp"
#include "palette/dither.hpp"
#include "palette/runner.hpp"

struct AppSettings {
    int16_t quality;      // 1: the best-quality mode
    PalDitherKind dither; // the outputs' dither (none: none)
    int16_t keep_names;   // 1: each output proposed under its input's name
    int16_t image_format; // 0: each output in its input's format; else FmtImageKind + 1
    PalDistance distance; // of every nearest colour and of the dithers
};

constexpr AppSettings APP_SETTINGS_DEFAULT = {.quality = 0,
                                              .dither = PalDitherKind::none,
                                              .keep_names = 0,
                                              .image_format = 0,
                                              .distance = PalDistance::rgb};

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

// Whether the engine runs the dither kind in the settings' mode: every kind
// of palette/dither's table runs in both modes, so 1 for each of them; 0 for
// a value outside the table.
int app_settings_dither_runs(const AppSettings &settings, PalDitherKind kind);
// The run mode of the interactive operations under the settings, as the
// batch command makes it from the same options (--dither=KIND at full
// strength, --distance, -q, the output format): all zero but quality,
// image_format and the outputs' map (its dither and distance). fs in the
// best-quality mode under rgb is that mode's own diffusion (dither 1, full,
// and no dither in the map); every other dithered choice is the map's.
PalRunMode app_settings_mode(const AppSettings &settings);
