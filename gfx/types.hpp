// Shared geometry and raster records of the toolkit.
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
