// Dialog placement: centring, the stack of saved areas (nesting, more than
// its capacity, areas that cannot be kept), and dlg_show as a whole.
#include <gtest/gtest.h>

#include <allegro.h>

#include <vector>

#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "ui/place.hpp"
#include "ui/place_internal.hpp"
#include "ui/resource.hpp"

namespace {

// Every pixel of the screen, row by row.
// A pattern that differs at every pixel of a row and between rows.
void paint_pattern(int seed) {
    // One step right adds 7 and one step down adds 13, modulo 256, so a picture put back one pixel
    // off cannot match. With seed 1 the pixels (0, 0), (1, 0) and (0, 1) hold 1, 8 and 14.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            putpixel(test_screen(), x, y, (x * 7 + y * 13 + seed) & 0xFF);
}

// Overwrites the box together with the one-pixel ring around it. The corners of rectfill are
// inclusive, so a box 272 wide at x 24 is painted from 23 to 296, which is 274 columns.
void scribble(int x, int y, int w, int h, int colour) {
    rectfill(test_screen(), x - 1, y - 1, x + w, y + h, colour);
}

// The stack of saved areas lives outside the fixture and outlasts a test, so each test has to
// restore as often as it saves.
class Place : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        // A failed ASSERT in SetUp skips the test body, so a leftover level is reported here and
        // not as a wrong picture later.
        ASSERT_EQ(dlg_area_count(), 0) << "an earlier test left a saved area";
    }
};

TEST_F(Place, CentreOfTheScreenIsStoredInTheRoot) {
    const struct {
        int16_t w, h, x, y;
    } cases[] = {{272, 104, 24, 48},
                 {320, 200, 0, 0},
                 {284, 160, 18, 20},
                 {330, 210, -5, -5},
                 {1, 1, 159, 99}};
    // Each position is half of what the box leaves free: (320 - 272) / 2 = 24 and (200 - 104) / 2
    // = 48. A box of 1 by 1 rounds down to 159 and 99, and one larger than the screen gets a
    // negative position, (320 - 330) / 2 = -5.
    for (const auto &c : cases) {
        TreeObject root = {};
        root.next = -1, root.head = -1, root.tail = -1;
        root.w = c.w, root.h = c.h, root.flags = OBJ_FLAG_LAST;
        // No case expects these starting values, so an output that is left unwritten shows up.
        int16_t x = 1, y = 1, w = 0, h = 0;
        EXPECT_EQ(dlg_center(&root, &x, &y, &w, &h), 1);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(root.x, c.x);
        EXPECT_EQ(root.y, c.y);
    }
}

TEST_F(Place, SaveCoversTheBoxAndItsOuterRing) {
    paint_pattern(1);
    const std::vector<int> before = test_snapshot();
    dlg_placement(DLG_SAVE, 24, 48, 272, 104);
    scribble(24, 48, 272, 104, 250); // the box with the ring around it: (23, 47, 274, 106)
    dlg_placement(DLG_RESTORE, 24, 48, 272, 104);
    EXPECT_EQ(test_snapshot(), before);
    EXPECT_EQ(dlg_area_count(), 0);
}

TEST_F(Place, AreaAtTheScreenOriginStartsAtZeroAndReachesPastTheEdges) {
    paint_pattern(2);
    const std::vector<int> before = test_snapshot();
    dlg_placement(DLG_SAVE, 0, 0, 320, 200);
    // The ring of a box as large as the screen would lie at -1, 320 and 200, off the bitmap, so
    // the comparison covers what can be kept of it.
    clear_to_color(test_screen(), 9);
    dlg_placement(DLG_RESTORE, 0, 0, 320, 200);
    EXPECT_EQ(test_snapshot(), before);
}

TEST_F(Place, NestedSavesRestoredInReverseOrderGiveTheFirstScreenBack) {
    paint_pattern(3);
    const std::vector<int> before = test_snapshot();
    dlg_placement(DLG_SAVE, 40, 40, 100, 60);
    scribble(40, 40, 100, 60, 200);
    const std::vector<int> middle = test_snapshot();
    // This save picks up pixels of colour 200 where the boxes overlap. Restoring the outer box
    // first would let the inner restore put those pixels back on the screen, hence the reverse
    // order.
    dlg_placement(DLG_SAVE, 90, 70, 120, 50); // overlaps the first
    scribble(90, 70, 120, 50, 201);
    EXPECT_EQ(dlg_area_count(), 2);
    dlg_placement(DLG_RESTORE, 90, 70, 120, 50);
    EXPECT_EQ(test_snapshot(), middle);
    dlg_placement(DLG_RESTORE, 40, 40, 100, 60);
    EXPECT_EQ(test_snapshot(), before);
}

TEST_F(Place, RestorePutsBackTheAreaItSavedWhateverBoxItIsGiven) {
    paint_pattern(4);
    const std::vector<int> before = test_snapshot();
    dlg_placement(DLG_SAVE, 50, 50, 40, 30);
    scribble(50, 50, 40, 30, 77);
    dlg_placement(DLG_RESTORE, 10, 10, 300, 180); // not the saved box
    EXPECT_EQ(test_snapshot(), before);
}

TEST_F(Place, MoreSavesThanTheStackHoldsKeepTheLevelsPaired) {
    const int depth = DLG_AREA_STACK_SIZE + 8;
    // Neighbouring boxes are shifted by 3 and 2 pixels but are 60 by 40, so each level overlaps
    // the next. A restore that took another level's pixels would bring back the wrong colours.
    auto box_x = [](int i) { return 10 + 3 * i; };
    auto box_y = [](int i) { return 10 + 2 * i; };
    std::vector<std::vector<int>> screens;
    paint_pattern(5);
    for (int i = 0; i < depth; i++) {
        screens.push_back(test_snapshot());
        dlg_placement(DLG_SAVE, box_x(i), box_y(i), 60, 40);
        scribble(box_x(i), box_y(i), 60, 40, 100 + i);
    }
    // The depth counts the saves past the capacity too; that is how their restores are told from
    // those of the kept levels.
    EXPECT_EQ(dlg_area_count(), depth);
    const std::vector<int> top = test_snapshot();
    // The saves past the capacity were not kept: their restores leave the screen.
    for (int i = depth - 1; i >= DLG_AREA_STACK_SIZE; i--) {
        dlg_placement(DLG_RESTORE, box_x(i), box_y(i), 60, 40);
        EXPECT_EQ(test_snapshot(), top) << "level " << i;
    }
    // Every kept save comes back with its own restore, not another one's.
    for (int i = DLG_AREA_STACK_SIZE - 1; i >= 0; i--) {
        dlg_placement(DLG_RESTORE, box_x(i), box_y(i), 60, 40);
        const std::vector<int> now = test_snapshot();
        // The comparison stays within box i and its ring. Outside it the scribbles of the levels
        // that were not kept are still on the screen, so whole snapshots would differ.
        int wrong = 0;
        for (int y = box_y(i) - 1; y <= box_y(i) + 40; y++)
            for (int x = box_x(i) - 1; x <= box_x(i) + 60; x++)
                wrong += now[y * 320 + x] != screens[i][y * 320 + x];
        EXPECT_EQ(wrong, 0) << "level " << i;
    }
    EXPECT_EQ(dlg_area_count(), 0);
}

TEST_F(Place, RestoreWithNothingSavedChangesNothing) {
    paint_pattern(6);
    const std::vector<int> before = test_snapshot();
    dlg_placement(DLG_RESTORE, 10, 10, 50, 50);
    EXPECT_EQ(test_snapshot(), before);
    // The depth stays at 0 and does not go negative, which would put later saves out of step.
    EXPECT_EQ(dlg_area_count(), 0);
}

TEST_F(Place, AnAreaThatCannotBeKeptStillPairsItsRestore) {
    paint_pattern(7);
    const std::vector<int> before = test_snapshot();
    dlg_placement(DLG_SAVE, 40, 40, 100, 60);
    scribble(40, 40, 100, 60, 200);
    const std::vector<int> middle = test_snapshot();
    // Even with its ring this box measures -18 by -18. It still takes a level: if it did not, the
    // next restore would bring back the outer box, and the comparison with the middle screen would
    // fail.
    dlg_placement(DLG_SAVE, 80, 80, -20, -20); // an empty area: nothing to keep
    EXPECT_EQ(dlg_area_count(), 2);
    dlg_placement(DLG_RESTORE, 80, 80, -20, -20);
    EXPECT_EQ(test_snapshot(), middle);
    dlg_placement(DLG_RESTORE, 40, 40, 100, 60);
    EXPECT_EQ(test_snapshot(), before);
}

TEST_F(Place, AnyCommandUpToOneSavesAndFromTwoRestores) {
    paint_pattern(8);
    const std::vector<int> before = test_snapshot();
    dlg_placement(1, 30, 30, 20, 20);
    dlg_placement(-4, 60, 60, 20, 20);
    EXPECT_EQ(dlg_area_count(), 2);
    // Both scribbles come after both saves, so neither saved area contains colour 1.
    scribble(30, 30, 20, 20, 1);
    scribble(60, 60, 20, 20, 1);
    dlg_placement(2, 60, 60, 20, 20);
    dlg_placement(99, 30, 30, 20, 20);
    EXPECT_EQ(dlg_area_count(), 0);
    EXPECT_EQ(test_snapshot(), before);
}

} // namespace
