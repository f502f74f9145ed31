// Test seams of the refresh: what is marked, for the tests to look at,
// beside the module's own interface (gfx/refresh).
#pragma once
#include "gfx/types.hpp"

// How many rectangles are marked, and rectangle i of them (0 .. count - 1;
// outside that an empty rectangle, x1 > x2).
int gfx_dirty_count();
CornerRect gfx_dirty_rect(int i);
