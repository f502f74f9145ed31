// Every text the file formats give as the reason of a refused or failed file:
// the refusal of an image, the safe writer's refusals, and the problems of a
// palette file of another tool's format. The engine's own texts are in
// palette/messages, which includes these.
//
// Uses: nothing from other modules.
#pragma once

// Reasons.
constexpr const char *FMT_MSG_NOT_256_COLOURS = "Not a 256 color pcx"; // a refused image
constexpr const char *FMT_MSG_NAME_TOO_LONG = "File name too long";    // a path that does not fit
constexpr const char *FMT_MSG_NOT_REGULAR = "Not a regular file";      // a pipe, a device
constexpr const char *FMT_MSG_SHARED_LINK = "Link in a shared folder refused"; // an output
constexpr const char *FMT_MSG_FOLDER_BUSY = "another run is writing here";     // a locked folder

// A GIF of more than one frame, refused by the engine's loading (formats/images).
constexpr const char *FMT_MSG_ANIMATED_GIF = "An animated GIF: only one-frame GIFs are read";
// A truecolour image as a palette (formats/images): a strip (one row or
// column) of more than 256 colours, or an image that is no strip and has
// more pixels than a palette has entries. At most 21 characters, as the
// problems below.
constexpr const char *FMT_MSG_STRIP_COLOURS = "strip of 257+ colours";
constexpr const char *FMT_MSG_NOT_A_STRIP = "not a palette strip";
// No memory for an image's pixels as the engine holds them (formats/images).
constexpr const char *FMT_MSG_IMAGE_MEMORY = "Cannot allocate memory";

// A refused default palette of another tool's format: "Bad palette file, line
// N: " (or "Bad palette file: " where no line is concerned) and one of the
// problems below, each at most 21 characters, so that "line NNNN: " and the
// problem fit in one alert line.
constexpr const char *FMT_MSG_BAD_PALETTE = "Bad palette file";
constexpr const char *FMT_MSG_MISSING_COMPONENT = "missing component";
constexpr const char *FMT_MSG_NOT_A_NUMBER = "not a number";
constexpr const char *FMT_MSG_OVER_255 = "value above 255";
constexpr const char *FMT_MSG_EXTRA_COMPONENT = "too many components";
constexpr const char *FMT_MSG_NOT_HEX = "not a hex colour";
constexpr const char *FMT_MSG_TOO_MANY_COLOURS = "more than 256 colours";
constexpr const char *FMT_MSG_COUNT_MISMATCH = "count does not match";
constexpr const char *FMT_MSG_BAD_COUNT = "count is not a number";
constexpr const char *FMT_MSG_NO_COLOURS = "no colours";
constexpr const char *FMT_MSG_NOT_JASC = "not a JASC-PAL header";
constexpr const char *FMT_MSG_BAD_VERSION = "bad version line";
constexpr const char *FMT_MSG_NOT_GIMP = "not a GIMP header";
constexpr const char *FMT_MSG_ACT_SIZE = "not 768 or 772 bytes";
constexpr const char *FMT_MSG_RAW_SIZE = "not 3 bytes a colour";
constexpr const char *FMT_MSG_OVER_63 = "value above 63";
constexpr const char *FMT_MSG_NOT_RIFF = "not a RIFF palette";
constexpr const char *FMT_MSG_RIFF_VERSION = "not version 0x300";
constexpr const char *FMT_MSG_RIFF_SHORT = "data chunk cut short";
constexpr const char *FMT_MSG_NOT_A_FORMAT = "not a palette format";
// A palette that cannot be written in the format asked for.
constexpr const char *FMT_MSG_FORMAT_NOT_WRITTEN = "Palette format not written";
