// The colour table: 256 entries of 6-bit red, green, blue, the toolkit's copy
// of the hardware palette, and the colour allocator. Callers hand colours in
// and get them back as 8-bit triplets (three consecutive bytes); storing keeps
// the six high bits of each component, reading shifts them back (63 reads 252).
//
// Uses: data/colours (the 16 default colours), gfx/refresh (the window brought
// up to date before the palette changes); Allegro's set_palette.
// Indices outside 0..255 and counts outside 0..256 never reach outside the table.
// Test seams are in gfx/colour_internal.
#pragma once
#include <cstdint>

constexpr int GFX_COLOUR_COUNT = 256;       // entries of the table
constexpr int GFX_COLOUR_FIND = 256;        // store request that asks for an index instead
constexpr int GFX_COLOUR_COUNT_RESET = 256; // count request that restores the default count

// Sets entries 0 and 1 (and default triplets 0 and 1) for a mode: black, white
// when mode_zero is non-zero, else white, black.
void gfx_colours_set_mode_pair(int mode_zero);
// Sets the used count and the default used count to 16 (done at every open).
void gfx_colours_reset_counts();
// Loads all 256 entries into the hardware palette; what the screen shows
// changes colour at once, in an enlarged window too (it is refreshed first).
void gfx_apply_palette();

// Index 0..255: stores the colour there (raising the used count past it) and
// returns the index. GFX_COLOUR_FIND or more: returns the first entry from 1
// on within squared distance 3 (6-bit units); else appends the colour while
// the table has room; else returns the nearest entry (lowest index on ties).
// A negative index stores nothing and returns -1. Does not apply the palette.
int gfx_set_colour(int index, const unsigned char *rgb);
// The allocator without its tolerance, for pictures: the first entry from 1
// on holding the same 6-bit colour; else the colour appended while the table
// has room; else the nearest entry (lowest index on ties). Does not apply the
// palette.
int gfx_allocate_exact(const unsigned char *rgb);
// Writes entry index as an 8-bit triplet; outside 0..255 it writes 0, 0, 0.
void gfx_get_colour(int index, unsigned char *rgb);
// Writes the used entries as consecutive triplets and returns their number.
int gfx_get_colours(unsigned char *rgb);
// Stores count triplets from entry start on, never past entry 255 (nor before
// entry 0: those triplets are skipped), then applies the palette.
void gfx_set_colours(int start, int count, const unsigned char *rgb);
// Allocates input colours 1 to count - 1 into indices[1..count - 1]; colour 0
// and indices[0] are left alone. Returns count, or 1 for a count of 1 or less.
int gfx_map_colours(int count, unsigned char *indices, const unsigned char *rgb);
int gfx_get_colour_count();
// Stores count (0 to 255) as the used count; 256 restores the default count
// instead; any other count changes nothing. Returns the used count.
int gfx_set_colour_count(int count);
// Stores the 16 default colours into entries 0 to 15, applies the palette and
// sets the used count to 16.
void gfx_default_colours();
// Default triplet index (0 to 15) as the current mode has it; null outside.
const unsigned char *gfx_default_triplet(int index);
