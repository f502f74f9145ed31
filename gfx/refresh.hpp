// The refresh of an enlarged window: which parts of the screen were drawn
// since the window last showed them (a few rectangles), and the copy that
// shows them, every screen pixel as a k by k block of the window, from the
// placement's offset on (gfx/workstation).
//
// Where drawing lands on the window itself nothing is marked; the functions
// below then do nothing.
//
// Uses: gfx/workstation (the screen, the window, the factor, the screen's
// size), gfx/detail (what the window shows in place of the screen); Allegro's blit,
// scare_mouse_area and unscare_mouse. Test seams are in gfx/refresh_internal.
#pragma once
#include <cstdint>

#include "gfx/types.hpp"

struct BITMAP;

constexpr int GFX_DIRTY_MAX = 4;            // separate rectangles kept before they merge
constexpr int GFX_REFRESH_INTERVAL_MS = 16; // the poll refreshes at most about 60 times a second

// Notes that the pixels x1..x2, y1..y2 (inclusive, in either order) of the
// drawing surface of handle were drawn. Only the screen counts (handle 3 or
// less), and only while the window enlarges it. The rectangle is cut to the
// screen (an empty remainder is dropped) and merged with a marked rectangle
// that it overlaps or touches; when GFX_DIRTY_MAX are marked and it touches
// none, it merges with the one whose area grows least. Every primitive that
// writes the screen calls this; it covers the detail there (gfx/detail).
void gfx_mark(int handle, int x1, int y1, int x2, int y2);
// The same for a part of the window that must be shown anew though nothing
// was drawn on the screen there (the detail changed).
void gfx_mark_window(int x1, int y1, int x2, int y2);

// Shows every marked rectangle in the window now, and forgets them. The
// pointer is kept out of the copied part of the window meanwhile.
void gfx_refresh();
// The input poll's refresh: first the window's size followed
// (gfx_follow_window), then gfx_refresh when something is marked and
// GFX_REFRESH_INTERVAL_MS or more have passed since the last refresh that
// this made (now_ms on the input clock; the first one is never held back).
// Returns 1 when it refreshed, else 0.
int gfx_refresh_due(int32_t now_ms);
// Forgets the marks and makes the working bitmap for the window's factor
// (the open command calls it, and a new placement).
void gfx_refresh_reset();

// Copies the rectangle box (inclusive corners) of from into to, enlarged k
// times: from's pixel (x, y) fills the k by k block at (k x, k y). The box is
// cut to from and to what to can hold. Both are 8-bit memory bitmaps, or
// Allegro bitmaps whose lines can be written directly.
void gfx_enlarge(BITMAP *from, const CornerRect &box, BITMAP *to, int k);
