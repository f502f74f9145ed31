// The colour table and the hardware palette.
#include "gfx/colour.hpp"

#include <allegro.h>

#include <cstring>

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static struct {
    RGB table[256];   // 6-bit r, g, b and a filler byte: an Allegro palette
    int used;         // entries in use, counted from entry 0
    int default_used; // what resetting the count restores
} colours;

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void gfx_colours_set_mode_pair(int mode_zero) {
    const RGB black = {0, 0, 0, 0}, white = {63, 63, 63, 0};
    colours.table[0] = mode_zero ? black : white;
    colours.table[1] = mode_zero ? white : black;
}

void gfx_colours_reset_counts() {
    colours.used = 16;
    colours.default_used = 16;
}

void gfx_apply_palette() { set_palette(colours.table); }
