// The enlarged window: the factor a desktop allows, the exact enlargement,
// the rectangles that drawing marks and the refresh that shows them, the
// pointer's enlarged form, and the window of factor 1 that is the screen.
#include <gtest/gtest.h>

#include <allegro.h>

#include <vector>

#include "data/cursors.hpp"
#include "gfx/colour.hpp"
#include "gfx/cursor.hpp"
#include "gfx/cursor_internal.hpp"
#include "gfx/draw.hpp"
#include "gfx/raster.hpp"
#include "gfx/refresh.hpp"
#include "gfx/refresh_internal.hpp"
#include "gfx/workstation.hpp"
#include "gfx/workstation_internal.hpp"
#include "input/clock.hpp"
#include "input/poll.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"

namespace {

TEST(WindowFactor, LargestWholeFactorThatLeavesSixtyFourPixelsEachWay) {
    struct Case {
        int w, h, k;
    };
    // The rule is the largest k with 320 * k + 64 <= w and 200 * k + 64 <= h, held between 1 and
    // 16. 704 by 464 is exactly 640 + 64 by 400 + 64 and gives 2, and one column less gives 1. For
    // 1920 by 1080 the height decides: 1016 / 200 = 5. Empty and negative sizes still give 1.
    const Case cases[] = {
        {320, 200, 1},   {383, 263, 1},      {384, 264, 1},    {704, 464, 2},
        {703, 464, 1},   {1280, 1024, 3},    {1920, 1080, 5},  {1920, 1200, 5},
        {2560, 1440, 6}, {3840, 2160, 10},   {100, 100, 1},    {0, 0, 1},
        {-5, 900, 1},    {20000, 20000, 16}, {5184, 3264, 16}, {5183, 3264, 15},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gfx_scale_for_desktop(c.w, c.h, 320, 200), c.k) << c.w << "x" << c.h;
    EXPECT_EQ(gfx_scale_for_desktop(1920, 1080, 640, 480), 2);
}

TEST(Enlarge, EachPixelBecomesABlockOfItsOwnColour) {
    test_screen_open(0);
    BITMAP *from = create_bitmap(5, 4);
    // The colours run from 1 to 35 with no two alike and none 0, so a pixel taken from the wrong
    // place, or a block left undrawn, cannot pass.
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            putpixel(from, x, y, 10 * y + x + 1);
    for (int k : {1, 2, 3, 5}) {
        BITMAP *to = create_bitmap(5 * k, 4 * k);
        clear_to_color(to, 0);
        // Both corners of the box belong to it. At k 3 the columns 1 to 3 and rows 1 to 2 fill the
        // window's columns 3 to 11 and rows 3 to 8, and the rest must keep the 0 it was cleared
        // to.
        gfx_enlarge(from, {1, 1, 3, 2}, to, k);
        for (int y = 0; y < 4 * k; y++)
            for (int x = 0; x < 5 * k; x++) {
                const bool inside = x / k >= 1 && x / k <= 3 && y / k >= 1 && y / k <= 2;
                EXPECT_EQ(getpixel(to, x, y), inside ? getpixel(from, x / k, y / k) : 0)
                    << "k " << k << " at " << x << ", " << y;
            }
        destroy_bitmap(to);
    }
    destroy_bitmap(from);
}

TEST(Enlarge, BoxesPastEitherBitmapAreCut) {
    test_screen_open(0);
    BITMAP *from = create_bitmap(4, 4), *to = create_bitmap(9, 9);
    clear_to_color(from, 7);
    clear_to_color(to, 0);
    gfx_enlarge(from, {-3, 2, 10, 9}, to, 3); // columns 0..2 (to holds 3), rows 2..2
    // Source row 2 lands on rows 6 to 8, and three source columns already fill all 9 columns.
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 9; x++)
            EXPECT_EQ(getpixel(to, x, y), y >= 6 ? 7 : 0) << x << ", " << y;
    destroy_bitmap(from);
    destroy_bitmap(to);
}

// A window of factor 3 over the 320 by 200 screen.
class Refresh : public ::testing::Test {
  protected:
    static constexpr int K = 3;
    // Ends with a refresh so that each test starts without marks and marked_exactly sees just the
    // test's own drawing.
    void SetUp() override {
        test_screen_open(0, K);
        gfx_refresh(); // the open's own drawing, if any
    }
    BITMAP *screen_bitmap() { return gfx_surface(0); }
    void fill(int x1, int y1, int x2, int y2, int colour) {
        gfx_set_fill_colour(gfx_handle, colour);
        // The casts are needed because braces do not allow an int to be narrowed to the
        // rectangle's 16 bits. Both corners are part of the box.
        const CornerRect box = {static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                                static_cast<int16_t>(x2), static_cast<int16_t>(y2)};
        gfx_fill_rect(gfx_handle, &box);
    }
    std::vector<CornerRect> marked() {
        std::vector<CornerRect> rects;
        for (int i = 0; i < gfx_dirty_count(); i++)
            rects.push_back(gfx_dirty_rect(i));
        return rects;
    }
    // Compares without regard to order, since the place of a rectangle in the list is not part of
    // what is tested. Equal sizes and every wanted rectangle being found are enough as long as
    // want lists no rectangle twice.
    bool marked_exactly(std::vector<CornerRect> want) {
        std::vector<CornerRect> got = marked();
        auto same = [](const CornerRect &a, const CornerRect &b) {
            return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
        };
        if (got.size() != want.size()) return false;
        for (const CornerRect &w : want) {
            bool found = false;
            for (const CornerRect &g : got)
                found = found || same(g, w);
            if (!found) return false;
        }
        return true;
    }
    // The screen pixels whose block in the window differs from them.
    int window_differences() {
        // Counts window pixels, so one screen pixel that is not yet shown can add up to K * K = 9.
        int wrong = 0;
        for (int y = 0; y < K * 200; y++)
            for (int x = 0; x < K * 320; x++)
                wrong += getpixel(test_screen(), x, y) != getpixel(screen_bitmap(), x / K, y / K);
        return wrong;
    }
};

TEST_F(Refresh, TheScreenIsAMemoryBitmapOfTheModesSizeAndTheWindowKTimesIt) {
    EXPECT_EQ(gfx_scale(), K);
    // Above factor 1 the drawing surface and the window are two bitmaps, which is why a refresh is
    // needed at all.
    EXPECT_NE(screen_bitmap(), test_screen());
    EXPECT_EQ(screen_bitmap()->w, 320);
    EXPECT_EQ(screen_bitmap()->h, 200);
    EXPECT_EQ(gfx_window(), test_screen());
    EXPECT_EQ(gfx_screen_w, 320);
    EXPECT_EQ(gfx_screen_h, 200);
}

TEST_F(Refresh, TwoSeparatePrimitivesMarkTwoRectanglesAndTheWindowWaitsForTheRefresh) {
    fill(10, 20, 29, 39, 4);
    gfx_set_line_colour(gfx_handle, 2);
    // The line runs upwards, from row 150 to row 120. The mark must come out with its corners
    // sorted, as (200, 120) to (250, 150).
    const short line[4] = {200, 150, 250, 120};
    gfx_polyline(gfx_handle, 2, line);
    EXPECT_TRUE(marked_exactly({{10, 20, 29, 39}, {200, 120, 250, 150}}));
    EXPECT_EQ(getpixel(test_screen(), K * 15, K * 25), 0); // not shown yet
    EXPECT_GT(window_differences(), 0);
    gfx_refresh();
    EXPECT_EQ(gfx_dirty_count(), 0);
    EXPECT_EQ(window_differences(), 0);
    // The offset of 2 is the last pixel of the block three wide, so the whole block was filled and
    // not just its first pixel.
    EXPECT_EQ(getpixel(test_screen(), K * 15 + 2, K * 25 + 2), 4);
}

TEST_F(Refresh, TouchingAndOverlappingDrawingsMergeIntoOneRectangle) {
    fill(10, 10, 20, 20, 5);
    // The two boxes share no pixel, but column 21 follows column 20 directly, and that is enough
    // to merge them.
    fill(21, 10, 30, 20, 6); // shares the edge at column 20/21
    EXPECT_TRUE(marked_exactly({{10, 10, 30, 20}}));
    fill(100, 100, 110, 110, 7);
    // Merging has to go on after the first hit: this box touches the rectangle ending at (30, 20)
    // and the one starting at (100, 100), and the union of all three is (10, 10) to (110, 110).
    fill(25, 15, 105, 105, 8); // overlaps both: all three become one
    EXPECT_TRUE(marked_exactly({{10, 10, 110, 110}}));
}

TEST_F(Refresh, AFifthSeparateRectangleJoinsTheOneThatGrowsLeast) {
    fill(0, 0, 9, 9, 2);
    fill(100, 0, 109, 9, 2);
    fill(0, 100, 9, 109, 2);
    fill(300, 180, 309, 189, 2);
    EXPECT_EQ(gfx_dirty_count(), GFX_DIRTY_MAX);
    // All places are taken, so a rectangle must grow. Joined with the one at (300, 180) it covers
    // 10 by 30 = 300 pixels instead of 100, while joining the one at (100, 0) would span 210 by
    // 170. The others stay as they were.
    fill(300, 160, 309, 169, 3);
    EXPECT_TRUE(
        marked_exactly({{0, 0, 9, 9}, {100, 0, 109, 9}, {0, 100, 9, 109}, {300, 160, 309, 189}}));
    gfx_refresh();
    EXPECT_EQ(window_differences(), 0);
}

TEST_F(Refresh, DrawingCutAtTheScreensEdgeMarksOnlyWhatIsOnIt) {
    gfx_set_line_colour(gfx_handle, 3);
    // The mark is the line's bounding box cut to the screen, not the pixels drawn: the line passes
    // row 199 near column 60, yet the mark reaches column 319.
    const short line[4] = {-20, 190, 330, 230};
    gfx_polyline(gfx_handle, 2, line);
    EXPECT_TRUE(marked_exactly({{0, 190, 319, 199}}));
    // Both ends lie left of and above the screen, so nothing of the box is left after cutting and
    // the count stays at 1.
    const short outside[4] = {-20, -5, -1, -30};
    gfx_polyline(gfx_handle, 2, outside);
    EXPECT_EQ(gfx_dirty_count(), 1);
    gfx_refresh();
    EXPECT_EQ(window_differences(), 0);
    // The last screen pixel fills the last block of the window.
    fill(300, 180, 319, 199, 9);
    gfx_refresh();
    // These are the two opposite corners of the last block, (959, 599) and (957, 597).
    EXPECT_EQ(getpixel(test_screen(), K * 320 - 1, K * 200 - 1), 9);
    EXPECT_EQ(getpixel(test_screen(), K * 319, K * 199), 9);
}

TEST_F(Refresh, ARasterCopyToTheScreenMarksItsDestinationAndOneFromItNothing) {
    std::vector<uint8_t> pixels(40 * 30, 12);
    RasterForm memory = {pixels.data(), 40, 30};
    // The first four numbers are the source's corners and the last four the destination's, both
    // inclusive: 50 to 89 is 40 columns and 60 to 89 is 30 rows, the same size as the source.
    const short to_screen[8] = {0, 0, 39, 29, 50, 60, 89, 89};
    gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, to_screen, &memory, &gfx_screen_form);
    EXPECT_TRUE(marked_exactly({{50, 60, 89, 89}}));
    gfx_refresh();
    // Here the screen is only read. The pixels go into the vector, which is just large enough for
    // 40 by 30, and no screen pixel changes, so nothing may be marked.
    const short from_screen[8] = {100, 100, 139, 129, 0, 0, 39, 29};
    gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, from_screen, &gfx_screen_form, &memory);
    EXPECT_EQ(gfx_dirty_count(), 0);
    // Cut by the clip rectangle: only the part copied is marked.
    const CornerRect clip = {0, 0, 69, 199};
    gfx_set_clip(gfx_handle, 1, &clip);
    gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, to_screen, &memory, &gfx_screen_form);
    gfx_set_clip(gfx_handle, 0, nullptr);
    EXPECT_TRUE(marked_exactly({{50, 60, 69, 89}}));
}

TEST_F(Refresh, AColourChangeShowsAtOnceWithWhatWasDrawnBeforeIt) {
    fill(40, 40, 60, 60, 5);
    const unsigned char orange[3] = {255, 128, 0};
    // Changes one entry, number 5. The call also shows the box still waiting from before, so the
    // marks are gone without a poll or a refresh by the test.
    gfx_set_colours(5, 1, orange);
    EXPECT_EQ(gfx_dirty_count(), 0);
    EXPECT_EQ(window_differences(), 0);
    // Setting entries without applying them leaves the marks to the poll.
    fill(70, 70, 80, 80, 6);
    gfx_set_colour(6, orange);
    EXPECT_EQ(gfx_dirty_count(), 1);
}

TEST_F(Refresh, ThePollRefreshesAtMostOnceAnIntervalAndNeverLeavesAMarkBehind) {
    // Each poll moves the scripted clock on by 5 ms, so the refresh's timing depends on the number
    // of polls and not on real time.
    script_ms_per_poll(5);
    script_idle(10);
    fill(10, 10, 20, 20, 2);
    evt_poll(); // the first refresh after an open is not held back
    EXPECT_EQ(gfx_dirty_count(), 0);
    fill(30, 30, 40, 40, 3);
    evt_poll(); // 5 ms later
    evt_poll(); // 10 ms
    evt_poll(); // 15 ms
    EXPECT_EQ(gfx_dirty_count(), 1);
    EXPECT_GT(window_differences(), 0);
    evt_poll(); // 20 ms: one interval on
    EXPECT_EQ(gfx_dirty_count(), 0);
    EXPECT_EQ(window_differences(), 0);
}

TEST_F(Refresh, DirectCallsRespectTheInterval) {
    fill(1, 1, 5, 5, 2);
    // The time is passed in, so the interval can be tested to the millisecond without polling. The
    // first call after an open is due at once and starts the interval at 1000.
    EXPECT_EQ(gfx_refresh_due(1000), 1);
    fill(1, 1, 5, 5, 3);
    // One millisecond short of the interval is refused and the mark stays. The next call, exactly
    // one interval after 1000, refreshes it.
    EXPECT_EQ(gfx_refresh_due(1000 + GFX_REFRESH_INTERVAL_MS - 1), 0);
    EXPECT_EQ(gfx_refresh_due(1000 + GFX_REFRESH_INTERVAL_MS), 1);
    EXPECT_EQ(gfx_refresh_due(5000), 0); // nothing marked
}

TEST_F(Refresh, RedirectedDrawingIsMarkedWhenItReachesTheScreen) {
    // While drawing goes to the backing the screen does not change, so neither the box nor the
    // clear is marked. Switching back brings the result to the screen and marks all of it,
    // whatever part was drawn.
    gfx_screen_control(GFX_CTL_TO_BACKING, 0);
    fill(10, 10, 50, 50, 4);
    gfx_clear(gfx_handle);
    EXPECT_EQ(gfx_dirty_count(), 0);
    gfx_screen_control(GFX_CTL_TO_SCREEN, 0);
    EXPECT_TRUE(marked_exactly({{0, 0, 319, 199}}));
    gfx_refresh();
    EXPECT_EQ(window_differences(), 0);
}

TEST_F(Refresh, ClearAndInvertedOutlineAreMarked) {
    gfx_invert_box(5, 6, 40, 30);
    EXPECT_TRUE(marked_exactly({{5, 6, 40, 30}}));
    gfx_refresh();
    EXPECT_EQ(window_differences(), 0);
    gfx_set_fill_colour(gfx_handle, 1);
    gfx_clear(gfx_handle);
    EXPECT_TRUE(marked_exactly({{0, 0, 319, 199}}));
}

TEST_F(Refresh, ThePointerShowsTheFormEnlargedWithItsHotSpotInTheMiddleOfItsBlock) {
    BITMAP *sprite = create_bitmap(16, 16);
    gfx_cursor_init(sprite);
    gfx_set_cursor_form(&gfx_cursor_forms[GFX_CURSOR_ARROW]);
    int fx = 0, fy = 0;
    BITMAP *shown = gfx_pointer_image(&fx, &fy);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, sprite);
    EXPECT_EQ(shown->w, 16 * K);
    EXPECT_EQ(shown->h, 16 * K);
    // The hot spot is (1, 1) in the form. Its block covers 3 to 5 in the enlarged image, and 1 * 3
    // + 3 / 2 = 4 is the middle.
    EXPECT_EQ(fx, 1 * K + K / 2);
    EXPECT_EQ(fy, 1 * K + K / 2);
    int wrong = 0;
    for (int y = 0; y < 16 * K; y++)
        for (int x = 0; x < 16 * K; x++)
            wrong += getpixel(shown, x, y) != getpixel(sprite, x / K, y / K);
    EXPECT_EQ(wrong, 0);
    // Two blank images would also compare equal, so this makes sure that the sprite holds a form
    // at all.
    EXPECT_GT(getpixel(sprite, 1, 1), 0); // the arrow's tip is drawn
    // The cursor is detached before its sprite is destroyed, so that it does not keep a bitmap
    // that is gone. Without a sprite there is no pointer image.
    gfx_cursor_init(nullptr);
    EXPECT_EQ(gfx_pointer_image(&fx, &fy), nullptr);
    destroy_bitmap(sprite);
}

TEST_F(Refresh, ANewPointerFormBringsTheWindowUpToDateFirst) {
    BITMAP *sprite = create_bitmap(16, 16);
    gfx_cursor_init(sprite);
    fill(100, 100, 150, 150, 2);
    // No poll or refresh comes between the box and this call, so setting the form must itself have
    // shown the box.
    gfx_mouse_cursor(GFX_CURSOR_BUSY, nullptr);
    EXPECT_EQ(gfx_dirty_count(), 0);
    EXPECT_EQ(window_differences(), 0);
    gfx_mouse_cursor(GFX_CURSOR_ARROW, nullptr);
    gfx_cursor_init(nullptr);
    destroy_bitmap(sprite);
}

TEST(RefreshAtFactorOne, DrawingLandsOnTheWindowAndNothingIsMarked) {
    test_screen_open(0);
    EXPECT_EQ(gfx_scale(), 1);
    EXPECT_EQ(gfx_surface(0), test_screen());
    EXPECT_EQ(gfx_window(), test_screen());
    gfx_set_fill_colour(gfx_handle, 4);
    const CornerRect box = {10, 10, 30, 30};
    // Surface and window are the same bitmap here, so the box is visible as soon as it is drawn,
    // and a mark would have nothing to copy.
    gfx_fill_rect(gfx_handle, &box);
    EXPECT_EQ(gfx_dirty_count(), 0);
    EXPECT_EQ(test_pixel(20, 20), 4);
    BITMAP *sprite = create_bitmap(16, 16);
    gfx_cursor_init(sprite);
    gfx_set_cursor_form(&gfx_cursor_forms[GFX_CURSOR_TEXT]);
    int fx = 0, fy = 0;
    // At factor 1 the sprite itself is handed out instead of an enlarged copy, and the hot spot
    // stays at 7 because 7 * 1 + 1 / 2 = 7.
    EXPECT_EQ(gfx_pointer_image(&fx, &fy), sprite);
    EXPECT_EQ(fx, 7);
    EXPECT_EQ(fy, 7);
    gfx_cursor_init(nullptr);
    destroy_bitmap(sprite);
}

TEST(RefreshAtFactorOne, AWindowThatIsNoWholeMultipleOfTheScreenFailsTheOpen) {
    test_screen_open(0);
    // 500 is not a multiple of 320, nor 300 of 200. The bitmap has to be attached before the open,
    // which is where its size is judged.
    BITMAP *odd = create_bitmap(500, 300);
    gfx_attach_screen(odd);
    gfx_screen_control(GFX_CTL_OPEN, 0);
    EXPECT_EQ(gfx_open_succeeded(), 0);
    EXPECT_EQ(gfx_scale(), 1);
    // This must come before odd is destroyed, because odd is still the attached window until then.
    test_screen_open(0); // attaches the test's own bitmap again
    EXPECT_EQ(gfx_open_succeeded(), 1);
    destroy_bitmap(odd);
}

} // namespace
