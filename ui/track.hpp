// Interactive box tracking: shaping or moving something with the mouse while
// a button is held. Each service runs until the buttons are released and
// returns the result then; with no button held at the call it returns at once.
// The services keep the graphics layer's names but sit in the ui layer: they
// use both the input poll and the renderer.
//
// Uses: gfx/draw (inverted outline, text colour), gfx/cursor (hiding the
// pointer), input/poll (the input state, putting the pointer back),
// ui/render (redrawing the slider's parent).
#pragma once
#include "ui/resource.hpp"

// A box anchored at (x, y) whose bottom-right corner follows the pointer, but
// only to positions at least min_w right of and min_h below the anchor.
// Stores the final width and height, each at least the minimum; returns 1.
// The outline is drawn inverted on the screen and erased before returning,
// so the screen comes back exactly; parts outside the screen are left out.
int gfx_track_rubber_box(int x, int y, int min_w, int min_h, short *out_w, short *out_h);
// A w by h box at (x, y) dragged by the pointer inside the area (bx, by) of
// bw by bh: the box keeps x >= bx and x + w < bx + bw (likewise vertically),
// each axis on its own, so at an edge it slides along it; the pointer is put
// back to the last accepted position on each axis. Stores the final corner;
// returns 1. The outline is drawn and erased like the rubber box's.
int gfx_track_drag_box(int w, int h, int x, int y, int bx, int by, int bw, int bh, short *out_x,
                       short *out_y);
// Moves child object `slider` of object `parent` along x (or y when vertical
// is non-zero) by the pointer's movements while a button is held, keeping its
// x (or y) from 0 to the parent's w - slider's w - 1, and redraws the parent
// with its descendants (the pointer hidden) at every change. The tree is
// changed in place. Returns the slider's final centre relative to the parent:
// its x + w / 2 (or y + h / 2), rounded towards zero.
int gfx_track_slider(TreeObject *tree, int parent, int slider, int vertical);
