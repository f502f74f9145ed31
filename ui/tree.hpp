// Object tree geometry: where an object lies on the screen, and which object
// lies under a point.
//
// Uses: ui/resource (the object records and flags).
#pragma once
#include <cstdint>

#include "ui/resource.hpp"

// The absolute screen position of object `index`: the sum of x (and y) over
// the path from the root to it. Returns 1 and stores it when a depth-first
// search from the root reaches the object; returns 0 and leaves both outputs
// untouched otherwise. NOTE: the search does not descend into the record
// marked OBJ_FLAG_LAST.
int tree_object_offset(ObjectTree tree, int index, int16_t *x_out, int16_t *y_out);

// The point search from object `index`, on (px, py) relative to its top-left
// corner: the deepest object of its subtree whose box holds the point, the
// earlier sibling where siblings overlap; `index` itself when the point is in
// its box but on no child; -1 when it is outside (or `index` is disabled).
// Boxes are widened by one pixel on every side when the root's frame is
// OBJ_FRAME_OUTSIDE. Disabled objects and their subtrees are skipped; hidden
// ones are found.
int tree_search_point(ObjectTree tree, int index, int px, int py);

// The point search from `start` on the screen point (x, y); -1 also when
// `start` cannot be reached from the root. `depth` does not limit the search.
int tree_find_object(ObjectTree tree, int start, int depth, int x, int y);
