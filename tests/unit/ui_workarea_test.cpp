// The work area on a memory screen: the scaling rule, the swatch strip, the
// text line, the list of keys, the colour table's entries while a picture is
// shown and after, and the shown pixels against the image's own.
#include <gtest/gtest.h>

#include <allegro.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/colour.hpp"
#include "gfx/draw.hpp"
#include "gfx/font.hpp"
#include "gfx/workstation.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/workarea.hpp"
#include "ui/workarea_internal.hpp"

namespace {

// The size the colour table has whenever the work area holds nothing. The tests add a picture's
// entries to it and expect to be back at it after clearing. It also sets the limit for exact
// display: 256 - 17 leaves 239 entries for a picture, the number that returns in the full-table
// cases below.
constexpr int OUTLINE_ENTRY_COUNT = 17; // the toolkit's 16 colours and the pointer's outline

// A test picture: pixels and palette owned here, handed out as a WorkImage.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
    // The WorkImage gets raw pointers into the two vectors, so the Picture must outlive it and the
    // vectors must not be resized while it is in use. The number of colours is not stored
    // separately but follows from the palette's length, three bytes an entry.
    WorkImage image(const char *which = "after", const char *name = "S1.pcx") const {
        return {pixels.data(), width, height, palette.data(), static_cast<int>(palette.size() / 3),
                which,         name};
    }
    // Row by row without padding, and without a bounds check: callers keep x and y inside the
    // picture.
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// 6-bit components from a small set that keeps every colour more than the
// allocator's distance away from the toolkit's colours and from each other.
constexpr std::array<int, 8> FAR_LEVELS = {5, 9, 13, 19, 23, 27, 35, 39};

// Colour number i (0 to 255) of a palette of distinct colours far from the defaults.
std::array<uint8_t, 3> far_colour(int i) {
    // The digits of i in base 8 pick the levels. For i = 10 they are 2, 1 and 0, giving 13, 9 and
    // 5, stored as 52, 36 and 20. Blue takes every second level, 5, 13, 23 or 35, and from i = 256
    // on the colours repeat. The shift leaves the low two bits clear, so these colours pass
    // through the table's 6-bit form unchanged.
    return {static_cast<uint8_t>(FAR_LEVELS[i % 8] << 2),
            static_cast<uint8_t>(FAR_LEVELS[(i / 8) % 8] << 2),
            static_cast<uint8_t>(FAR_LEVELS[(i / 64) * 2 % 8] << 2)};
}

// A width x height picture whose neighbouring pixels differ, count colours.
Picture pattern(int width, int height, int count) {
    Picture p;
    p.width = width, p.height = height;
    p.pixels.resize(static_cast<size_t>(width) * height);
    // Stepping right adds 1, or 8 where x enters a new group of five, and stepping down adds 3, so
    // a sample taken one column or row off usually gives another entry. With 16 colours, (4, 1) is
    // 7, (5, 1) is 15 and (6, 1) wraps to 0. count must be from 1 to 256: zero would divide by
    // zero, and larger values would not fit a byte.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            p.pixels[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>((x + 3 * y + (x / 5) * 7) % count);
    for (int i = 0; i < count; i++) {
        // Appended in order, so entry i starts at byte 3 * i, which is how the tests look colours
        // up again.
        const auto c = far_colour(i);
        p.palette.insert(p.palette.end(), c.begin(), c.end());
    }
    return p;
}

// The 8-bit colour the screen shows at (x, y), through the colour table.
std::array<int, 3> shown(int x, int y) {
    unsigned char rgb[3];
    // Tests compare colours rather than entry numbers, since which entry a picture's colour lands
    // in depends on what the table already holds.
    gfx_get_colour(test_pixel(x, y), rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// What a stored colour looks like when read back from the table, which keeps the upper six bits of
// each component: 255 becomes 252, and 2 and 1 become 0. Expected colours must go through this
// before being compared with shown().
std::array<int, 3> as_stored(const uint8_t *rgb) {
    return {rgb[0] & 0xFC, rgb[1] & 0xFC, rgb[2] & 0xFC};
}

// Gives each test a new screen with the table at its base size and marked menu bar rows. The order
// in SetUp matters: the screen has to be open before the table is extended and the rows are
// painted.
class WorkArea : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        test_install_fonts();
        // The program's table at the main loop: the 16 colours and the pointer's outline.
        const unsigned char black[3] = {0, 0, 0};
        // Getting number 16 shows that just entries 0 to 15 were taken before. If it fails, the
        // test body does not run, as every later count would be off.
        ASSERT_EQ(gfx_set_colour(GFX_COLOUR_FIND, black), 16);
        // The menu bar's rows hold a colour the work area never draws.
        rectfill(test_screen(), 0, 0, 319, WORK_TOP - 1, 5);
    }
    // The work area remembers the entries it holds outside this fixture, so they are given back
    // before the next test opens its screen.
    void TearDown() override { work_clear(); }

    // Relies on the rows SetUp painted: a single pixel drawn over in another colour makes the
    // total fall short.
    void expect_menu_bar_untouched() {
        EXPECT_EQ(test_count(0, 0, 319, WORK_TOP - 1, 5), 320 * WORK_TOP);
    }
};

// ---------------------------------------------------------------------------
// The scaling rule
// ---------------------------------------------------------------------------

struct ScaleCase {
    // The picture's size and number of colours go in; the factor and the size on the screen are
    // what must come out.
    int width, height, count;
    int factor, shown_w, shown_h;
};

// GoogleTest finds this by the argument's type and uses it to describe a case; otherwise it would
// print the struct's raw bytes.
void PrintTo(const ScaleCase &c, std::ostream *os) {
    *os << c.width << "x" << c.height << " with " << c.count << " colours";
}

class Scaling : public ::testing::TestWithParam<ScaleCase> {};

// The number of colours matters to the scale because more colours need more rows of swatches,
// which leave less height for the image. Only the layout calculation is exercised, so no screen is
// opened.
TEST_P(Scaling, SmallestWholeFactorThatFitsAboveTheStripCentred) {
    const ScaleCase c = GetParam();
    const WorkLayout l = work_layout(c.width, c.height, c.count);
    EXPECT_EQ(l.factor, c.factor);
    EXPECT_EQ(l.image.w, c.shown_w);
    EXPECT_EQ(l.image.h, c.shown_h);
    // It fits: inside the screen's width, below the menu bar, above the strip.
    const int space_top = WORK_TOP + WORK_MARGIN;
    EXPECT_GE(l.image.x, WORK_LEFT);
    EXPECT_LE(l.image.x + l.image.w - 1, WORK_RIGHT);
    EXPECT_GE(l.image.y, space_top);
    EXPECT_LE(l.image.y + l.image.h - 1 + WORK_MARGIN, l.strip.y - 1);
    // The rows between the two margins. For 16 colours the strip starts at row 183, and 183 - 2 -
    // 13 gives 168.
    EXPECT_EQ(l.image_space_h, l.strip.y - WORK_MARGIN - space_top);
    // Centred: the blank on either side differs by one pixel at most.
    const int left = l.image.x - WORK_LEFT, right = WORK_RIGHT - (l.image.x + l.image.w - 1);
    const int above = l.image.y - space_top;
    const int below = space_top + l.image_space_h - (l.image.y + l.image.h);
    // An odd remainder cannot be halved: an image 161 wide leaves 159 columns of 320, so one side
    // gets 79 and the other 80.
    EXPECT_LE(std::abs(left - right), 1);
    EXPECT_LE(std::abs(above - below), 1);
    // The smallest: one factor less does not fit.
    if (l.factor > 1) {
        // Sizes are divided rounding up, so a partial last step still counts as a pixel. For
        // 640x480 with 256 colours, factor 3 gives 214 by 160, too high for 133 rows, which is why
        // 4 is right.
        const int f = l.factor - 1;
        const bool fits =
            (c.width + f - 1) / f <= WORK_WIDTH && (c.height + f - 1) / f <= l.image_space_h;
        EXPECT_FALSE(fits);
    }
}

// The last three cases sit on the edge: 320x133 just fits unscaled, and one more column or one
// more row forces factor 2. The two long ones check each direction alone: 4000 / 12 rounds up to
// 334, over 320, so 13 is needed, and 4000 / 23 rounds up to 174, over 168, so 24 is.
INSTANTIATE_TEST_SUITE_P(
    Images, Scaling,
    ::testing::Values(ScaleCase{640, 480, 256, 4, 160, 120}, // 133 rows above a full strip
                      ScaleCase{640, 480, 16, 3, 214, 160},  // one row of swatches leaves 168
                      ScaleCase{80, 60, 16, 1, 80, 60}, ScaleCase{1, 1, 2, 1, 1, 1},
                      ScaleCase{4000, 10, 256, 13, 308, 1}, ScaleCase{10, 4000, 2, 24, 1, 167},
                      ScaleCase{320, 133, 256, 1, 320, 133}, ScaleCase{321, 133, 256, 2, 161, 67},
                      ScaleCase{320, 134, 256, 2, 160, 67}));

TEST(WorkLayout, SmallImageSitsInTheMiddleOfItsSpace) {
    const WorkLayout l = work_layout(80, 60, 16);
    EXPECT_EQ(l.image.x, 120);
    // With 168 rows of space, 108 are left over and 54 go above the image.
    EXPECT_EQ(l.image.y, WORK_TOP + WORK_MARGIN + (l.image_space_h - 60) / 2);
}

// Bad input is brought into range instead of being refused: sides of 0 and -5 become 1, and 300
// colours are cut to 256, so the strip stays at 32 by 8 instead of growing to ten rows.
TEST(WorkLayout, SidesBelowOneCountAsOne) {
    const WorkLayout l = work_layout(0, -5, 300);
    EXPECT_EQ(l.factor, 1);
    EXPECT_EQ(l.image.w, 1);
    EXPECT_EQ(l.image.h, 1);
    EXPECT_EQ(l.columns * l.rows, 256);
}

// ---------------------------------------------------------------------------
// The swatch strip
// ---------------------------------------------------------------------------

struct StripCase {
    int count, columns, rows, swatch_w;
};

class Strip : public ::testing::TestWithParam<StripCase> {};

// Checks the strip's box against the text line below it, then each swatch against its place in the
// grid. With 33 entries in 32 columns, index 32 starts the second row at the strip's left edge.
TEST_P(Strip, OneSwatchPerEntryInOrderRowByRowCentred) {
    const StripCase c = GetParam();
    const WorkLayout l = work_layout(64, 48, c.count);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.swatch_w, c.swatch_w);
    EXPECT_EQ(l.strip.w, c.columns * c.swatch_w);
    EXPECT_EQ(l.strip.h, c.rows * WORK_SWATCH_HEIGHT);
    EXPECT_EQ(l.strip.x, (WORK_WIDTH - l.strip.w) / 2);
    EXPECT_EQ(l.strip.y + l.strip.h + WORK_MARGIN, WORK_TEXT_TOP);
    for (int i = 0; i < c.count; i++) {
        const CornerRect b = work_swatch_box(l, i);
        EXPECT_EQ(b.x1, l.strip.x + (i % c.columns) * c.swatch_w) << i;
        EXPECT_EQ(b.y1, l.strip.y + (i / c.columns) * WORK_SWATCH_HEIGHT) << i;
        // A box is one pixel narrower and lower than its cell; the spare column and row form the
        // gap to the next swatch.
        EXPECT_EQ(b.x2 - b.x1 + 1, c.swatch_w - 1) << i;
        EXPECT_EQ(b.y2 - b.y1 + 1, WORK_SWATCH_HEIGHT - 1) << i;
        EXPECT_LE(b.x2, WORK_RIGHT) << i;
    }
    // An index outside the grid gives a box whose right edge lies left of its left edge, that is,
    // an empty one. For 33 entries on 32 by 2 the first such index is 64.
    const CornerRect past = work_swatch_box(l, c.columns * c.rows);
    EXPECT_LT(past.x2, past.x1);
    EXPECT_LT(work_swatch_box(l, -1).x2, work_swatch_box(l, -1).x1);
}

// A row holds up to 32 swatches, which share the 320 columns but grow no wider than 20: 18 entries
// get 320 / 18 = 17 pixels each, while 2 entries stay at 20 and leave the rest blank.
INSTANTIATE_TEST_SUITE_P(Counts, Strip,
                         ::testing::Values(StripCase{2, 2, 1, 20}, StripCase{16, 16, 1, 20},
                                           StripCase{18, 18, 1, 17}, StripCase{33, 32, 2, 10},
                                           StripCase{256, 32, 8, 10}));

TEST_F(WorkArea, EachSwatchShowsItsEntryAndTheGapsStayBlank) {
    for (int count : {2, 16, 256}) {
        const Picture p = pattern(40, 30, count);
        work_show_image(p.image());
        const WorkLayout l = work_layout(40, 30, count);
        int painted = 0;
        for (int i = 0; i < count; i++) {
            const CornerRect b = work_swatch_box(l, i);
            // The entry is read from the swatch's own corner, and the count after it then proves
            // that the whole box has that one entry.
            const int entry = test_pixel(b.x1, b.y1);
            const int area = (b.x2 - b.x1 + 1) * (b.y2 - b.y1 + 1);
            EXPECT_EQ(test_count(b.x1, b.y1, b.x2, b.y2, entry), area) << count << " " << i;
            // The entry is the swatch's colour while the table had room, then
            // the one the allocator gives a full table.
            const uint8_t *colour = p.palette.data() + 3 * i;
            // The test colours are all distinct and far apart, so each takes a new entry until the
            // 239 free ones are gone. Only the 256-colour round gets to the other branch.
            if (i < 256 - OUTLINE_ENTRY_COUNT) {
                EXPECT_EQ(shown(b.x1, b.y1), as_stored(colour)) << count << " " << i;
            } else {
                // Asked while the picture still fills the table, so the allocator has to answer as
                // it did when the swatch was drawn.
                EXPECT_EQ(entry, gfx_allocate_exact(colour)) << i;
            }
            painted += area;
        }
        // Everything else in the strip's box is the gaps, in colour 0.
        const int x2 = l.strip.x + l.strip.w - 1, y2 = l.strip.y + l.strip.h - 1;
        // This also fails if a swatch was painted in entry 0, as its pixels would be counted on
        // top of the gaps.
        EXPECT_EQ(test_count(l.strip.x, l.strip.y, x2, y2, 0), l.strip.w * l.strip.h - painted)
            << count;
    }
}

// ---------------------------------------------------------------------------
// The text line
// ---------------------------------------------------------------------------

struct TextCase {
    // exact is how many of the count colours are shown as they are; when it is lower, the text
    // names both numbers. font is the value work_text must return.
    const char *which, *name;
    int count, exact;
    const char *text;
    int font;
};

class TextLine : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextLine, NamesThePictureAndItsColours) {
    const TextCase c = GetParam();
    char out[WORK_TEXT_SIZE];
    EXPECT_EQ(work_text(out, sizeof out, c.which, c.name, c.count, c.exact), c.font);
    EXPECT_STREQ(out, c.text);
    // The screen's 320 pixels hold 40 characters of the 8-pixel font or 53 of the 6-pixel one.
    EXPECT_LE(std::strlen(out) * (c.font == WORK_FONT_6X6 ? 6 : 8), 320u);
}

// The longer cases show the order of the fallbacks. A text over 40 characters moves to the small
// font, as the 49 of "shown with 239 of 256" do. If it is still over 53, the name loses its
// beginning behind three dots until the line is exactly 53 long, 318 pixels. The name with 16
// colours reaches 53 uncut.
INSTANTIATE_TEST_SUITE_P(
    Pictures, TextLine,
    ::testing::Values(
        TextCase{"after", "S1.pcx", 18, 18, "after: S1.pcx, 18 colours", WORK_FONT_8X8},
        TextCase{"before", "photo1.pcx", 256, 256, "before: photo1.pcx, 256 colours",
                 WORK_FONT_8X8},
        TextCase{"after", "S1.pcx", 1, 1, "after: S1.pcx, 1 colour", WORK_FONT_8X8},
        TextCase{"before", "photo1.pcx", 256, 239,
                 "before: photo1.pcx, shown with 239 of 256 colours", WORK_FONT_6X6},
        TextCase{"view", "a_rather_long_name_of_a_picture.pcx", 16, 16,
                 "view: a_rather_long_name_of_a_picture.pcx, 16 colours", WORK_FONT_6X6},
        TextCase{"view", "a_much_longer_name_of_a_picture_file_here.pcx", 256, 200,
                 "view: ...file_here.pcx, shown with 200 of 256 colours", WORK_FONT_6X6}));

// An animated GIF's first frame: its name says which of how many, and a
// name too long loses its start, never the frame.
TEST(TextLine, AnAnimatedGifsFirstFrameSaysWhichOfHowMany) {
    const struct {
        const char *name;
        int frames, count;
        const char *text;
    } cases[] = {
        {"anim.gif", 3, 11, "view: anim.gif, frame 1 of 3, 11 colours"},
        {"still.gif", 1, 4, "view: still.gif, 4 colours"},
        {"none.gif", 0, 4, "view: none.gif, 4 colours"},
        {"a_rather_long_name_of_an_animation.gif", 40, 256,
         "view: ...an_animation.gif, frame 1 of 40, 256 colours"},
    };
    for (const auto &c : cases) {
        char named[320], out[WORK_TEXT_SIZE];
        // The frame note becomes part of the name before work_text sees it, so the shortening has
        // to spare it. With one frame or none no note is added.
        work_frame_name(named, sizeof named, c.name, c.frames);
        // Passing the count twice means that every colour is exact, which keeps the "shown with"
        // wording out.
        work_text(out, sizeof out, "view", named, c.count, c.count);
        EXPECT_STREQ(out, c.text) << c.name;
    }
}

TEST_F(WorkArea, TextLineIsCentredUnderTheStripInItsFont) {
    const Picture p = pattern(20, 20, 16);
    work_show_image(p.image("after", "S1.pcx"));
    // Taken before the screen is opened again for the reference drawing, which replaces what is on
    // it.
    const std::vector<int> with_picture = test_snapshot();
    // The same text drawn alone where the line belongs.
    test_screen_open(0);
    gfx_select_font(0, WORK_FONT_8X8);
    const char *text = "after: S1.pcx, 16 colours";
    // 25 characters of 8 pixels are 200 wide, so the line starts at column 60.
    gfx_draw_label((320 - static_cast<int>(std::strlen(text)) * 8) / 2, WORK_TEXT_TOP, 0, 0, 0,
                   text);
    const std::vector<int> alone = test_snapshot();
    for (int y = WORK_TEXT_TOP; y <= WORK_BOTTOM; y++)
        for (int x = 0; x < 320; x++)
            EXPECT_EQ(with_picture[y * 320 + x], alone[y * 320 + x]) << x << "," << y;
}

// ---------------------------------------------------------------------------
// The keys
// ---------------------------------------------------------------------------

TEST_F(WorkArea, KeysAreListedInTheEightByEightFontAndNothingElse) {
    work_show_keys();
    const std::vector<int> keys = test_snapshot();
    EXPECT_EQ(gfx_get_colour_count(), OUTLINE_ENTRY_COUNT);
    expect_menu_bar_untouched();
    // The same lines drawn by hand on a blank work area.
    rectfill(test_screen(), 0, WORK_TOP, 319, WORK_BOTTOM, 0);
    gfx_select_font(0, WORK_FONT_8X8);
    gfx_draw_label(8, WORK_TOP + 8, 0, 0, 0, "s Squeeze  b Blend  f Force  a Augment");
    gfx_draw_label(8, WORK_TOP + 18, 0, 0, 0, "v View  h About  q Quit");
    EXPECT_EQ(keys, test_snapshot());
    // Guards against both snapshots being blank, which would make the comparison above pass
    // without any text.
    EXPECT_GT(test_count(8, WORK_TOP + 8, 319, WORK_TOP + 15, 1), 0);
}

// ---------------------------------------------------------------------------
// The colour table
// ---------------------------------------------------------------------------

TEST_F(WorkArea, ColoursTakenWhileShownAndGivenBackOnClearing) {
    const Picture p16 = pattern(50, 40, 16);
    // The return value is the number of the picture's colours shown exactly, not the number of
    // entries taken.
    EXPECT_EQ(work_show_image(p16.image()), 16);
    EXPECT_EQ(gfx_get_colour_count(), OUTLINE_ENTRY_COUNT + 16);
    EXPECT_TRUE(work_holds_colours());
    // Another picture gives the first one's entries back before taking its own.
    const Picture p5 = pattern(50, 40, 5);
    EXPECT_EQ(work_show_image(p5.image()), 5);
    EXPECT_EQ(gfx_get_colour_count(), OUTLINE_ENTRY_COUNT + 5);
    work_clear();
    EXPECT_EQ(gfx_get_colour_count(), OUTLINE_ENTRY_COUNT);
    EXPECT_FALSE(work_holds_colours());
    work_show_image(p16.image());
    // Listing the keys must release the picture's entries by itself, with no work_clear in
    // between.
    work_show_keys();
    EXPECT_EQ(gfx_get_colour_count(), OUTLINE_ENTRY_COUNT);
    // Entries 0 to 16 kept their colours throughout.
    for (int i = 2; i < 16; i++) {
        unsigned char rgb[3];
        gfx_get_colour(i, rgb);
        // The default triplets have full 8-bit components while the table reads back six bits,
        // hence the mask.
        EXPECT_EQ(rgb[0], gfx_default_triplet(i)[0] & 0xFC) << i;
    }
}

TEST_F(WorkArea, ColoursThatMatchAnEntryShareIt) {
    // Entries 1 and 2 are overwritten with two reds that are both (252, 0, 0) once the low bits
    // are dropped. They share an entry the table already has, so only colours 0 and 3 add to it,
    // yet all four count as exact.
    Picture p = pattern(8, 8, 4);
    const uint8_t red[3] = {255, 0, 0}, again[3] = {252, 2, 1};
    std::memcpy(p.palette.data() + 3, red, 3);
    std::memcpy(p.palette.data() + 6, again, 3);
    EXPECT_EQ(work_show_image(p.image()), 4);
    EXPECT_EQ(gfx_get_colour_count(), OUTLINE_ENTRY_COUNT + 2);
}

// count colours one VGA step apart: 6-bit red levels 1, 2, 3 ... with green
// and blue following, each stored with low bits the table drops.
Picture steps(int count) {
    Picture p = pattern(64, 64, count);
    for (int i = 0; i < count; i++) {
        // Red runs from 1 to 62 and then starts again with green one higher, so no two colours
        // coincide after the low bits are dropped. Colour 63 has red level 2 and green level 8:
        // bytes 11, 32 and 135, read back as 8, 32 and 132.
        const int level = 1 + i % 62;
        p.palette[3 * i] = static_cast<uint8_t>(level << 2 | (i & 3));
        p.palette[3 * i + 1] = static_cast<uint8_t>((7 + i / 62) << 2);
        p.palette[3 * i + 2] = static_cast<uint8_t>(33 << 2 | 3);
    }
    return p;
}

// WorkArea is already a test class, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class NearColours : public WorkArea, public ::testing::WithParamInterface<int> {};

TEST_P(NearColours, EachGetsAnEntryOfItsOwnAndEveryPixelIsExact) {
    const int count = GetParam();
    const Picture p = steps(count);
    EXPECT_EQ(work_show_image(p.image("view", "steps.pcx")), count);
    EXPECT_EQ(gfx_get_colour_count(), OUTLINE_ENTRY_COUNT + count);
    const WorkLayout l = work_layout(64, 64, count);
    // Mismatches are added up and checked once, so that a fault gives one message instead of
    // thousands.
    int wrong = 0;
    for (int y = 0; y < l.image.h; y++)
        for (int x = 0; x < l.image.w; x++)
            wrong += shown(l.image.x + x, l.image.y + y) !=
                     as_stored(p.palette.data() + 3 * p.at(x * l.factor, y * l.factor));
    EXPECT_EQ(wrong, 0);
    for (int i = 0; i < count; i++) {
        const CornerRect b = work_swatch_box(l, i);
        EXPECT_EQ(shown(b.x1, b.y1), as_stored(p.palette.data() + 3 * i)) << i;
    }
}

// 239 is the largest count that can still be exact, filling the table to its 256th entry.
INSTANTIATE_TEST_SUITE_P(Counts, NearColours, ::testing::Values(40, 200, 239));

// The 17 colours left over have very close neighbours in the table, but a close match must not
// raise the returned number.
TEST_F(WorkArea, NearColoursPastAFullTableAreNotCountedAsExact) {
    const Picture p = steps(256);
    EXPECT_EQ(work_show_image(p.image("view", "steps.pcx")), 256 - OUTLINE_ENTRY_COUNT);
    EXPECT_EQ(gfx_get_colour_count(), 256);
}

TEST_F(WorkArea, FullTableShowsTheRestApproximatelyAndSaysSo) {
    const Picture p = pattern(64, 64, 256);
    EXPECT_EQ(work_show_image(p.image("before", "photo1.pcx")), 256 - OUTLINE_ENTRY_COUNT);
    EXPECT_EQ(gfx_get_colour_count(), 256);
    // Every pixel shows its own colour, or the nearest entry once the table was full.
    const WorkLayout l = work_layout(64, 64, 256);
    for (int y = 0; y < l.image.h; y++)
        for (int x = 0; x < l.image.w; x++) {
            // A 64x64 picture fits the 133 rows above a full strip at factor 1, so screen and
            // image coordinates differ only by the origin.
            const uint8_t v = p.at(x, y);
            // Colours from 239 on came after the table was full and have only an approximation, so
            // no exact colour can be expected of them.
            if (v >= 256 - OUTLINE_ENTRY_COUNT) continue;
            ASSERT_EQ(shown(l.image.x + x, l.image.y + y), as_stored(p.palette.data() + 3 * v));
        }
    // The 6x6 font's line says how many are shown exactly.
    char text[WORK_TEXT_SIZE];
    EXPECT_EQ(work_text(text, sizeof text, "before", "photo1.pcx", 256, 239), WORK_FONT_6X6);
    EXPECT_GT(test_count(0, WORK_TEXT_TOP, 319, WORK_TEXT_TOP + 5, 1), 0);
    // The text is drawn in entry 1. The small font covers six rows, so any such pixel further down
    // would mean that the 8x8 font was used.
    EXPECT_EQ(test_count(0, WORK_TEXT_TOP + 6, 319, WORK_BOTTOM, 1), 0);
    work_clear();
    EXPECT_EQ(gfx_get_colour_count(), OUTLINE_ENTRY_COUNT);
}

// ---------------------------------------------------------------------------
// The pixels
// ---------------------------------------------------------------------------

struct PixelCase {
    int width, height;
};

void PrintTo(const PixelCase &c, std::ostream *os) {
    *os << c.width << "x" << c.height;
}

class Pixels : public WorkArea, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(Pixels, SixteenColourPreviewShowsEveryFactorthPixelOfTheImage) {
    const PixelCase c = GetParam();
    const Picture p = pattern(c.width, c.height, 16);
    work_show_image(p.image());
    const WorkLayout l = work_layout(c.width, c.height, 16);
    for (int y = 0; y < l.image.h; y++)
        for (int x = 0; x < l.image.w; x++) {
            // The size is rounded up, so the last sample still lies inside the image: 333 columns
            // at factor 2 show 167, and 166 * 2 is column 332.
            const uint8_t v = p.at(x * l.factor, y * l.factor);
            ASSERT_EQ(shown(l.image.x + x, l.image.y + y), as_stored(p.palette.data() + 3 * v))
                << x << "," << y;
        }
    // Nothing but the image, the strip and the text line is drawn.
    const Rect &r = l.image;
    int drawn = 0;
    for (int y = WORK_TOP; y < l.strip.y; y++)
        for (int x = 0; x < 320; x++) {
            // Outside the image's rectangle each pixel down to the strip must still be entry 0,
            // which also catches an image drawn too large or in the wrong place.
            const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            if (!inside && test_pixel(x, y) != 0) drawn++;
        }
    EXPECT_EQ(drawn, 0);
    expect_menu_bar_untouched();
}

INSTANTIATE_TEST_SUITE_P(Sizes, Pixels,
                         ::testing::Values(PixelCase{64, 48}, PixelCase{640, 480}, PixelCase{1, 1},
                                           PixelCase{4000, 10}, PixelCase{333, 7}));

TEST_F(WorkArea, IndicesPastThePaletteShowColourZero) {
    Picture p = pattern(10, 10, 4);
    // The palette has four entries, so index 200 has no colour. The pixel beside it has the valid
    // index 1 and shows that only the bad one is blanked.
    p.pixels[0] = 200;
    work_show_image(p.image());
    const WorkLayout l = work_layout(10, 10, 4);
    EXPECT_EQ(test_pixel(l.image.x, l.image.y), 0);
    EXPECT_NE(test_pixel(l.image.x + 1, l.image.y), 0);
}

TEST_F(WorkArea, ImageWithoutPixelsOnlyClears) {
    const Picture p = pattern(10, 10, 4);
    // A picture is shown first so that there are pixels to wipe and entries to give back. The -1
    // then tells "nothing shown" apart from a count of colours.
    work_show_image(p.image());
    WorkImage empty = p.image();
    empty.pixels = nullptr;
    EXPECT_EQ(work_show_image(empty), -1);
    EXPECT_EQ(test_count(0, WORK_TOP, 319, WORK_BOTTOM, 0), 320 * (WORK_BOTTOM - WORK_TOP + 1));
    EXPECT_EQ(gfx_get_colour_count(), OUTLINE_ENTRY_COUNT);
}

TEST_F(WorkArea, DrawingLeavesTheAttributesAsTheyWere) {
    // The drawing attributes are shared by all drawing code, so the work area has to put back
    // whatever it changes. They are set to unusual values here, and the clip covers only part of
    // the screen, so that a reset to defaults would be noticed.
    gfx_set_text_colour(0, 7);
    gfx_set_fill_colour(0, 9);
    gfx_set_text_effects(0, GFX_TEXT_BOLD);
    gfx_select_font(0, 1);
    const CornerRect clip = {10, 20, 200, 150};
    gfx_set_clip(0, 1, &clip);
    const Picture p = pattern(30, 30, 16);
    work_show_image(p.image());
    work_show_keys();
    EXPECT_EQ(gfx_text_colour, 7);
    EXPECT_EQ(gfx_fill_colour, 9);
    EXPECT_EQ(gfx_text_effects, GFX_TEXT_BOLD);
    EXPECT_EQ(gfx_font_index, 1);
    EXPECT_EQ(gfx_clip.x1, 10);
    EXPECT_EQ(gfx_clip.y2, 150);
    expect_menu_bar_untouched();
}

} // namespace
