// Drawing attributes and primitives.
#include "gfx/draw.hpp"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

int16_t gfx_text_colour = 0, gfx_text_effects = 0, gfx_line_colour = 0, gfx_fill_colour = 0;

// ---------------------------------------------------------------------------
// Public functions: attributes
// ---------------------------------------------------------------------------

int gfx_set_text_colour(int, int colour) { return gfx_text_colour = colour & 0xFF; }
int gfx_set_text_effects(int, int effects) { return gfx_text_effects = effects & 0xFF; }
int gfx_set_line_colour(int, int colour) { return gfx_line_colour = colour & 0xFF; }
int gfx_set_fill_colour(int, int colour) { return gfx_fill_colour = colour & 0xFF; }
