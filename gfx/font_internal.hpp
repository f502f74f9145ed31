// Test seams of the font module: entry points that only the tests and the
// benchmarks call, beside the module's own interface (gfx/font).
#pragma once
#include <cstdint>

// How many glyph pixels text output has looked at since the program started:
// the measure of its work, for tests and benchmarks.
uint64_t font_pixels_read();

// Empties the font table and frees loaded fonts; the next install is font 0.
void font_reset();
