// Every text the palette engine and its two front ends tell the user: the
// reasons of failures (kept in PalFailure.reason; those of the files are in
// formats/messages), the notice of a reduction that fell short, and the first line of the
// interactive failure alerts.
//
// Uses: formats/messages (the reasons of refused and failed files).
#pragma once

#include "formats/messages.hpp"

// Reasons.
constexpr const char *PAL_MSG_CHANGED = "changed since it was read"; // an image read twice
constexpr const char *PAL_MSG_ALL_RESERVED = "every colour of the default palette is reserved";

// A reduction that did not reach the length asked for.
constexpr const char *PAL_MSG_TRIED = "Well; I tried";

// What could not be done, above the file and the reason (interactive alerts).
constexpr const char *PAL_MSG_CANT_READ = "Can't read";
constexpr const char *PAL_MSG_CANT_WRITE = "Can't write";
constexpr const char *PAL_MSG_CANT_USE = "Can't use";
constexpr const char *PAL_MSG_CANT_SHOW = "Can't show"; // an image viewed
