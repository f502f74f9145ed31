// Object tree geometry: absolute positions and the point search.
#include <gtest/gtest.h>

#include "data/system_resource.hpp"
#include "ui/resource.hpp"
#include "ui/tree.hpp"

namespace {

// Starts from a zeroed record, so every field not passed in, such as the frame, is zero until a
// test sets it. The casts are needed because the parameters are plain int and the links and
// geometry are 16-bit fields.
TreeObject box(int next, int head, int tail, int x, int y, int w, int h, int flags = 0) {
    TreeObject o = {};
    o.next = static_cast<int16_t>(next), o.head = static_cast<int16_t>(head);
    o.tail = static_cast<int16_t>(tail), o.type = OBJ_TYPE_BOX;
    o.flags = static_cast<uint8_t>(flags);
    o.x = static_cast<int16_t>(x), o.y = static_cast<int16_t>(y);
    o.w = static_cast<int16_t>(w), o.h = static_cast<int16_t>(h);
    return o;
}

// Root at (100, 50), 200 by 100; child 1 at (8, 24) with its own child 2 at
// (4, 2); child 3 at (60, 10) is a leaf; 4 is a record no chain reaches.
struct SmallTree {
    // A last child's next leads back to its parent: 1 goes to 3, 3 to the root, and 2 straight to
    // 1. Keep these links consistent when adding a record, since the searches depend on them.
    TreeObject o[5] = {box(-1, 1, 3, 100, 50, 200, 100), box(3, 2, 2, 8, 24, 40, 20),
                       box(1, -1, -1, 4, 2, 10, 10), box(0, -1, -1, 60, 10, 30, 30, OBJ_FLAG_LAST),
                       box(-1, -1, -1, 0, 0, 5, 5)};
};

TEST(TreeObjectOffset, SumsPositionsAlongThePathFromTheRoot) {
    SmallTree t;
    struct Case {
        // Each position is the sum of the offsets on the way down; for object 2, x is 100 + 8 + 4
        // = 112 and y is 50 + 24 + 2 = 76.
        int index, x, y;
    } cases[] = {{0, 100, 50}, {1, 108, 74}, {2, 112, 76}, {3, 160, 60}};
    for (const Case &c : cases) {
        int16_t x = 0, y = 0;
        EXPECT_EQ(tree_object_offset(t.o, c.index, &x, &y), 1) << c.index;
        EXPECT_EQ(x, c.x) << c.index;
        EXPECT_EQ(y, c.y) << c.index;
    }
}

TEST(TreeObjectOffset, UnreachedObjectFailsAndLeavesTheOutputs) {
    SmallTree t;
    // Distinct nonzero values, so a failing call that cleared or swapped the outputs would show.
    int16_t x = -7, y = -9;
    EXPECT_EQ(tree_object_offset(t.o, 4, &x, &y), 0);
    EXPECT_EQ(tree_object_offset(t.o, -1, &x, &y), 0);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -9);
}

TEST(TreeObjectOffset, DoesNotDescendIntoTheLastRecord) {
    SmallTree t;
    t.o[3].head = t.o[3].tail = 4; // give the last record a child
    // The new child links back to its parent like any other, so the failure comes from the
    // last-record flag on 3 and not from a broken chain.
    t.o[4].next = 3;
    int16_t x = -7, y = -9;
    EXPECT_EQ(tree_object_offset(t.o, 4, &x, &y), 0);
    EXPECT_EQ(x, -7);
}

TEST(TreePointSearch, BoxCoversItsOriginButNotColumnXPlusW) {
    SmallTree t;
    // Child 3 spans 60..89 inside the root.
    EXPECT_EQ(tree_search_point(t.o, 0, 60, 10), 3);
    EXPECT_EQ(tree_search_point(t.o, 0, 89, 39), 3);
    EXPECT_EQ(tree_search_point(t.o, 0, 90, 10), 0);
    EXPECT_EQ(tree_search_point(t.o, 0, 60, 40), 0);
    EXPECT_EQ(tree_search_point(t.o, 0, 200, 0), -1);
    EXPECT_EQ(tree_search_point(t.o, 0, -1, 0), -1);
}

TEST(TreePointSearch, FindsTheDeepestObjectAndTheRootOnNoChild) {
    SmallTree t;
    EXPECT_EQ(tree_search_point(t.o, 0, 12 + 1, 26 + 1), 2);
    // Inside child 1 (8..47, 24..43) but past child 2, which covers 12..21 by 26..35 here.
    EXPECT_EQ(tree_search_point(t.o, 0, 40, 40), 1);
    EXPECT_EQ(tree_search_point(t.o, 0, 150, 90), 0);
}

TEST(TreePointSearch, RootFramedOutsideWidensEveryBoxByOnePixel) {
    SmallTree t;
    t.o[0].frame = OBJ_FRAME_OUTSIDE;
    // With the extra pixel, child 3 covers 59..90 by 9..40 and the root -1..200 by -1..100.
    EXPECT_EQ(tree_search_point(t.o, 0, 59, 10), 3);
    EXPECT_EQ(tree_search_point(t.o, 0, 90, 40), 3);
    EXPECT_EQ(tree_search_point(t.o, 0, -1, -1), 0);
    EXPECT_EQ(tree_search_point(t.o, 0, 200, 100), 0);
    EXPECT_EQ(tree_search_point(t.o, 0, 201, 0), -1);
    // Only the root's frame counts: a child framed outside widens nothing.
    t.o[0].frame = 0;
    t.o[3].frame = OBJ_FRAME_OUTSIDE;
    EXPECT_EQ(tree_search_point(t.o, 0, 59, 10), 0);
}

TEST(TreePointSearch, DisabledObjectIsSkippedWithItsSubtree) {
    SmallTree t;
    // Make child 3 overlap child 1, later in sibling order.
    t.o[3].x = 8, t.o[3].y = 24;
    EXPECT_EQ(tree_search_point(t.o, 0, 30, 30), 1); // the earlier sibling wins
    t.o[1].flags |= OBJ_FLAG_DISABLED;
    // The point lies in 1, 2 and 3 alike.
    EXPECT_EQ(tree_search_point(t.o, 0, 13, 27), 3); // 2 is skipped with its parent
    t.o[3].flags |= OBJ_FLAG_DISABLED;
    EXPECT_EQ(tree_search_point(t.o, 0, 13, 27), 0);
    t.o[0].flags |= OBJ_FLAG_DISABLED;
    EXPECT_EQ(tree_search_point(t.o, 0, 150, 90), -1);
}

TEST(TreePointSearch, HiddenExitButtonIsStillFound) {
    SmallTree t;
    t.o[3].flags |= OBJ_FLAG_HIDDEN | OBJ_FLAG_EXIT;
    EXPECT_EQ(tree_search_point(t.o, 0, 70, 20), 3);
}

TEST(TreeFindObject, TakesScreenPointsAndSearchesFromTheStartObject) {
    SmallTree t;
    EXPECT_EQ(tree_find_object(t.o, 0, 8, 113, 77), 2);
    // Object 1 starts at (108, 74) on screen, so the point is (5, 3) within it and falls in child
    // 2.
    EXPECT_EQ(tree_find_object(t.o, 1, 2, 113, 77), 2);
    EXPECT_EQ(tree_find_object(t.o, 1, 2, 140, 90), 1);
    EXPECT_EQ(tree_find_object(t.o, 1, 2, 160, 60), -1); // outside object 1
    EXPECT_EQ(tree_find_object(t.o, 4, 2, 1, 1), -1);    // not reached from the root
}

TEST(TreeFindObject, NameSlotsOfTheFileSelectorLieInTheirColumns) {
    ASSERT_EQ(res_install(res_system_block()), 1);
    ObjectTree filesel = nullptr;
    // ASSERT stops the test here on failure, before the null tree could be searched.
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_FILESEL, &filesel), 1);
    EXPECT_EQ(tree_search_point(filesel, 5, 8, 4), 6);
    EXPECT_EQ(tree_search_point(filesel, 5, 168, 4), 22);
    // Last pixel of the eighth slot down: the slots are 8 high, and their indices run down the
    // column from 22 to 29.
    EXPECT_EQ(tree_search_point(filesel, 5, 168 + 143, 4 + 7 * 8 + 7), 22 + 7);
    EXPECT_EQ(tree_search_point(filesel, 5, 4, 4), 5); // left of the first column
}

} // namespace
