// Drawing attributes and primitives on a memory screen: the filled box's
// clipping and its one-pixel rule, the polyline, the inverted outline.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdlib>
#include <vector>

#include "gfx/draw.hpp"
#include "gfx/workstation.hpp"
#include "tests/support/screen.hpp"

namespace {

// Fills the screen with a pattern of many colours, so that an inversion that
// lands on the wrong pixel or twice on one pixel shows.
void fill_pattern() {
    // A fixed seed repeats the same pattern on each run, so a failure can be reproduced.
    std::srand(7);
    for (int y = 0; y < gfx_screen_h; y++)
        for (int x = 0; x < gfx_screen_w; x++)
            putpixel(test_screen(), x, y, std::rand() & 0xFF);
}

class Draw : public ::testing::Test {
  protected:
    // The tests count on a 320 by 200 screen that holds index 0 everywhere at the start.
    void SetUp() override { test_screen_open(0); }
};

TEST_F(Draw, AttributeSettersKeepTheLowEightBits) {
    // The setters return the value they stored: 0x1234 keeps 0x34, -1 becomes 0xFF and 0x100
    // becomes 0.
    EXPECT_EQ(gfx_set_fill_colour(gfx_handle, 0x1234), 0x34);
    EXPECT_EQ(gfx_fill_colour, 0x34);
    EXPECT_EQ(gfx_set_text_colour(gfx_handle, -1), 0xFF);
    EXPECT_EQ(gfx_set_line_colour(gfx_handle, 0x100), 0);
    EXPECT_EQ(gfx_set_text_effects(gfx_handle, 0x1FF), 0xFF);
}

struct FillCase {
    CornerRect clip, box;
    int pixels;        // pixels of the fill colour afterwards
    CornerRect filled; // where they are (when pixels > 0)
};

TEST_F(Draw, FilledBoxIsClippedAndNeedsTwoPixelsEachWay) {
    const CornerRect whole = {0, 0, 319, 199};
    // Corners are inclusive, so 10,10 to 11,50 is 2 * 41 pixels. The size rule applies after
    // clipping: rows 10 to 60 under a clip that ends at row 10 leave a single row, and nothing is
    // drawn.
    const FillCase cases[] = {
        {whole, {10, 10, 10, 50}, 0, {}}, // one pixel wide
        {whole, {10, 10, 11, 50}, 2 * 41, {10, 10, 11, 50}},
        {whole, {10, 30, 50, 30}, 0, {}}, // one pixel high
        {whole, {-5, -5, 400, 300}, 320 * 200, whole},
        {{100, 100, 150, 150}, {0, 0, 120, 120}, 21 * 21, {100, 100, 120, 120}},
        {{0, 0, 319, 10}, {0, 10, 50, 60}, 0, {}},     // clips to one row
        {{100, 100, 150, 150}, {0, 0, 99, 99}, 0, {}}, // wholly outside
        {whole, {50, 50, 20, 20}, 0, {}},              // corners exchanged
        {{200, 10, 100, 50}, {0, 0, 319, 199}, 0, {}}, // inverted clip rectangle
        {{-50, -50, 500, 500}, {300, 190, 400, 300}, 20 * 10, {300, 190, 319, 199}},
    };
    for (const FillCase &c : cases) {
        gfx_set_fill_colour(gfx_handle, 0);
        gfx_clear(gfx_handle);
        gfx_set_clip(gfx_handle, 1, &c.clip);
        gfx_set_fill_colour(gfx_handle, 9);
        gfx_fill_rect(gfx_handle, &c.box);
        const int total = test_count(0, 0, 319, 199, 9);
        EXPECT_EQ(total, c.pixels)
            << c.box.x1 << "," << c.box.y1 << "," << c.box.x2 << "," << c.box.y2;
        if (c.pixels > 0) {
            // The first count covers the whole screen. If the expected rectangle holds just as
            // many, no pixel lies outside it.
            EXPECT_EQ(test_count(c.filled.x1, c.filled.y1, c.filled.x2, c.filled.y2, 9), total);
        }
    }
}

TEST_F(Draw, FilledBoxGoesToTheHandlesSurface) {
    gfx_screen_control(GFX_CTL_TO_BACKING, 0);
    const CornerRect box = {0, 0, 9, 9};
    gfx_set_fill_colour(gfx_handle, 5);
    gfx_fill_rect(gfx_handle, &box);
    EXPECT_EQ(test_count(0, 0, 9, 9, 5), 0);
    gfx_screen_control(GFX_CTL_TO_SCREEN, 0);
    // The switch back to the screen brings over what was drawn in the backing store, here 10 * 10
    // pixels that were absent before.
    EXPECT_EQ(test_count(0, 0, 9, 9, 5), 100);
}

TEST_F(Draw, PolylineDrawsSegmentsSharingTheirPointsIgnoringTheClip) {
    const CornerRect clip = {0, 0, 5, 5};
    gfx_set_clip(gfx_handle, 1, &clip);
    gfx_set_line_colour(gfx_handle, 3);
    // Pairs of x and y, so six numbers make three points. They lie outside the clip set above,
    // which has to make no difference.
    const short points[] = {10, 10, 20, 10, 20, 20};
    gfx_polyline(gfx_handle, 3, points);
    // Two segments of 11 pixels share the point 20,10, which counts once: 21.
    EXPECT_EQ(test_count(0, 0, 319, 199, 3), 11 + 11 - 1);
    EXPECT_EQ(test_pixel(20, 10), 3);
    EXPECT_EQ(test_pixel(20, 20), 3);
    // A single point has no segment and draws nothing, not even a dot, and neither does a count of
    // 0.
    gfx_polyline(gfx_handle, 1, points + 4);
    gfx_polyline(gfx_handle, 0, points);
    EXPECT_EQ(test_count(0, 0, 319, 199, 3), 21);
    const short off[] = {-100, 199, 1000, 199}; // clipped to the surface by Allegro
    gfx_polyline(gfx_handle, 2, off);
    EXPECT_EQ(test_count(0, 199, 319, 199, 3), 320);
}

TEST_F(Draw, InvertedOutlineFlipsEachOutlinePixelOnce) {
    gfx_invert_box(10, 10, 20, 15);
    EXPECT_EQ(test_pixel(10, 10), 1);
    EXPECT_EQ(test_pixel(20, 15), 1);
    EXPECT_EQ(test_pixel(15, 12), 0);
    // Two rows of 11 and two columns of the 4 rows between them make 30. A corner inverted by both
    // its row and its column would be back at 0 and missing here.
    EXPECT_EQ(test_count(0, 0, 319, 199, 1), 2 * 11 + 2 * 4);
    EXPECT_EQ(test_count(10, 10, 20, 10, 1), 11);
    EXPECT_EQ(test_count(10, 15, 20, 15, 1), 11);
    gfx_invert_box(10, 10, 20, 15);
    EXPECT_EQ(test_count(0, 0, 319, 199, 0), 320 * 200);
}

TEST_F(Draw, InvertedOutlineSwapsNeighbouringIndices) {
    // Inversion flips the lowest bit of the index: 2 becomes 3 and 255 becomes 254.
    putpixel(test_screen(), 30, 30, 2);
    putpixel(test_screen(), 31, 30, 255);
    gfx_invert_box(30, 30, 40, 40);
    EXPECT_EQ(test_pixel(30, 30), 3);
    EXPECT_EQ(test_pixel(31, 30), 254);
}

TEST_F(Draw, InvertedOutlineTwiceRestoresTheScreenForAnyBox) {
    // Covers a single pixel, one-pixel lines, exchanged corners and boxes partly or wholly off the
    // screen. Each must undo itself exactly, whatever part of it is visible.
    const int boxes[][4] = {
        {10, 10, 20, 15},        {10, 10, 10, 10},   {10, 10, 11, 30},     {5, 5, 60, 5},
        {40, 40, 20, 20},        {-5, -5, 20, 20},   {300, 190, 330, 210}, {-5, -5, 400, 300},
        {-30000, 50, 30000, 60}, {0, 0, 319, 199},   {319, 199, 319, 199}, {-10, 100, -1, 120},
        {100, 250, 120, 300},    {318, 10, 320, 20},
    };
    fill_pattern();
    const std::vector<int> before = test_snapshot();
    for (const auto &b : boxes) {
        gfx_invert_box(b[0], b[1], b[2], b[3]);
        gfx_invert_box(b[0], b[1], b[2], b[3]);
        EXPECT_EQ(test_snapshot(), before) << b[0] << "," << b[1] << "," << b[2] << "," << b[3];
    }
}

TEST_F(Draw, InvertedOutlineOffScreenInvertsOnlyTheVisiblePart) {
    gfx_invert_box(-5, -5, 20, 20); // right column and bottom row are on the screen
    // Column 20 shows rows 0 to 20, which is 21 pixels, and row 20 adds columns 0 to 19. The left
    // and top edges lie at -5 and must not be moved to the screen's border.
    EXPECT_EQ(test_count(0, 0, 319, 199, 1), 21 + 20);
    EXPECT_EQ(test_count(20, 0, 20, 20, 1), 21);
    gfx_invert_box(-5, -5, 20, 20);
    gfx_invert_box(-5, -5, 400, 300); // wholly around the screen
    EXPECT_EQ(test_count(0, 0, 319, 199, 1), 0);
}

TEST_F(Draw, InvertedOutlineDrawsOnTheScreenWhateverTheHandle) {
    gfx_screen_control(GFX_CTL_TO_BACKING, 0);
    gfx_invert_box(0, 0, 9, 9);
    // A 10 by 10 outline has 2 * 10 + 2 * 8 = 36 pixels, found on the screen although the handle
    // draws to the backing store.
    EXPECT_EQ(test_count(0, 0, 9, 9, 1), 36);
    EXPECT_EQ(gfx_backing_pixels()[0], 0);
    gfx_screen_control(GFX_CTL_TO_SCREEN, 0);
}

} // namespace
