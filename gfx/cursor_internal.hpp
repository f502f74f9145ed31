// Test seams of the pointer: what was handed to Allegro last, for the tests
// to look at, beside the module's own interface (gfx/cursor).
#pragma once

struct BITMAP;

// The sprite last handed to Allegro for the pointer and its focus (the hot
// spot in window pixels); null before the first form or after
// gfx_cursor_init(nullptr).
BITMAP *gfx_pointer_image(int *focus_x, int *focus_y);
