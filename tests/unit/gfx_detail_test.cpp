// The detail of an enlarged window: what the window shows in place of a box
// of the screen, what drawing over it covers, and what a saved and restored
// area gives back.
#include <gtest/gtest.h>

#include <allegro.h>

#include <functional>
#include <vector>

#include "gfx/detail.hpp"
#include "gfx/draw.hpp"
#include "gfx/raster.hpp"
#include "gfx/refresh.hpp"
#include "gfx/workstation.hpp"
#include "tests/support/screen.hpp"

namespace {

// Window pixels per screen pixel in each direction, which makes the window 960 by 600 for a 320 by
// 200 screen.
constexpr int K = 3;
const CornerRect BOX = {10, 20, 29, 34}; // 20 by 15 screen pixels

// The detail's picture: every window pixel numbered by its place, 100 to 227.
void numbered(void *calls, uint8_t *pixels, int width, int height, int k) {
    // The pointer is the one given to gfx_detail_show; counting through it tells the tests how
    // often the picture was asked for.
    ++*static_cast<int *>(calls);
    EXPECT_EQ(width, 20 * k);
    EXPECT_EQ(height, 15 * k);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels[y * width + x] = static_cast<uint8_t>(100 + (x + 7 * y) % 128);
}

// Repeats the formula of numbered() from window coordinates: window pixel (33, 61) is column 3,
// row 1 of the picture, so 100 + 3 + 7 = 110. The values start at 100, clear of the fill colours
// used here.
int numbered_at(int wx, int wy) {
    return 100 + ((wx - BOX.x1 * K) + 7 * (wy - BOX.y1 * K)) % 128;
}

class Detail : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0, K);
        // The fill comes before the detail is shown, because drawing over the box afterwards would
        // cover it. The refresh then brings the window up to date for comparison.
        fill(0, 0, 319, 199, 5);
        ASSERT_EQ(gfx_detail_show(BOX, numbered, &calls), 1);
        gfx_refresh();
    }
    // The detail holds a pointer to this fixture's counter, so it is hidden before the fixture
    // goes away.
    void TearDown() override { gfx_detail_hide(); }
    void fill(int x1, int y1, int x2, int y2, int colour) {
        gfx_set_fill_colour(gfx_handle, colour);
        const CornerRect box = {static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                                static_cast<int16_t>(x2), static_cast<int16_t>(y2)};
        gfx_fill_rect(gfx_handle, &box);
    }
    // The window pixels that are not what the screen pixel of their block
    // shows: the detail where `detail` says so, else the screen enlarged.
    int wrong(const std::function<bool(int, int)> &detail) {
        int n = 0;
        // Visits every window pixel, so a single wrong one inside a block of K by K is counted,
        // not just a wrong block.
        for (int wy = 0; wy < 200 * K; wy++)
            for (int wx = 0; wx < 320 * K; wx++) {
                const int x = wx / K, y = wy / K;
                // Outside the detail the expected colour is read from the screen surface, so
                // callers need not repeat what they drew.
                const int want =
                    detail(x, y) ? numbered_at(wx, wy) : getpixel(gfx_surface(0), x, y);
                n += getpixel(test_screen(), wx, wy) != want;
            }
        return n;
    }
    static bool in_box(int x, int y) {
        return x >= BOX.x1 && x <= BOX.x2 && y >= BOX.y1 && y <= BOX.y2;
    }
    int calls = 0;
};

TEST_F(Detail, TheBoxShowsThePictureAtTheWindowsResolutionAndTheRestTheScreen) {
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(gfx_detail_active(), 1);
    EXPECT_EQ(wrong(in_box), 0);
    // The screen itself keeps what was drawn on it.
    EXPECT_EQ(getpixel(gfx_surface(0), 15, 25), 5);
}

TEST_F(Detail, DrawingOverAPartCoversItThereAndHidingGivesTheScreenBack) {
    fill(25, 30, 60, 40, 9);
    gfx_refresh();
    // The fill runs past the right and bottom edges of the box, so its two lower bounds alone
    // describe the covered part.
    auto uncovered = [](int x, int y) { return in_box(x, y) && !(x >= 25 && y >= 30); };
    EXPECT_EQ(wrong(uncovered), 0);
    gfx_detail_hide();
    gfx_refresh();
    EXPECT_EQ(wrong([](int, int) { return false; }), 0);
}

TEST_F(Detail, AnInvertedOutlineCoversOnlyItsStrokes) {
    gfx_invert_box(12, 22, 20, 30);
    gfx_refresh();
    auto inside = [](int x, int y) {
        // The outline's inside must still show the detail: covering follows the pixels drawn, not
        // the rectangle around them.
        const bool stroke = (x >= 12 && x <= 20 && (y == 22 || y == 30)) ||
                            (y >= 22 && y <= 30 && (x == 12 || x == 20));
        return in_box(x, y) && !stroke;
    };
    EXPECT_EQ(wrong(inside), 0);
}

// A dialog saves the screen under it, draws, and puts the bytes back.
TEST_F(Detail, AnAreaSavedAndRestoredInPlaceShowsTheDetailAgain) {
    std::vector<uint8_t> saved(40 * 30);
    RasterForm memory = {saved.data(), 40, 30};
    // Source corners first, then destination corners, both inclusive: 15 to 54 is 40 columns and
    // 25 to 54 is 30 rows, the size of the memory form.
    const int16_t to_memory[8] = {15, 25, 54, 54, 0, 0, 39, 29};
    const int16_t to_screen[8] = {0, 0, 39, 29, 15, 25, 54, 54};
    gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, to_memory, &gfx_screen_form, &memory);
    fill(15, 25, 54, 54, 11);
    gfx_refresh();
    // Checking that the fill did cover the detail gives the last check its meaning: it is the
    // restore that uncovers it.
    EXPECT_EQ(wrong([](int x, int y) { return in_box(x, y) && !(x >= 15 && y >= 25); }), 0);
    gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, to_screen, &memory, &gfx_screen_form);
    gfx_refresh();
    EXPECT_EQ(wrong(in_box), 0);
}

TEST_F(Detail, BytesPutElsewhereOrUnderANewDetailDoNotUncoverIt) {
    std::vector<uint8_t> saved(10 * 10);
    RasterForm memory = {saved.data(), 10, 10};
    const int16_t to_memory[8] = {10, 20, 19, 29, 0, 0, 9, 9};
    // The same 10 by 10 area, put back one column to the right. The fill before it spans columns
    // 10 to 20, so both positions start covered and have to stay so.
    const int16_t elsewhere[8] = {0, 0, 9, 9, 11, 20, 20, 29};
    gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, to_memory, &gfx_screen_form, &memory);
    fill(10, 20, 20, 29, 11);
    gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, elsewhere, &memory, &gfx_screen_form);
    gfx_refresh();
    auto outside = [](int x, int y) { return in_box(x, y) && !(x <= 20 && y <= 29); };
    EXPECT_EQ(wrong(outside), 0);

    // Saved under one detail, put back under the next one: it stays covered.
    const int16_t in_place[8] = {0, 0, 9, 9, 10, 20, 19, 29};
    gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, to_memory, &gfx_screen_form, &memory);
    // Showing a detail anew also clears what was covered: column 20 was covered above and is
    // expected to show the picture at the end.
    ASSERT_EQ(gfx_detail_show(BOX, numbered, &calls), 1);
    fill(10, 20, 19, 29, 12);
    gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, in_place, &memory, &gfx_screen_form);
    gfx_refresh();
    EXPECT_EQ(wrong([](int x, int y) { return in_box(x, y) && !(x <= 19 && y <= 29); }), 0);
}

TEST_F(Detail, RedrawingAsksForThePictureAgainAndShowsItWhereItIsUncovered) {
    fill(10, 20, 12, 34, 9);
    gfx_detail_redraw();
    // The picture is asked for during the redraw call itself, before the refresh. Columns 10 to 12
    // stay covered by the fill.
    EXPECT_EQ(calls, 2);
    gfx_refresh();
    EXPECT_EQ(wrong([](int x, int y) { return in_box(x, y) && x > 12; }), 0);
}

TEST(DetailAtFactorOne, ThereIsNoneWhenDrawingLandsOnTheWindow) {
    test_screen_open(0, 1);
    int calls = 0;
    EXPECT_EQ(gfx_detail_show(BOX, numbered, &calls), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(gfx_detail_active(), 0);
}

TEST(DetailBox, IsCutToTheScreenAndAnEmptyOneShowsNothing) {
    // Factor 2 would allow a detail, so the refusals below come from the arguments: crossed
    // corners, a box wholly left of the screen, and no picture function.
    test_screen_open(0, 2);
    int calls = 0;
    EXPECT_EQ(gfx_detail_show({30, 30, 10, 40}, numbered, &calls), 0);
    EXPECT_EQ(gfx_detail_show({-5, -5, -1, 10}, numbered, &calls), 0);
    EXPECT_EQ(gfx_detail_show(BOX, nullptr, &calls), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(gfx_detail_active(), 0);
    test_screen_open(0, 1);
}

} // namespace
