// The detail of an enlarged window: a picture at the window's own resolution
// that the window shows in place of a box of the screen, every screen pixel
// of the box as the k by k block of the picture that it covers. The screen
// itself keeps what was drawn on it; the detail only changes what the
// refresh copies into the window.
//
// The detail shows only where the screen still holds what was under it when
// it was given: anything drawn on the screen over a part of the box (a menu,
// a dialog, text) covers the detail there, and the window shows that drawing
// enlarged as everywhere else. A raster copy that saves a part of the screen
// into memory keeps which of its pixels showed the detail; copying those
// bytes back to the same place uncovers the detail there again.
//
// There is a detail only while drawing does not land on the window itself
// (a window of the screen's own size has none).
//
// Uses: gfx/workstation (the screen, the window, the factor); gfx/refresh
// calls gfx_detail_compose, gfx_mark calls gfx_detail_cover and the raster
// copies call gfx_detail_save and gfx_detail_restore.
#pragma once
#include <cstdint>

#include "gfx/types.hpp"

struct BITMAP;

constexpr int GFX_DETAIL_SAVES_MAX = 8; // saved areas remembered; the oldest is forgotten first

// Fills width x height bytes (row by row, no gaps) with the picture of the
// box at factor k: the block of screen pixel (x, y) of the box is the k by k
// square at (k (x - x1), k (y - y1)). context is the one given with it.
using GfxDetailDraw = void (*)(void *context, uint8_t *pixels, int width, int height, int k);

// Shows a detail over box (inclusive corners, cut to the screen) drawn by
// draw, in place of any detail before; the whole box shows it. Returns 1, or
// 0 and shows nothing when there is no detail to be had (drawing lands on
// the window, an empty box, no memory, a null draw). draw and context must
// stay valid until gfx_detail_hide or the next gfx_detail_show.
int gfx_detail_show(const CornerRect &box, GfxDetailDraw draw, void *context);
// Draws the detail again (what draw gives has changed) where it shows.
void gfx_detail_redraw();
// Forgets the detail: the window shows the screen enlarged again there.
void gfx_detail_hide();
// Whether a detail is shown (1) or not (0).
int gfx_detail_active();
// Whether a detail can be shown now: drawing does not land on the window (1),
// else 0.
int gfx_detail_available();
// The window's factor changed: the detail is drawn again at the new factor,
// or forgotten when there can be none now.
void gfx_detail_rescale();

// The screen's pixels x1..x2, y1..y2 (inclusive, in either order) were drawn
// over: the detail no longer shows there.
void gfx_detail_cover(int x1, int y1, int x2, int y2);
// The screen's w x h pixels at (sx, sy) were copied into memory at address,
// at (mx, my) of a raster mem_width wide.
void gfx_detail_save(const uint8_t *address, int mem_width, int mx, int my, int sx, int sy, int w,
                     int h);
// The w x h pixels at (mx, my) of the memory raster at address were copied
// onto the screen at (sx, sy): where they are the bytes saved from there,
// and the detail is still the one shown then, the detail shows again.
void gfx_detail_restore(const uint8_t *address, int mem_width, int mx, int my, int sx, int sy,
                        int w, int h);

// Puts the detail into the screen rectangle r of enlarged, a bitmap of the
// window's factor k holding the screen enlarged (screen pixel (x, y) at
// (k x, k y)), where the detail shows.
void gfx_detail_compose(const CornerRect &r, BITMAP *enlarged, int k);
