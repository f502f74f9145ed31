// The mouse pointer: sprites built from the two planes, the outline colour,
// the built-in forms, and the plain and nested hiding.
#include <gtest/gtest.h>

#include <allegro.h>

#include "data/cursors.hpp"
#include "gfx/colour.hpp"
#include "gfx/cursor.hpp"
#include "gfx/workstation.hpp"
#include "input/poll.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"

namespace {

// Gives each test a freshly opened mode 0 screen and a 16 by 16 sprite registered with the cursor
// module. The tests read the sprite back through pixel() to see what a form painted, so none of
// them needs a visible pointer on the screen.
class Cursor : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        // The count is a global that outlives a test. One that ends with a nested hide open, as
        // the test of choosing a form while hidden does with count 1, would otherwise change the
        // results of the next.
        gfx_hide_count = 0;
        sprite = create_bitmap(16, 16);
        gfx_cursor_init(sprite);
    }
    void TearDown() override {
        // Unregisters the sprite before it is destroyed, so that the module is not left holding a
        // freed bitmap.
        gfx_cursor_init(nullptr);
        destroy_bitmap(sprite);
    }
    int pixel(int x, int y) { return getpixel(sprite, x, y); }
    BITMAP *sprite = nullptr;
};

// The plane words as the forms in use must have them, rows 0 to 15.
struct PlaneWords {
    // Index into gfx_cursor_forms, not the position in the table below.
    int kind;
    uint16_t a[16], b[16];
};

// Bit 15 of a word is the leftmost column. Row 1 of the arrow has 0xe000 in plane A (columns 0 to
// 2) and 0x4000 in plane B (column 1), which gives outline, body, outline.
const PlaneWords FIXED_FORMS[] = {
    {GFX_CURSOR_ARROW,
     {0xc000, 0xe000, 0xf000, 0xf800, 0xfc00, 0xfe00, 0xff00, 0xff80, 0xffc0, 0xffe0, 0xfe00,
      0xef00, 0xcf00, 0x8780, 0x0780, 0x0380},
     {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7c00, 0x7e00, 0x7f00, 0x7f80, 0x7c00, 0x6c00,
      0x4600, 0x0600, 0x0300, 0x0300, 0x0000}},
    {GFX_CURSOR_TEXT,
     {0x2244, 0x1998, 0x0420, 0x0240, 0x0240, 0x0240, 0x0240, 0x0240, 0x0240, 0x0240, 0x0240,
      0x0240, 0x0240, 0x0420, 0x1998, 0x2244},
     {0x1c38, 0x0660, 0x03c0, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180,
      0x0180, 0x0180, 0x03c0, 0x0660, 0x1c38}},
    {GFX_CURSOR_BUSY,
     {0x147e, 0x14c3, 0x1c9d, 0xe93d, 0x397b, 0xe675, 0x24aa, 0x391c, 0x62a6, 0xcc02, 0x9e9f,
      0xbd21, 0xbb27, 0xb5a9, 0xcaeb, 0x7c3e},
     {0x0800, 0x083c, 0x0062, 0x06c2, 0xc684, 0x198a, 0x1b54, 0x06e0, 0x1d58, 0x33fc, 0x6160,
      0x42de, 0x44d8, 0x4a56, 0x3414, 0x0000}},
};

TEST(CursorForms, ArrowTextAndBusyHaveTheirExactPlanes) {
    for (const PlaneWords &w : FIXED_FORMS)
        for (int r = 0; r < 16; r++) {
            EXPECT_EQ(gfx_cursor_forms[w.kind].plane_a[r], w.a[r]) << w.kind << " row " << r;
            EXPECT_EQ(gfx_cursor_forms[w.kind].plane_b[r], w.b[r]) << w.kind << " row " << r;
        }
}

TEST(CursorForms, HotSpotsAndColoursOfAllEight) {
    // Pairs of x and y, indexed by the form's kind, so the order must follow the numbering of the
    // kinds.
    const int hot[8][2] = {{1, 1}, {7, 7}, {8, 8}, {0, 0}, {8, 8}, {7, 7}, {7, 7}, {7, 7}};
    for (int k = 0; k < GFX_CURSOR_FORM_COUNT; k++) {
        EXPECT_EQ(gfx_cursor_forms[k].hot_x, hot[k][0]) << k;
        EXPECT_EQ(gfx_cursor_forms[k].hot_y, hot[k][1]) << k;
        // Colour 0 for plane A is what makes the outline use an allocated palette entry, as the
        // outline tests below show.
        EXPECT_EQ(gfx_cursor_forms[k].colour_a, 0) << k;
        EXPECT_EQ(gfx_cursor_forms[k].colour_b, 1) << k;
    }
}

bool bit(const uint16_t *plane, int x, int y) {
    // The range test comes first, so a neighbour outside the 16 by 16 cell reads as clear and no
    // shift count or row index goes out of range. For x = 1 the shift is 14, which picks the bit
    // 0x4000.
    return x >= 0 && x < 16 && y >= 0 && y < 16 && (plane[y] >> (15 - x)) & 1;
}

// The drawn solid forms: plane A is a one-pixel outline, so every body pixel
// of plane B is surrounded by plane A or more body, never by transparency.
TEST(CursorForms, DrawnSolidFormsHaveTheirBodyOutlined) {
    for (int k = GFX_CURSOR_HAND_POINT; k <= GFX_CURSOR_CROSS_THICK; k++) {
        const CursorForm &f = gfx_cursor_forms[k];
        int body = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                if (!bit(f.plane_b, x, y)) continue;
                body++;
                for (int d = 0; d < 4; d++) {
                    // Turns d from 0 to 3 into the right, left, lower and upper neighbour.
                    // Diagonal neighbours are not looked at, so an outline may be open at its
                    // corners.
                    const int nx = x + (d == 0) - (d == 1), ny = y + (d == 2) - (d == 3);
                    EXPECT_TRUE(bit(f.plane_a, nx, ny) || bit(f.plane_b, nx, ny))
                        << "form " << k << " at " << x << "," << y;
                }
            }
        // Without a lower bound an empty plane B would pass, because the neighbour check runs for
        // body pixels only.
        EXPECT_GT(body, 8) << k;
    }
}

// Cross-hairs are symmetric about their hot spot; the thin one's strokes are
// one pixel wide, the thick one's three.
TEST(CursorForms, CrossHairsAreSymmetricWithTheirStrokeWidths) {
    for (int k = GFX_CURSOR_CROSS_THIN; k <= GFX_CURSOR_CROSS_OUTLINE; k++) {
        const CursorForm &f = gfx_cursor_forms[k];
        // The hot spot 7,7 is the centre of columns and rows 0 to 14, so x pairs with 14 - x (0
        // with 14, 7 with itself). Row and column 15 have no partner and stay out of the
        // comparison.
        for (int y = 0; y < 15; y++)
            for (int x = 0; x < 15; x++) {
                EXPECT_EQ(bit(f.plane_b, x, y), bit(f.plane_b, 14 - x, y)) << k;
                // The swap of x and y together with the left-right mirror also implies the
                // top-bottom mirror. Plane A gets the weaker test of a half turn about the centre.
                EXPECT_EQ(bit(f.plane_b, x, y), bit(f.plane_b, y, x)) << k;
                EXPECT_EQ(bit(f.plane_a, x, y), bit(f.plane_a, 14 - x, 14 - y)) << k;
            }
    }
    int thin = 0, thick = 0;
    for (int x = 0; x < 16; x++) {
        // Row 2 lies five rows above the centre, so the set bits counted there are the width of
        // the vertical stroke.
        thin += bit(gfx_cursor_forms[GFX_CURSOR_CROSS_THIN].plane_b, x, 2);
        thick += bit(gfx_cursor_forms[GFX_CURSOR_CROSS_THICK].plane_b, x, 2);
    }
    EXPECT_EQ(thin, 1);
    EXPECT_EQ(thick, 3);
    EXPECT_FALSE(bit(gfx_cursor_forms[GFX_CURSOR_CROSS_OUTLINE].plane_a, 7, 7));
    EXPECT_FALSE(bit(gfx_cursor_forms[GFX_CURSOR_CROSS_OUTLINE].plane_b, 7, 7)); // hollow
}

TEST_F(Cursor, SpritePixelsComeFromThePlanesBOverA) {
    // The values are hot spot 3,4, colour 7 for plane A and colour 9 for plane B, with both planes
    // empty at first.
    CursorForm form = {3, 4, 7, 9, {}, {}};
    form.plane_a[0] = 0x8001; // leftmost and rightmost column
    // Row 5 has plane A in columns 4 to 7 and plane B in columns 6 and 7. The overlap shows which
    // plane wins: 7, 7, 9, 9.
    form.plane_a[5] = 0x0F00;
    form.plane_b[5] = 0x0300;
    form.plane_b[15] = 0xFFFF;
    // A sprite full of 42 makes sure that transparent pixels are written as 0 and not just left as
    // they were.
    clear_to_color(sprite, 42);
    gfx_set_cursor_form(&form);
    EXPECT_EQ(pixel(0, 0), 7);
    EXPECT_EQ(pixel(15, 0), 7);
    EXPECT_EQ(pixel(1, 0), 0);
    EXPECT_EQ(pixel(4, 5), 7);
    EXPECT_EQ(pixel(5, 5), 7);
    EXPECT_EQ(pixel(6, 5), 9);
    EXPECT_EQ(pixel(7, 5), 9);
    EXPECT_EQ(pixel(8, 5), 0);
    EXPECT_EQ(test_count(0, 0, 0, 0, 0), 1); // the screen is not drawn on
    int zeros = 0, b_pixels = 0;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            zeros += pixel(x, y) == 0, b_pixels += pixel(x, y) == 9;
    // Two pixels of plane A in row 0, four painted pixels in row 5 and sixteen of plane B in row
    // 15 leave 256 - 22 = 234 transparent ones.
    EXPECT_EQ(zeros, 256 - 2 - 4 - 16);
    EXPECT_EQ(b_pixels, 2 + 16);
    EXPECT_EQ(gfx_cursor_hot_x, 3);
    EXPECT_EQ(gfx_cursor_hot_y, 4);
    EXPECT_EQ(gfx_get_colour_count(), 16); // colour_a not 0: nothing allocated
}

TEST_F(Cursor, OutlineColourIsAnAllocatedEntryOfTheModesColourZero) {
    gfx_set_cursor_form(&gfx_cursor_forms[GFX_CURSOR_ARROW]);
    // The mode starts with 16 colours, so the new entry has index 16, which the sprite must then
    // use.
    EXPECT_EQ(gfx_get_colour_count(), 17);
    // Starts from values other than zero, so a call that fills in nothing cannot pass for black.
    unsigned char rgb[3] = {9, 9, 9};
    gfx_get_colour(16, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    EXPECT_EQ(pixel(0, 0), 16); // arrow outline
    EXPECT_EQ(pixel(1, 1), 1);  // arrow body, white in mode 0
    EXPECT_EQ(pixel(15, 15), 0);
    EXPECT_EQ(gfx_cursor_hot_x, 1);
    EXPECT_EQ(gfx_cursor_hot_y, 1);
    gfx_set_cursor_form(&gfx_cursor_forms[GFX_CURSOR_TEXT]);
    // The second form reuses the entry of the first. An allocation for each change of form would
    // make this 18.
    EXPECT_EQ(gfx_get_colour_count(), 17);
    EXPECT_EQ(pixel(2, 0), 16);
    EXPECT_EQ(pixel(3, 0), 1);
}

TEST_F(Cursor, OutlineInTheLargerModesIsWhite) {
    test_screen_open(1);
    gfx_cursor_init(sprite);
    gfx_set_cursor_form(&gfx_cursor_forms[GFX_CURSOR_ARROW]);
    unsigned char rgb[3] = {0, 0, 0};
    // Looks the colour up through the index found in the sprite, so the test does not depend on
    // which entry was allocated.
    gfx_get_colour(pixel(0, 0), rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3 * 252);
    EXPECT_NE(pixel(0, 0), 0);
    EXPECT_EQ(pixel(1, 1), 1); // black in the larger modes
}

TEST_F(Cursor, PlaneBOfColourZeroIsTransparent) {
    CursorForm form = {0, 0, 5, 0, {}, {}};
    form.plane_a[0] = 0xC000;
    // Column 1 is set in both planes. Plane B still wins there and writes its 0, which cuts a hole
    // in plane A.
    form.plane_b[0] = 0x4000;
    gfx_set_cursor_form(&form);
    EXPECT_EQ(pixel(0, 0), 5);
    EXPECT_EQ(pixel(1, 0), 0);
}

TEST_F(Cursor, ChoosingAFormShowsThePointerAndRemembersTheKind) {
    EXPECT_EQ(gfx_mouse_cursor(GFX_CURSOR_BUSY, nullptr), 1);
    EXPECT_EQ(gfx_cursor_kind, GFX_CURSOR_BUSY);
    EXPECT_EQ(gfx_cursor_hot_x, 8);
    EXPECT_EQ(gfx_mouse_cursor(GFX_CURSOR_ARROW, nullptr), 1);
    EXPECT_EQ(gfx_cursor_kind, GFX_CURSOR_ARROW);
    EXPECT_EQ(gfx_pointer_shown, 1);
    EXPECT_EQ(gfx_cursor_hot_x, 1);

    CursorForm user = {2, 3, 4, 5, {}, {}};
    EXPECT_EQ(gfx_mouse_cursor(GFX_CURSOR_USER, &user), 1);
    // A user form brings its own hot spot but leaves the remembered kind at the last built-in
    // form.
    EXPECT_EQ(gfx_cursor_kind, GFX_CURSOR_ARROW);
    EXPECT_EQ(gfx_cursor_hot_y, 3);
    EXPECT_EQ(gfx_pointer_shown, 1);
}

TEST_F(Cursor, UnknownKindsChangeNothing) {
    gfx_mouse_cursor(GFX_CURSOR_TEXT, nullptr);
    // 8 is the first number past the eight built-in forms.
    for (int kind : {8, -1, 254, 258, 1000}) {
        // The form passed along is a valid one, so the refusal rests on the kind alone.
        EXPECT_EQ(gfx_mouse_cursor(kind, &gfx_cursor_forms[0]), 0) << kind;
        EXPECT_EQ(gfx_cursor_kind, GFX_CURSOR_TEXT);
        EXPECT_EQ(gfx_cursor_hot_x, 7);
        EXPECT_EQ(gfx_hide_count, 0);
    }
    EXPECT_EQ(gfx_mouse_cursor(GFX_CURSOR_USER, nullptr), 0);
    EXPECT_EQ(gfx_cursor_hot_x, 7);
}

TEST_F(Cursor, NestedHideHoldsThroughPollsUntilTheCountIsZero) {
    evt_poll();
    ASSERT_EQ(gfx_pointer_shown, 1);
    gfx_mouse_cursor(GFX_CURSOR_HIDE, nullptr);
    gfx_mouse_cursor(GFX_CURSOR_HIDE, nullptr);
    gfx_mouse_cursor(GFX_CURSOR_SHOW, nullptr);
    EXPECT_EQ(gfx_hide_count, 1);
    script_idle(5);
    for (int i = 0; i < 5; i++) {
        evt_poll();
        EXPECT_EQ(gfx_pointer_shown, 0);
    }
    gfx_mouse_cursor(GFX_CURSOR_SHOW, nullptr);
    EXPECT_EQ(gfx_hide_count, 0);
    EXPECT_EQ(gfx_pointer_shown, 0); // shown by the next poll, not here
    evt_poll();
    EXPECT_EQ(gfx_pointer_shown, 1);
    // One show too many must leave the count at 0. At -1 the next nested hide would only bring it
    // back to 0.
    gfx_mouse_cursor(GFX_CURSOR_SHOW, nullptr);
    EXPECT_EQ(gfx_hide_count, 0);
}

TEST_F(Cursor, PlainHideLastsUntilTheNextPoll) {
    evt_poll();
    gfx_hide_mouse();
    EXPECT_EQ(gfx_pointer_shown, 0);
    evt_poll();
    EXPECT_EQ(gfx_pointer_shown, 1);
}

TEST_F(Cursor, NestedShowOneLevelOrAll) {
    gfx_show_mouse();
    for (int i = 0; i < 3; i++)
        gfx_hide_mouse_nested();
    EXPECT_EQ(gfx_hide_count, 3);
    EXPECT_EQ(gfx_pointer_shown, 0);
    gfx_show_mouse_nested(gfx_handle, 1);
    EXPECT_EQ(gfx_hide_count, 2);
    EXPECT_EQ(gfx_pointer_shown, 0);
    gfx_hide_mouse_nested();
    // The argument 0 drops the remaining two levels at once and shows the pointer here, without
    // waiting for a poll as GFX_CURSOR_SHOW does.
    gfx_show_mouse_nested(gfx_handle, 0);
    EXPECT_EQ(gfx_hide_count, 0);
    EXPECT_EQ(gfx_pointer_shown, 1);
    gfx_hide_mouse();
    gfx_show_mouse_nested(gfx_handle, 0); // count already 0: nothing
    EXPECT_EQ(gfx_pointer_shown, 0);
    EXPECT_EQ(gfx_hide_count, 0);
}

TEST_F(Cursor, ChoosingAFormShowsThePointerEvenWhileHiddenNested) {
    gfx_mouse_cursor(GFX_CURSOR_HIDE, nullptr);
    gfx_mouse_cursor(GFX_CURSOR_TEXT, nullptr);
    EXPECT_EQ(gfx_pointer_shown, 1);
    EXPECT_EQ(gfx_hide_count, 1);
}

TEST_F(Cursor, RedirectedDrawingKeepsThePointerHidden) {
    gfx_show_mouse();
    gfx_screen_control(GFX_CTL_TO_BACKING, 0);
    EXPECT_EQ(gfx_pointer_shown, 0);
    // An explicit show, a choice of form and a poll are tried in turn while drawing is redirected.
    // Each of them shows the pointer in the tests above.
    gfx_show_mouse();
    gfx_mouse_cursor(GFX_CURSOR_BUSY, nullptr);
    evt_poll();
    EXPECT_EQ(gfx_pointer_shown, 0);
    gfx_screen_control(GFX_CTL_TO_SCREEN, 0);
    EXPECT_EQ(gfx_pointer_shown, 1);
}

TEST_F(Cursor, FormWithoutASpriteOnlyKeepsTheHotSpot) {
    gfx_cursor_init(nullptr);
    gfx_set_cursor_form(&gfx_cursor_forms[GFX_CURSOR_BUSY]);
    EXPECT_EQ(gfx_cursor_hot_x, 8);
    EXPECT_EQ(pixel(0, 0), getpixel(sprite, 0, 0));
    gfx_cursor_init(sprite);
}

} // namespace
