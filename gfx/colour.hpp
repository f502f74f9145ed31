// The colour table: 256 entries of 6-bit red, green, blue, the toolkit's copy
// of the hardware palette, and the colour allocator.
#pragma once
#include <cstdint>

constexpr int GFX_COLOUR_FIND = 256; // store request that asks for an index instead

// Sets entries 0 and 1 (and default triplets 0 and 1) for a mode: black, white
// when mode_zero is non-zero, else white, black.
void gfx_colours_set_mode_pair(int mode_zero);
// Sets the used count and the default used count to 16 (done at every open).
void gfx_colours_reset_counts();
// Loads all 256 entries into the hardware palette.
void gfx_apply_palette();
