// Raster copies.
#include "gfx/raster.hpp"

#include <allegro.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "gfx/cursor.hpp"
#include "gfx/detail.hpp"
#include "gfx/draw.hpp"
#include "gfx/refresh.hpp"
#include "gfx/workstation.hpp"

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The two rectangles of a copy, inclusive corners, as the copy adjusts them.
struct CopyBox {
    int sx1, sy1, sx2, sy2;
    int dx1, dy1, dx2, dy2;
};

// One side of a copy: memory rows, or the drawing surface.
struct CopySide {
    uint8_t *address; // null: the surface
    int width, height;
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static struct {
    void (*handler)(); // told about a copy without its temporary bitmap, if installed
    bool reporting;    // the handler runs
} raster_failure = {nullptr, false};

// ---------------------------------------------------------------------------
// Internal helpers: rectangles
// ---------------------------------------------------------------------------

// Cuts a1..a2 to lo..hi and moves b1 and b2 by the same amounts.
static void raster_cut_axis(int &a1, int &a2, int &b1, int &b2, int lo, int hi) {
    if (a1 < lo) b1 += lo - a1, a1 = lo;
    if (a2 > hi) b2 -= a2 - hi, a2 = hi;
}

// Cuts the source rectangle to (x1, y1)-(x2, y2), carrying the cuts over.
static void raster_cut_source(CopyBox &b, int x1, int y1, int x2, int y2) {
    raster_cut_axis(b.sx1, b.sx2, b.dx1, b.dx2, x1, x2);
    raster_cut_axis(b.sy1, b.sy2, b.dy1, b.dy2, y1, y2);
}

static void raster_cut_destination(CopyBox &b, int x1, int y1, int x2, int y2) {
    raster_cut_axis(b.dx1, b.dx2, b.sx1, b.sx2, x1, x2);
    raster_cut_axis(b.dy1, b.dy2, b.sy1, b.sy2, y1, y2);
}

// Negative top-left corners: the cut-off part leaves both rectangles.
static void raster_cut_negative_corners(CopyBox &b) {
    if (b.sx1 < 0) b.dx1 -= b.sx1, b.sx1 = 0;
    if (b.sy1 < 0) b.dy1 -= b.sy1, b.sy1 = 0;
    if (b.dx1 < 0) b.sx1 -= b.dx1, b.dx1 = 0;
    if (b.dy1 < 0) b.sy1 -= b.dy1, b.dy1 = 0;
}

// The copied size along one axis: the smaller extent, at most the smaller form.
static int raster_span(int s1, int s2, int d1, int d2, int form_a, int form_b) {
    const int span = std::min(s2 - s1, d2 - d1) + 1;
    return std::min(span, std::min(form_a, form_b));
}

// ---------------------------------------------------------------------------
// Internal helpers: pixels
// ---------------------------------------------------------------------------

// Copies one row of n pixels; transparent skips source pixels of colour 0.
// NOTE: memmove and the direction of the byte loop keep overlapping rows right.
static void raster_copy_row(uint8_t *to, const uint8_t *from, int n, bool transparent) {
    if (!transparent) {
        std::memmove(to, from, static_cast<size_t>(n));
    } else if (std::less<const uint8_t *>()(from, to)) {
        for (int i = n - 1; i >= 0; i--)
            if (from[i]) to[i] = from[i];
    } else {
        for (int i = 0; i < n; i++)
            if (from[i]) to[i] = from[i];
    }
}

// Row y of a memory side at column x.
static uint8_t *raster_row(const CopySide &side, int x, int y) {
    return side.address + static_cast<ptrdiff_t>(y) * side.width + x;
}

// Copies h rows of w pixels between two memory sides, bottom up when
// the destination lies behind the source, so that overlaps come out right.
static void raster_copy_rows(const CopySide &src, int sx, int sy, const CopySide &dst, int dx,
                             int dy, int w, int h, bool transparent) {
    const bool bottom_up =
        std::less<const uint8_t *>()(raster_row(src, sx, sy), raster_row(dst, dx, dy));
    for (int i = 0; i < h; i++) {
        const int r = bottom_up ? h - 1 - i : i;
        raster_copy_row(raster_row(dst, dx, dy + r), raster_row(src, sx, sy + r), w, transparent);
    }
}

// ---------------------------------------------------------------------------
// Internal helpers: the copy paths
// ---------------------------------------------------------------------------

// Copies through a temporary bitmap; at least one side is the surface.
static void raster_copy_via_surface(int handle, BITMAP *surface, const CopyBox &b,
                                    const CopySide &src, const CopySide &dst, int w, int h,
                                    bool transparent) {
    gfx_scare_mouse();
    BITMAP *tmp = create_bitmap_ex(8, w, h);
    if (!tmp) {
        gfx_unscare_mouse();
        gfx_report_copy_failure();
        return;
    }
    // NOTE: a memory bitmap's rows follow each other without gaps, so the
    // temporary bitmap is a memory side of its own.
    const CopySide tmp_side = {static_cast<uint8_t *>(tmp->line[0]), w, h};
    if (src.address) {
        raster_copy_rows(src, b.sx1, b.sy1, tmp_side, 0, 0, w, h, false);
    } else {
        blit(surface, tmp, b.sx1, b.sy1, 0, 0, w, h);
    }
    if (dst.address) {
        raster_copy_rows(tmp_side, 0, 0, dst, b.dx1, b.dy1, w, h, transparent);
    } else if (transparent) {
        masked_blit(tmp, surface, 0, 0, b.dx1, b.dy1, w, h);
    } else {
        blit(tmp, surface, 0, 0, b.dx1, b.dy1, w, h);
    }
    if (!dst.address) gfx_mark(handle, b.dx1, b.dy1, b.dx1 + w - 1, b.dy1 + h - 1);
    if (handle <= 3 && src.address && !dst.address && !transparent)
        gfx_detail_restore(src.address, src.width, b.sx1, b.sy1, b.dx1, b.dy1, w, h);
    if (handle <= 3 && !src.address && dst.address)
        gfx_detail_save(dst.address, dst.width, b.dx1, b.dy1, b.sx1, b.sy1, w, h);
    gfx_unscare_mouse();
    destroy_bitmap(tmp);
}

// Cuts each side of a copy to its own raster.
static void raster_cut_to_rasters(CopyBox &b, const CopySide &src, const CopySide &dst) {
    raster_cut_source(b, 0, 0, src.width - 1, src.height - 1);
    raster_cut_destination(b, 0, 0, dst.width - 1, dst.height - 1);
}

static CopySide raster_side(const RasterForm *form, const BITMAP *surface) {
    if (form->address) return {form->address, form->width, form->height};
    return {nullptr, surface ? surface->w : 0, surface ? surface->h : 0};
}

static void raster_fill(int handle, int colour, const short *rect) {
    const int16_t saved = gfx_fill_colour;
    const CornerRect box = {rect[0], rect[1], rect[2], rect[3]};
    gfx_set_fill_colour(handle, colour);
    gfx_fill_rect(handle, &box);
    gfx_fill_colour = saved;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void gfx_set_copy_failure_handler(void (*handler)()) {
    raster_failure.handler = handler;
}

// NOTE: the alert box itself saves its background with a raster copy; a
// second failure while the first is being reported is not reported again.
void gfx_report_copy_failure() {
    if (!raster_failure.handler || raster_failure.reporting) return;
    raster_failure.reporting = true;
    raster_failure.handler();
    raster_failure.reporting = false;
}

void gfx_copy_raster(int handle, int mode, const short *rect, const RasterForm *source,
                     const RasterForm *destination) {
    if (!rect || !source || !destination) return;
    CopyBox b = {rect[0], rect[1], rect[2], rect[3], rect[4], rect[5], rect[6], rect[7]};
    raster_cut_negative_corners(b);
    if (!source->address) raster_cut_source(b, gfx_clip.x1, gfx_clip.y1, gfx_clip.x2, gfx_clip.y2);
    if (!destination->address)
        raster_cut_destination(b, gfx_clip.x1, gfx_clip.y1, gfx_clip.x2, gfx_clip.y2);

    const bool copying = mode == GFX_COPY_REPLACE || mode == GFX_COPY_TRANSPARENT;
    BITMAP *surface = gfx_surface(handle);
    const CopySide src = raster_side(source, surface), dst = raster_side(destination, surface);
    if (copying) raster_cut_to_rasters(b, src, dst);

    const int w = raster_span(b.sx1, b.sx2, b.dx1, b.dx2, source->width, destination->width);
    const int h = raster_span(b.sy1, b.sy2, b.dy1, b.dy2, source->height, destination->height);
    if (w <= 0 || h <= 0) return;

    if (mode == GFX_COPY_ZERO || mode == GFX_COPY_ONE) {
        raster_fill(handle, mode == GFX_COPY_ZERO ? 0 : 1, rect);
    } else if (copying && src.address && dst.address) {
        raster_copy_rows(src, b.sx1, b.sy1, dst, b.dx1, b.dy1, w, h, mode == GFX_COPY_TRANSPARENT);
    } else if (copying && surface) {
        raster_copy_via_surface(handle, surface, b, src, dst, w, h, mode == GFX_COPY_TRANSPARENT);
    }
}
