// Every text the palette engine and its two front ends tell the user: the
// reasons of failures (kept in PalFailure.reason), the notice of a reduction
// that fell short, and the first line of the interactive failure alerts.
//
// Uses: nothing from other modules.
#pragma once

// Reasons.
constexpr const char *PAL_MSG_NOT_256_COLOURS = "Not a 256 color pcx"; // a refused image
constexpr const char *PAL_MSG_NAME_TOO_LONG = "File name too long";    // a path that does not fit
constexpr const char *PAL_MSG_NOT_REGULAR = "Not a regular file";      // a pipe, a device
constexpr const char *PAL_MSG_EMPTY_DEFAULT = "the default palette is empty"; // batch only
constexpr const char *PAL_MSG_CHANGED = "changed since it was read";          // an image read twice
constexpr const char *PAL_MSG_ALL_RESERVED = "every colour of the default palette is reserved";

// A refused default palette of another tool's format: "Bad palette file, line
// N: " (or "Bad palette file: " where no line is concerned) and one of the
// problems below, each at most 21 characters, so that "line NNNN: " and the
// problem fit in one alert line.
constexpr const char *PAL_MSG_BAD_PALETTE = "Bad palette file";
constexpr const char *PAL_MSG_MISSING_COMPONENT = "missing component";
constexpr const char *PAL_MSG_NOT_A_NUMBER = "not a number";
constexpr const char *PAL_MSG_OVER_255 = "value above 255";
constexpr const char *PAL_MSG_EXTRA_COMPONENT = "too many components";
constexpr const char *PAL_MSG_NOT_HEX = "not a hex colour";
constexpr const char *PAL_MSG_TOO_MANY_COLOURS = "more than 256 colours";
constexpr const char *PAL_MSG_COUNT_MISMATCH = "count does not match";
constexpr const char *PAL_MSG_BAD_COUNT = "count is not a number";
constexpr const char *PAL_MSG_NO_COLOURS = "no colours";
constexpr const char *PAL_MSG_NOT_JASC = "not a JASC-PAL header";
constexpr const char *PAL_MSG_BAD_VERSION = "bad version line";
constexpr const char *PAL_MSG_NOT_GIMP = "not a GIMP header";
constexpr const char *PAL_MSG_ACT_SIZE = "not 768 or 772 bytes";
constexpr const char *PAL_MSG_NOT_A_FORMAT = "not a palette format";
// A palette that cannot be written in the format asked for.
constexpr const char *PAL_MSG_FORMAT_NOT_WRITTEN = "Palette format not written";
constexpr const char *PAL_MSG_SHARED_LINK = "Link in a shared folder refused"; // an output

// A reduction that did not reach the length asked for.
constexpr const char *PAL_MSG_TRIED = "Well; I tried";

// What could not be done, above the file and the reason (interactive alerts).
constexpr const char *PAL_MSG_CANT_READ = "Can't read";
constexpr const char *PAL_MSG_CANT_WRITE = "Can't write";
constexpr const char *PAL_MSG_CANT_USE = "Can't use";
constexpr const char *PAL_MSG_CANT_SHOW = "Can't show"; // an image viewed
