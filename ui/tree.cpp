// Object tree geometry: absolute positions and the point search.
#include "ui/tree.hpp"

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Depth-first search for `wanted` below object `i`, whose parent lies at (x, y).
static int tree_offset_search(ObjectTree tree, int i, int wanted, int x, int y, int16_t *x_out,
                              int16_t *y_out) {
    // x and y are copies, so each level adds its own offset and the next sibling starts from the
    // parent's origin again. A root at (10, 20) with a child at (5, 3) gives (15, 23).
    x += tree[i].x;
    y += tree[i].y;
    if (i == wanted) {
        *x_out = static_cast<int16_t>(x);
        *y_out = static_cast<int16_t>(y);
        return 1;
    }
    // Tested after the match, so a record with this flag can itself be found.
    if (tree[i].flags & OBJ_FLAG_LAST) return 0;
    // The last child's next link leads back to the parent, which ends the loop; a head of -1 means
    // no children.
    for (int c = tree[i].head; c != i && c >= 0; c = tree[c].next)
        if (tree_offset_search(tree, c, wanted, x, y, x_out, y_out)) return 1;
    return 0;
}

static int tree_search_from(ObjectTree tree, int i, int px, int py, int margin) {
    const TreeObject &o = tree[i];
    // Right and bottom edges are exclusive: for w = 10 the hits are px 0 to 9, or -1 to 10 with a
    // margin of 1. A child reaching outside its parent is found only where the parent is hit too.
    if (px < -margin || py < -margin || px >= o.w + margin || py >= o.h + margin ||
        (o.flags & OBJ_FLAG_DISABLED))
        return -1;
    for (int c = o.head; c != i && c >= 0; c = tree[c].next) {
        const int found = tree_search_from(tree, c, px - tree[c].x, py - tree[c].y, margin);
        if (found != -1) return found;
    }
    return i;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int tree_object_offset(ObjectTree tree, int index, int16_t *x_out, int16_t *y_out) {
    if (!tree || index < 0) return 0;
    return tree_offset_search(tree, 0, index, 0, 0, x_out, y_out);
}

int tree_search_point(ObjectTree tree, int index, int px, int py) {
    if (!tree || index < 0) return -1;
    // The root's frame decides the margin even when the search starts at another object.
    const int margin = tree[0].frame == OBJ_FRAME_OUTSIDE ? 1 : 0;
    return tree_search_from(tree, index, px, py, margin);
}

int tree_find_object(ObjectTree tree, int start, int depth, int x, int y) {
    (void)depth;
    int16_t sx = 0, sy = 0;
    if (!tree_object_offset(tree, start, &sx, &sy)) return -1;
    return tree_search_point(tree, start, x - sx, y - sy);
}
