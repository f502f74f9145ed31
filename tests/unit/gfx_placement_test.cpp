// A window resized to another size than the screen's multiples: the largest
// factor that fits, the screen centred with black borders, the pointer's
// mapping and form, and the detail at the new factor.
#include <gtest/gtest.h>

#include <allegro.h>

#include "data/cursors.hpp"
#include "gfx/cursor.hpp"
#include "gfx/cursor_internal.hpp"
#include "gfx/detail.hpp"
#include "gfx/draw.hpp"
#include "gfx/refresh.hpp"
#include "gfx/workstation.hpp"
#include "input/poll.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"

namespace {

// A window of factor 5 (1600 by 1000) with some drawing on its screen.
class Placement : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0, 5);
        // putpixel belongs to Allegro and marks nothing, so after the diagonal line is drawn with
        // it the whole screen is marked by hand. The colours along it run from 9 to 15, so a
        // shifted or wrongly scaled picture shows up as differences.
        gfx_set_fill_colour(gfx_handle, 4);
        const CornerRect box = {0, 0, 319, 199};
        gfx_fill_rect(gfx_handle, &box);
        for (int i = 0; i < 200; i++)
            putpixel(gfx_surface(0), i + 60, i, 9 + i % 7);
        gfx_mark(0, 0, 0, 319, 199);
        gfx_refresh();
    }
    // Opens the screen again at factor 1, so that no later test inherits the large window or its
    // place.
    void TearDown() override { test_screen_open(0, 1); }
    // The window's pixels that are not the screen enlarged k times from
    // (x, y) on, black around it.
    static int wrong(int k, int x, int y) {
        int n = 0;
        for (int wy = 0; wy < test_screen()->h; wy++)
            for (int wx = 0; wx < test_screen()->w; wx++) {
                // The division truncates towards zero, so with k 3 and x 20 the border column 19
                // gives -1 / 3 = 0. The tests wx >= x and wy >= y are what keep such border pixels
                // out of the picture.
                const int sx = (wx - x) / k, sy = (wy - y) / k;
                const bool inside = wx >= x && wy >= y && sx < 320 && sy < 200;
                const int want = inside ? getpixel(gfx_surface(0), sx, sy) : 0;
                n += getpixel(test_screen(), wx, wy) != want;
            }
        return n;
    }
};

TEST_F(Placement, TheLargestWholeFactorThatFitsCentredWithBlackBorders) {
    struct Case {
        int view_w, view_h, k, x, y;
    };
    // The factor is the smaller of view_w / 320 and view_h / 200, at least 1, and each border is
    // half of what is left over. 1599 by 1000 allows 4 across: (1599 - 1280) / 2 = 159 and (1000 -
    // 800) / 2 = 100. The last case grows back from the smallest view.
    const Case cases[] = {
        {1000, 700, 3, 20, 50},  {1600, 1000, 5, 0, 0}, {1599, 1000, 4, 159, 100},
        {700, 1000, 2, 30, 300}, {320, 200, 1, 0, 0},   {100, 50, 1, 0, 0},
        {1600, 1000, 5, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.view_w << "x" << c.view_h);
        gfx_place_screen(c.view_w, c.view_h);
        const GfxPlacement p = gfx_placement();
        EXPECT_EQ(p.scale, c.k);
        EXPECT_EQ(gfx_scale(), c.k);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(wrong(c.k, c.x, c.y), 0);
    }
}

TEST_F(Placement, TheSameFactorAndPlaceChangesNothingAndAWindowBitmapCutsTheView) {
    EXPECT_EQ(gfx_place_screen(1600, 1000), 0);
    EXPECT_EQ(gfx_place_screen(1000, 700), 1);
    EXPECT_EQ(gfx_place_screen(1001, 701), 0); // 3 times, at (20, 50) still
    // The view is cut to the bitmap of 1600 by 1000, which is factor 5 again. The result is 1
    // because the place before was that of factor 3.
    EXPECT_EQ(gfx_place_screen(5000, 5000), 1);
    EXPECT_EQ(gfx_placement().view_w, 1600);
    EXPECT_EQ(gfx_placement().scale, 5);
}

TEST_F(Placement, DrawingAfterwardsIsShownAtTheNewPlace) {
    gfx_place_screen(1000, 700);
    gfx_set_fill_colour(gfx_handle, 12);
    const CornerRect box = {100, 100, 140, 120};
    gfx_fill_rect(gfx_handle, &box);
    gfx_refresh();
    EXPECT_EQ(getpixel(test_screen(), 20 + 3 * 100, 50 + 3 * 100), 12);
    EXPECT_EQ(wrong(3, 20, 50), 0);
}

TEST_F(Placement, ThePointerMapsThroughThePlaceAndABorderIsTheNearestEdge) {
    gfx_place_screen(1000, 700);
    struct Case {
        int wx, wy, x, y;
    };
    // Inside the picture the place is subtracted and the rest divided by 3: 302 / 3 = 100 and 182
    // / 3 = 60. On a border each axis is clamped by itself, so (5, 600) keeps its row, (600 - 50)
    // / 3 = 183. (979, 649) is the picture's last pixel.
    const Case cases[] = {
        {20 + 300, 50 + 180, 100, 60},
        {20 + 302, 50 + 182, 100, 60},
        {19, 49, 0, 0},
        {5, 600, 0, 183},
        {999, 699, 319, 199},
        {979, 649, 319, 199},
    };
    for (const Case &c : cases) {
        script_move(c.wx, c.wy);
        evt_poll();
        EXPECT_EQ(evt_mouse_x, c.x) << c.wx << ", " << c.wy;
        EXPECT_EQ(evt_mouse_y, c.y) << c.wx << ", " << c.wy;
    }
    // The other way round, the pointer is put in the middle of the pixel's block: 10 * 3 + 1 = 31
    // and 20 * 3 + 1 = 61.
    evt_move_pointer(10, 20);
    EXPECT_EQ(script_positioned_x(), 20 + 31);
    EXPECT_EQ(script_positioned_y(), 50 + 61);
}

TEST_F(Placement, ThePointersFormIsMadeAtTheNewFactor) {
    BITMAP *sprite = create_bitmap(16, 16);
    gfx_cursor_init(sprite);
    // The form is set while the factor is still 5, so the image of 48 pixels below can only come
    // from making it again when the screen is placed.
    gfx_set_cursor_form(&gfx_cursor_forms[GFX_CURSOR_TEXT]);
    gfx_place_screen(1000, 700);
    int fx = 0, fy = 0;
    const BITMAP *shown = gfx_pointer_image(&fx, &fy);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->w, 48);
    EXPECT_EQ(fx, 7 * 3 + 1);
    EXPECT_EQ(fy, 7 * 3 + 1);
    gfx_cursor_init(nullptr);
    destroy_bitmap(sprite);
}

// Stores the factor it was called with and numbers the columns inside each block, so that both the
// call and its pixels can be checked. At k 3 a row reads 30, 31, 32, 30 and so on.
void plain(void *factor, uint8_t *pixels, int width, int height, int k) {
    *static_cast<int *>(factor) = k;
    for (int i = 0; i < width * height; i++)
        pixels[i] = static_cast<uint8_t>(30 + (i % width) % k);
}

TEST_F(Placement, TheDetailIsDrawnAgainAtTheNewFactor) {
    int factor = 0;
    ASSERT_EQ(gfx_detail_show({10, 10, 19, 19}, plain, &factor), 1);
    EXPECT_EQ(factor, 5);
    gfx_place_screen(1000, 700);
    EXPECT_EQ(factor, 3);
    gfx_refresh();
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(getpixel(test_screen(), 20 + 30 + c, 50 + 30), 30 + c);
    // The detail was given the address of the local factor, so it is hidden before that variable
    // goes out of scope.
    gfx_detail_hide();
}

TEST(PlacementAtFactorOne, AWindowThatIsTheScreenCannotBePlaced) {
    test_screen_open(0, 1);
    EXPECT_EQ(gfx_place_screen(640, 400), 0);
    EXPECT_EQ(gfx_placement().scale, 1);
    EXPECT_EQ(gfx_placement().x, 0);
}

} // namespace
