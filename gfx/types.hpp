// Shared geometry, raster and cursor records of the toolkit: plain types
// without code, which the built-in data (data/) may include as well.
#pragma once
#include <cstdint>

// A rectangle as origin and size, in screen pixels (object geometry, saved areas).
struct Rect {
    int16_t x, y, w, h;
};

// A rectangle as two corners, both inclusive (clip rectangle, filled box, raster copy).
struct CornerRect {
    int16_t x1, y1, x2, y2;
};

// One raster for raster copies: plain memory, or (address null) the drawing
// surface of the handle passed to the copy. Rows follow each other without gaps.
struct RasterForm {
    uint8_t *address;
    int16_t width;  // pixels per row, also bytes per row
    int16_t height; // rows
};

constexpr int GFX_CURSOR_SIZE = 16;      // a cursor form (and the sprite) is 16 by 16 pixels
constexpr int GFX_CURSOR_FORM_COUNT = 8; // built-in forms, kinds 0 to 7 (gfx/cursor)

// A cursor form, 72 bytes. Bit 15 of a plane word is the leftmost column;
// plane A is drawn first, plane B over it, pixels in neither are transparent.
struct CursorForm {
    int16_t hot_x, hot_y; // hot spot, 0 to 15
    int16_t colour_a;     // colour of plane A; 0 stands for the mode's default colour 0
    int16_t colour_b;     // colour of plane B (0 draws it transparent)
    uint16_t plane_a[GFX_CURSOR_SIZE];
    uint16_t plane_b[GFX_CURSOR_SIZE];
};
static_assert(sizeof(CursorForm) == 72);
