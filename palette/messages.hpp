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

// A reduction that did not reach the length asked for.
constexpr const char *PAL_MSG_TRIED = "Well; I tried";

// What could not be done, above the file and the reason (interactive alerts).
constexpr const char *PAL_MSG_CANT_READ = "Can't read";
constexpr const char *PAL_MSG_CANT_WRITE = "Can't write";
constexpr const char *PAL_MSG_CANT_USE = "Can't use";
constexpr const char *PAL_MSG_CANT_SHOW = "Can't show"; // an image viewed
