// Drawing attributes (text colour, text effects, line colour, fill colour),
// one set for all handles, and the primitives built on them.
#pragma once
#include <cstdint>

extern int16_t gfx_text_colour, gfx_text_effects, gfx_line_colour, gfx_fill_colour;

// Each keeps the low 8 bits of colour, stores them and returns them.
int gfx_set_text_colour(int handle, int colour);
int gfx_set_text_effects(int handle, int effects);
int gfx_set_line_colour(int handle, int colour);
int gfx_set_fill_colour(int handle, int colour);
