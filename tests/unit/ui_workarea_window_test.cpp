// The work area's picture at the window's resolution, on a memory window of
// factor 5: small images enlarged by a whole factor, large ones shown as
// every d-th pixel, both centred above the strip; the place two pictures of
// one size share; zooming and moving; and everything else the screen
// enlarged. Each case is checked against a reference written out by hand.
#include <gtest/gtest.h>

#include <allegro.h>

#include <array>
#include <vector>

#include "gfx/colour.hpp"
#include "gfx/refresh.hpp"
#include "gfx/workstation.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/workarea.hpp"

namespace {

constexpr int K = 5;
constexpr int WINDOW_W = 320 * K;
constexpr int VIEW_TOP = (WORK_TOP + WORK_MARGIN) * K; // the first window row above the strip: 65

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels, palette;
    WorkImage image() const {
        return {pixels.data(), width,  height, palette.data(), static_cast<int>(palette.size() / 3),
                "view",        "p.pcx"};
    }
    int at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Neighbouring pixels differ; count colours far apart from each other and
// from the toolkit's.
Picture pattern(int width, int height, int count) {
    Picture p;
    p.width = width, p.height = height;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            p.pixels.push_back(static_cast<uint8_t>((x + 3 * y + (x / 5) * 7) % count));
    constexpr std::array<int, 8> levels = {5, 9, 13, 19, 23, 27, 35, 39};
    for (int i = 0; i < count; i++)
        for (int v : {levels[i % 8], levels[(i / 8) % 8], levels[(i / 64) * 2 % 8]})
            p.palette.push_back(static_cast<uint8_t>(v << 2));
    return p;
}

// Where an image pixel lands: the picture's origin in the window and the
// window pixels per image pixel (num) or image pixels per window pixel (den).
struct Placed {
    int x, y, num, den;
};

class WorkWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0, K);
        test_install_fonts();
    }
    void TearDown() override { work_clear(); }
    // The colour the window shows at (wx, wy), through the colour table.
    static std::array<int, 3> shown(int wx, int wy) {
        unsigned char rgb[3];
        gfx_get_colour(getpixel(test_screen(), wx, wy), rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }
    // The window's pixels that are not what they should be: in the rows
    // from VIEW_TOP to view_bottom (exclusive) the picture placed at `at`
    // on black, elsewhere the screen's pixel of the block.
    int wrong(const Picture &p, const Placed &at, int view_bottom) {
        gfx_refresh();
        int n = 0;
        for (int wy = 0; wy < 200 * K; wy++)
            for (int wx = 0; wx < WINDOW_W; wx++) {
                if (wy < VIEW_TOP || wy >= view_bottom) {
                    if (wy < VIEW_TOP || wy >= box_bottom)
                        n += getpixel(test_screen(), wx, wy) !=
                             getpixel(gfx_surface(0), wx / K, wy / K);
                    else
                        n += getpixel(test_screen(), wx, wy) != 0;
                    continue;
                }
                const int dx = wx - at.x, dy = wy - at.y;
                const int ix = dx < 0 ? -1 : dx * at.den / at.num;
                const int iy = dy < 0 ? -1 : dy * at.den / at.num;
                if (ix < 0 || iy < 0 || ix >= p.width || iy >= p.height) {
                    n += getpixel(test_screen(), wx, wy) != 0;
                    continue;
                }
                const uint8_t *rgb = p.palette.data() + 3 * p.at(ix, iy);
                n += shown(wx, wy) !=
                     std::array<int, 3>{rgb[0] & 0xFC, rgb[1] & 0xFC, rgb[2] & 0xFC};
            }
        return n;
    }
    // The last window row of the space above the strip, plus one, for a palette of count.
    static int space_bottom(int count) {
        return (work_layout(1, 1, count).strip.y - WORK_MARGIN) * K;
    }
    int box_bottom = 0;
};

// 16 colours: one row of swatches, the strip at row 183, 168 rows of space:
// a view of 1600 by 840 window pixels from row 65 on.
TEST_F(WorkWindow, ASmallImageIsEnlargedByTheLargestWholeFactorThatFitsAndCentred) {
    const Picture p = pattern(3, 2, 6);
    work_show_image(p.image());
    box_bottom = space_bottom(6);
    ASSERT_EQ(box_bottom, 905);
    // 16 times (the most): 48 by 32 at (776, 65 + 404).
    EXPECT_EQ(wrong(p, {776, 469, 16, 1}, 905), 0);
    const Picture q = pattern(100, 70, 16);
    work_show_image(q.image());
    // 1600 / 100 = 16, 840 / 70 = 12: 1200 by 840 at (200, 65).
    EXPECT_EQ(wrong(q, {200, 65, 12, 1}, 905), 0);
}

TEST_F(WorkWindow, ALargeImageShowsEveryDthPixelForTheSmallestDThatFits) {
    const Picture p = pattern(4000, 10, 16);
    work_show_image(p.image());
    box_bottom = space_bottom(16);
    // d = 3: 1334 by 4 at (133, 65 + 418).
    EXPECT_EQ(wrong(p, {133, 483, 1, 3}, 905), 0);
    const Picture q = pattern(1920, 1080, 16);
    work_show_image(q.image());
    // d = 2 (1080 / 840 rounded up): 960 by 540 at (320, 65 + 150).
    EXPECT_EQ(wrong(q, {320, 215, 1, 2}, 905), 0);
}

// Before and after of one slot: the same place whatever their palettes.
TEST_F(WorkWindow, APictureLeavesRoomForTheOtherSidesStripAndTakesItsPlace) {
    const Picture few = pattern(400, 300, 16), many = pattern(400, 300, 224);
    work_show_image(few.image(), {.room_count = 224, .view = {0, 0.0, 0.0}});
    // 224 entries: 7 rows of swatches, the strip at row 153, 138 rows of
    // space, a view of 690 rows: twice, 800 by 600 at (400, 65 + 45); black
    // below it down to the strip of 16.
    box_bottom = space_bottom(16);
    EXPECT_EQ(wrong(few, {400, 110, 2, 1}, 755), 0);
    work_show_image(many.image(), {.room_count = 16, .view = {0, 0.0, 0.0}});
    box_bottom = space_bottom(224);
    EXPECT_EQ(wrong(many, {400, 110, 2, 1}, 755), 0);
}

TEST_F(WorkWindow, PlusAndMinusZoomByWholeFactorsAndTheArrowsMoveAZoomedPicture) {
    const Picture p = pattern(400, 300, 16);
    work_show_image(p.image());
    box_bottom = space_bottom(16);
    EXPECT_EQ(wrong(p, {400, 185, 2, 1}, 905), 0); // fits twice: 800 by 600
    EXPECT_EQ(work_pan(0, 1), 0);                  // not zoomed: nothing moves
    ASSERT_EQ(work_zoom(1), 1);
    EXPECT_EQ(work_view().zoom, 3);
    // 1200 by 900, 60 rows more than the view: its middle row in the view's.
    EXPECT_EQ(wrong(p, {200, 65 - 30, 3, 1}, 905), 0);
    EXPECT_EQ(work_pan(1, 0), -1); // no wider than the view: nothing to move
    ASSERT_EQ(work_pan(0, 1), 1);  // down, as far as the bottom edge
    EXPECT_EQ(wrong(p, {200, 65 - 60, 3, 1}, 905), 0);
    EXPECT_EQ(work_pan(0, 1), 0);
    ASSERT_EQ(work_pan(0, -1), 1);
    EXPECT_EQ(wrong(p, {200, 65, 3, 1}, 905), 0);
    ASSERT_EQ(work_zoom(-1), 1);
    ASSERT_EQ(work_zoom(-1), 1);
    EXPECT_EQ(work_view().zoom, 1);
    EXPECT_EQ(wrong(p, {600, 335, 1, 1}, 905), 0);
    EXPECT_EQ(work_zoom(-1), 0); // 1x is the least
    for (int i = 0; i < 15; i++)
        work_zoom(1);
    EXPECT_EQ(work_view().zoom, 16);
    EXPECT_EQ(work_zoom(1), 0); // 16x is the most
}

TEST_F(WorkWindow, ALargeImageZoomsToOneWindowPixelPerImagePixelAndBack) {
    const Picture p = pattern(4000, 10, 16);
    work_show_image(p.image());
    box_bottom = space_bottom(16);
    ASSERT_EQ(work_zoom(1), 1);
    EXPECT_EQ(work_view().zoom, 1);
    // Its middle column (2000) in the middle of the view (800).
    EXPECT_EQ(wrong(p, {-1200, 480, 1, 1}, 905), 0);
    ASSERT_EQ(work_pan(-1, 0), 1);
    EXPECT_EQ(wrong(p, {-1000, 480, 1, 1}, 905), 0);
    ASSERT_EQ(work_zoom(-1), 1);
    EXPECT_EQ(work_view().zoom, 0);
    EXPECT_EQ(wrong(p, {133, 483, 1, 3}, 905), 0);
}

TEST_F(WorkWindow, ClearingGivesBackTheScreenEnlarged) {
    const Picture p = pattern(3, 2, 6);
    work_show_image(p.image());
    work_show_keys();
    gfx_refresh();
    int n = 0;
    for (int wy = 0; wy < 200 * K; wy++)
        for (int wx = 0; wx < WINDOW_W; wx++)
            n += getpixel(test_screen(), wx, wy) != getpixel(gfx_surface(0), wx / K, wy / K);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(work_zoom(1), 0);
}

TEST(WorkWindowAtFactorOne, ThePictureIsTheScreensAndDoesNotZoom) {
    test_screen_open(0, 1);
    test_install_fonts();
    const Picture p = pattern(3, 2, 6);
    work_show_image(p.image());
    const WorkLayout l = work_layout(3, 2, 6);
    EXPECT_EQ(l.image.w, 3);
    EXPECT_EQ(work_zoom(1), 0);
    EXPECT_EQ(work_view().zoom, 0);
    work_clear();
}

TEST(WorkDetailLayout, FitsEnlargesShrinksAndKeepsTheCentreWithinTheEdges) {
    struct Case {
        int w, h, vw, vh;
        WorkView view;
        WorkDetail want;
    };
    const Case cases[] = {
        {3, 2, 1600, 840, {0, 0, 0}, {1600, 840, 16, 1, 776, 404, 48, 32}},
        {1, 1, 10, 10, {0, 0, 0}, {10, 10, 10, 1, 0, 0, 10, 10}},
        {11, 10, 10, 10, {0, 0, 0}, {10, 10, 1, 2, 2, 2, 6, 5}},
        {0, -3, 5, 5, {0, 0, 0}, {5, 5, 5, 1, 0, 0, 5, 5}},
        {100, 100, 50, 50, {2, 0.0, 0.0}, {50, 50, 2, 1, 0, 0, 200, 200}},
        {100, 100, 50, 50, {2, 100.0, 100.0}, {50, 50, 2, 1, -150, -150, 200, 200}},
        {100, 100, 50, 50, {2, 40.0, 60.0}, {50, 50, 2, 1, -55, -95, 200, 200}},
        {100, 100, 50, 50, {99, 50.0, 50.0}, {50, 50, 16, 1, -775, -775, 1600, 1600}},
    };
    for (const Case &c : cases) {
        const WorkDetail d = work_detail_layout(c.w, c.h, c.vw, c.vh, c.view);
        const int got[] = {d.view_w, d.view_h, d.num, d.den, d.x, d.y, d.shown_w, d.shown_h};
        const int want[] = {c.want.view_w, c.want.view_h, c.want.num,     c.want.den,
                            c.want.x,      c.want.y,      c.want.shown_w, c.want.shown_h};
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(got[i], want[i]) << c.w << "x" << c.h << " field " << i;
    }
}

} // namespace
