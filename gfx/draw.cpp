// Drawing attributes and primitives.
#include "gfx/draw.hpp"

#include <allegro.h>

#include <algorithm>

#include "gfx/cursor.hpp"
#include "gfx/detail.hpp"
#include "gfx/refresh.hpp"
#include "gfx/workstation.hpp"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

int16_t gfx_text_colour = 0, gfx_text_effects = 0, gfx_line_colour = 0, gfx_fill_colour = 0;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Inverts the pixels from (xa, ya) to (xb, yb) of a horizontal or vertical
// stroke, cut to the bitmap; the pixels of the stroke do not depend on its
// direction, so a backward stroke inverts the same pixels as a forward one.
static void draw_invert_stroke(BITMAP *bitmap, int xa, int ya, int xb, int yb) {
    const int x1 = std::max(std::min(xa, xb), 0), x2 = std::min(std::max(xa, xb), bitmap->w - 1);
    const int y1 = std::max(std::min(ya, yb), 0), y2 = std::min(std::max(ya, yb), bitmap->h - 1);
    if (x1 > x2 || y1 > y2) return;
    do_line(bitmap, x1, y1, x2, y2, 0, gfx_invert_pixel);
}

// ---------------------------------------------------------------------------
// Public functions: attributes
// ---------------------------------------------------------------------------

int gfx_set_text_colour(int, int colour) {
    return gfx_text_colour = colour & 0xFF;
}
int gfx_set_text_effects(int, int effects) {
    return gfx_text_effects = effects & 0xFF;
}
int gfx_set_line_colour(int, int colour) {
    return gfx_line_colour = colour & 0xFF;
}
int gfx_set_fill_colour(int, int colour) {
    return gfx_fill_colour = colour & 0xFF;
}

// ---------------------------------------------------------------------------
// Public functions: primitives
// ---------------------------------------------------------------------------

void gfx_fill_rect(int handle, const CornerRect *box) {
    BITMAP *surface = gfx_surface(handle);
    if (!surface) return;
    const int x1 = std::max(box->x1, gfx_clip.x1), y1 = std::max(box->y1, gfx_clip.y1);
    const int x2 = std::min(box->x2, gfx_clip.x2), y2 = std::min(box->y2, gfx_clip.y2);
    if (x1 >= x2 || y1 >= y2) return;
    rectfill(surface, x1, y1, x2, y2, gfx_fill_colour);
    gfx_mark(handle, x1, y1, x2, y2);
}

void gfx_polyline(int handle, int count, const short *points) {
    BITMAP *surface = gfx_surface(handle);
    if (!surface) return;
    for (int i = 0; i + 1 < count; i++) {
        const short *p = points + 2 * i;
        line(surface, p[0], p[1], p[2], p[3], gfx_line_colour);
        gfx_mark(handle, p[0], p[1], p[2], p[3]);
    }
}

// NOTE: the four strokes share no pixel when x2 >= x1 + 2 and y2 > y1; for
// narrower or flatter boxes some pixels are inverted twice, which still
// undoes itself when the outline is drawn again.
void gfx_invert_box(int x1, int y1, int x2, int y2) {
    BITMAP *surface = gfx_surface(0);
    if (!surface) return;
    gfx_scare_mouse();
    draw_invert_stroke(surface, x1, y1, x2, y1);
    draw_invert_stroke(surface, x2, y1 + 1, x2, y2);
    draw_invert_stroke(surface, x1, y1 + 1, x1, y2);
    draw_invert_stroke(surface, x1 + 1, y2, x2 - 1, y2);
    gfx_unscare_mouse();
    // Only the outline covers the detail; the box inside it was not drawn.
    gfx_detail_cover(x1, y1, x2, y1);
    gfx_detail_cover(x1, y2, x2, y2);
    gfx_detail_cover(x1, y1, x1, y2);
    gfx_detail_cover(x2, y1, x2, y2);
    gfx_mark_window(x1, y1, x2, y2);
}

void gfx_invert_pixel(BITMAP *bitmap, int x, int y, int) {
    if (x < 0 || y < 0 || x >= bitmap->w || y >= bitmap->h) return;
    _putpixel(bitmap, x, y, _getpixel(bitmap, x, y) ^ 1);
}
