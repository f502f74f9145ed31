// Reserved entries of the default palette: the indices that Force and
// Augment never give an image's colour, and the text that lists them.
//
// Uses: nothing from other modules.
#pragma once
#include <cstdint>

constexpr int PAL_RESERVE_ENTRIES = 256;

// One flag per default palette entry: 1 when it is reserved.
struct PalReserved {
    uint8_t entry[PAL_RESERVE_ENTRIES];
};

// Reads a list of indices such as "0", "0,255", "240-255" or "0,16-31,255"
// (decimal numbers from 0 to 255, ranges with the lower end first, items
// separated by commas, no blanks) and sets their flags in *out, which is
// cleared first. Returns 1, or 0 with *out all clear for an empty list or
// item, a number above 255, a range whose ends are the wrong way round, or
// any other character.
int pal_parse_reserve_list(const char *text, PalReserved *out);

// How many entries are reserved.
int pal_count_reserved(const PalReserved &reserved);
