// The object renderer, checked as pixels on a memory screen.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstring>
#include <string>

#include "data/system_resource.hpp"
#include "gfx/draw.hpp"
#include "gfx/font.hpp"
#include "gfx/workstation.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/dialog.hpp"
#include "ui/render.hpp"
#include "ui/resource.hpp"

namespace {

// Makes an unlinked object from plain ints and narrows them to the stored field sizes. In colours
// the high four bits are the frame colour and the low four the text colour, so 0x21 gives a frame
// in 2 and text in 1.
TreeObject object(uint8_t type, int x, int y, int w, int h, int flags = 0, int colours = 0x11,
                  int frame = 0, int fill = 0) {
    TreeObject o = {};
    // The links must be -1 for "none". The zeros left by the initialiser would name object 0,
    // which is a real object.
    o.next = -1, o.head = -1, o.tail = -1;
    o.type = type, o.flags = static_cast<uint8_t>(flags), o.colours = static_cast<uint8_t>(colours);
    o.frame = static_cast<int8_t>(frame), o.fill = static_cast<uint8_t>(fill);
    o.x = static_cast<int16_t>(x), o.y = static_cast<int16_t>(y);
    o.w = static_cast<int16_t>(w), o.h = static_cast<int16_t>(h);
    return o;
}

TreeObject string_object(const char *text, int x, int y, int w, int h, int flags = 0,
                         int colours = 0x11, int fill = 0) {
    TreeObject o = object(OBJ_TYPE_STRING, x, y, w, h, flags, colours, 0, fill);
    // The object keeps the pointer and not a copy, so the text has to outlive the draw. The cast
    // is there because the field is a pointer to non-const char.
    o.spec.string = const_cast<char *>(text);
    return o;
}

// Whether the w by h pixels at (x1, y1) equal those at (x2, y2).
bool same_pixels(int x1, int y1, int x2, int y2, int w, int h) {
    for (int dy = 0; dy < h; dy++)
        for (int dx = 0; dx < w; dx++)
            if (test_pixel(x1 + dx, y1 + dy) != test_pixel(x2 + dx, y2 + dy)) return false;
    return true;
}

// Counts the pixels of colour c on the one-pixel ring (x1, y1) to (x2, y2).
int ring_count(int x1, int y1, int x2, int y2, int c) {
    // The two rows include the corners, and the two columns leave them out, so no pixel is counted
    // twice.
    return test_count(x1, y1, x2, y1, c) + test_count(x1, y2, x2, y2, c) +
           test_count(x1, y1 + 1, x1, y2 - 1, c) + test_count(x2, y1 + 1, x2, y2 - 1, c);
}
int ring_length(int x1, int y1, int x2, int y2) {
    // The number of pixels that ring_count visits, so equality of the two means an unbroken ring.
    // For (9, 9) to (30, 20) it is 2 * 22 + 2 * 10 = 64.
    return 2 * (x2 - x1 + 1) + 2 * (y2 - y1 - 1);
}

// The drawing attributes and the cursor position are globals, so a test sets those it depends on
// before it draws. The fonts are installed for each test because the texts are compared as glyph
// pixels.
class Render : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        test_install_fonts();
    }
    // Draws a one-object tree.
    void draw(TreeObject o) {
        // The object is a copy, so this does not reach the caller's. An object taken out of a tree
        // still names its sibling there, and that number means nothing in a tree of one. The four
        // zeros in the call below leave the object's own position and size as they are.
        o.next = -1;
        tree_draw(&o, 0, 1, 0, 0, 0, 0);
    }
    // Draws a string in colour 1 on 0, in a box from x to right - 1, as the
    // reference for a text display.
    void reference(const char *text, int x, int y, int right = 320) {
        // Without frame and flags the text starts at the box's left edge, so a display that is
        // centred or scrolled can be compared with it after shifting. The height of 8 is one row
        // of the font.
        draw(string_object(text, x, y, right - x, 8, 0, 0x01));
    }
};

// ---------------------------------------------------------------------------
// Boxes and frames
// ---------------------------------------------------------------------------

TEST_F(Render, FramedOutsideBoxFillsAndFramesTheRingAroundIt) {
    // The box covers (10, 10) to (29, 19), so its frame in colour 3 lies on (9, 9) to (30, 20) and
    // leaves the 20 by 10 interior to fill colour 2. The ring one pixel further out must still be
    // 0, which shows that the frame is one pixel thick.
    draw(object(OBJ_TYPE_BOX, 10, 10, 20, 10, OBJ_FLAG_FRAMED, 0x30, OBJ_FRAME_OUTSIDE, 2));
    EXPECT_EQ(ring_count(9, 9, 30, 20, 3), ring_length(9, 9, 30, 20));
    EXPECT_EQ(test_count(10, 10, 29, 19, 2), 20 * 10);
    EXPECT_EQ(ring_count(8, 8, 31, 21, 0), ring_length(8, 8, 31, 21));
}

TEST_F(Render, FramedInsideBoxFramesItsOwnEdgePixels) {
    draw(object(OBJ_TYPE_BOX, 10, 10, 20, 10, OBJ_FLAG_FRAMED, 0x30, OBJ_FRAME_INSIDE, 2));
    EXPECT_EQ(ring_count(10, 10, 29, 19, 3), ring_length(10, 10, 29, 19));
    // The frame takes one pixel from each side of the 20 by 10 box, which leaves 18 by 8 for the
    // fill.
    EXPECT_EQ(test_count(11, 11, 28, 18, 2), 18 * 8);
    EXPECT_EQ(ring_count(9, 9, 30, 20, 0), ring_length(9, 9, 30, 20));
}

TEST_F(Render, DefaultObjectGetsBothRings) {
    // The default flag adds a second ring just outside the inner frame. The two touch, which makes
    // the border two pixels thick, and the interior stays 18 by 8.
    draw(object(OBJ_TYPE_BOX, 10, 10, 20, 10, OBJ_FLAG_FRAMED | OBJ_FLAG_DEFAULT, 0x30,
                OBJ_FRAME_INSIDE, 2));
    EXPECT_EQ(ring_count(10, 10, 29, 19, 3), ring_length(10, 10, 29, 19));
    EXPECT_EQ(ring_count(9, 9, 30, 20, 3), ring_length(9, 9, 30, 20));
    EXPECT_EQ(test_count(11, 11, 28, 18, 2), 18 * 8);
    EXPECT_EQ(ring_count(8, 8, 31, 21, 0), ring_length(8, 8, 31, 21));
}

TEST_F(Render, ClearBoxPaintsNoInteriorButItsChildren) {
    TreeObject t[2] = {
        object(OBJ_TYPE_CLEAR_BOX, 10, 10, 40, 20, OBJ_FLAG_FRAMED, 0x10, OBJ_FRAME_INSIDE, 2),
        object(OBJ_TYPE_BOX, 5, 5, 10, 5, OBJ_FLAG_LAST, 0x00, 0, 3)};
    // The last child's next names its parent, and not -1; that is how a walk over the children
    // finds its way back up.
    t[0].head = t[0].tail = 1, t[1].next = 0;
    clear_to_color(test_screen(), 7);
    tree_draw(t, 0, 2, 0, 0, 0, 0);
    // This pixel is inside the clear box but outside the child, so the background 7 has to show
    // through even though the box has fill colour 2.
    EXPECT_EQ(test_pixel(30, 25), 7);
    // A child's position counts from its parent's corner: 10 + 5 = 15 both ways, and 10 by 5
    // pixels make 50.
    EXPECT_EQ(test_count(15, 15, 24, 19, 3), 50);
    EXPECT_EQ(ring_count(10, 10, 49, 29, 1), ring_length(10, 10, 49, 29));
}

TEST_F(Render, DepthLimitsTheLevelsAndHiddenHidesTheSubtree) {
    TreeObject t[3] = {object(OBJ_TYPE_BOX, 0, 0, 100, 100, 0, 0, 0, 2),
                       object(OBJ_TYPE_BOX, 10, 10, 50, 50, 0, 0, 0, 3),
                       object(OBJ_TYPE_BOX, 5, 5, 10, 10, OBJ_FLAG_LAST, 0, 0, 4)};
    // Three levels, each object the sole child of the one above. The innermost starts at 0 + 10 +
    // 5 = 15 and ends at 24, so both probes, (16, 16) and (20, 20), lie inside all three boxes and
    // show the deepest one drawn.
    t[0].head = t[0].tail = 1, t[1].next = 0, t[1].head = t[1].tail = 2, t[2].next = 1;
    tree_draw(t, 0, 1, 0, 0, 0, 0);
    EXPECT_EQ(test_pixel(20, 20), 2);
    tree_draw(t, 0, 2, 0, 0, 0, 0);
    EXPECT_EQ(test_pixel(20, 20), 3);
    EXPECT_EQ(test_pixel(16, 16), 3);
    tree_draw(t, 0, 3, 0, 0, 0, 0);
    EXPECT_EQ(test_pixel(16, 16), 4);
    clear_to_color(test_screen(), 0);
    // A depth of 0 draws nothing, not even the start object; a depth of 1 is the start object
    // alone.
    tree_draw(t, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(test_count(0, 0, 99, 99, 0), 100 * 100);
    // Depth 8 would reach the grandchild, so colour 2 at both probes shows that hiding the middle
    // object also hides what is below it.
    t[1].flags |= OBJ_FLAG_HIDDEN;
    tree_draw(t, 0, 8, 0, 0, 0, 0);
    EXPECT_EQ(test_pixel(16, 16), 2);
    EXPECT_EQ(test_pixel(20, 20), 2);
}

TEST_F(Render, NonZeroPlacementReplacesTheRootsBoxNotTheStartObjects) {
    TreeObject t[2] = {object(OBJ_TYPE_BOX, 2, 30, 40, 40, 0, 0, 0, 2),
                       object(OBJ_TYPE_BOX, 4, 4, 8, 8, OBJ_FLAG_LAST, 0, 0, 3)};
    t[0].head = t[0].tail = 1, t[1].next = 0;
    // The last four arguments are x, y, width and height for the root, and 0 keeps the stored
    // value. Here x becomes 100 and the height 60, while y stays 30. The values are written into
    // the root and remain there after the draw.
    tree_draw(t, 1, 1, 100, 0, 0, 60);
    EXPECT_EQ(t[0].x, 100);
    EXPECT_EQ(t[0].y, 30);
    EXPECT_EQ(t[0].h, 60);
    EXPECT_EQ(t[1].x, 4);
    // Drawing starts at the child, whose corner is 100 + 4 and 30 + 4. The pixel left of it stays
    // 0 because the root supplies the origin but is not itself drawn.
    EXPECT_EQ(test_count(104, 34, 111, 41, 3), 64);
    EXPECT_EQ(test_pixel(103, 34), 0);
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

TEST_F(Render, SelectedStringDrawsInColourZeroOnOne) {
    char text[] = "Select";
    // Six glyphs of 8 pixels reach from 20 to 67, which leaves 32 columns up to the box's edge at
    // 99.
    draw(string_object(text, 20, 20, 80, 8, OBJ_FLAG_SELECTED, 0x01, 0));
    EXPECT_GT(test_count(20, 20, 67, 27, 0), 0);      // the glyphs
    EXPECT_EQ(test_count(68, 20, 99, 27, 1), 32 * 8); // the filled rest of the box
    // The two counts add up to the whole box, so no third colour appears, although the frame
    // colour in these objects is 0 as well.
    EXPECT_EQ(test_count(20, 20, 99, 27, 0) + test_count(20, 20, 99, 27, 1), 80 * 8);
    // Unselected, the same string draws its glyphs in colour 1 exactly where
    // the selected one drew them in 0.
    draw(string_object(text, 20, 40, 80, 8, 0, 0x01, 0));
    // With just the colours 0 and 1 in use, exclusive or with 1 swaps them, so the two drawings
    // have to be exact negatives.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 80; x++)
            ASSERT_EQ(test_pixel(20 + x, 20 + y), test_pixel(20 + x, 40 + y) ^ 1) << x << "," << y;
}

TEST_F(Render, StringIsCutAtItsBoxWhileTheParentsFrameIsNot) {
    char text[] = "WWWWWWWWWWWWWWWW";
    TreeObject t[2] = {
        object(OBJ_TYPE_BOX, 10, 10, 100, 30, OBJ_FLAG_FRAMED, 0x20, OBJ_FRAME_INSIDE, 0),
        string_object(text, 10, 10, 24, 8, OBJ_FLAG_LAST, 0x01, 0)};
    t[0].head = t[0].tail = 1, t[1].next = 0;
    tree_draw(t, 0, 2, 0, 0, 0, 0);
    EXPECT_GT(test_count(20, 20, 43, 27, 1), 0);
    EXPECT_EQ(test_count(44, 10, 108, 39, 1), 0); // nothing right of the string's box
    // The clipping set for the string must not cut the parent's frame, whose right edge at 109
    // lies far outside the string's box.
    EXPECT_EQ(ring_count(10, 10, 109, 39, 2), ring_length(10, 10, 109, 39));
}

TEST_F(Render, CharBoxIsCentredEvenWhenNotFramed) {
    TreeObject chars = object(OBJ_TYPE_CHAR_BOX, 40, 40, 24, 16, 0, 0x01);
    // This type holds the character code itself in spec, not a pointer. The glyph is centred: 40 +
    // (24 - 8) / 2 = 48 across and 40 + (16 - 8) / 2 = 44 down, where the reference copy is
    // compared.
    chars.spec.value = 4; // the left arrow
    draw(chars);
    char arrow[] = "\x04";
    draw(string_object(arrow, 48, 100, 16, 8, 0, 0x01));
    EXPECT_TRUE(same_pixels(48, 44, 48, 100, 8, 8));
    EXPECT_GT(test_count(48, 44, 55, 51, 1), 0);
}

TEST_F(Render, CheckedTitleGetsTheCheckMarkOverItsFirstCell) {
    // Character 8 is the check mark. The space after \x08 also ends the hexadecimal escape, which
    // would otherwise swallow any following hexadecimal digits. Both strings have eight
    // characters, so the mark has to replace the first cell and not push the text along.
    char text[] = "  Blend ", marked[] = "\x08 Blend ";
    TreeObject title = string_object(text, 0, 0, 80, 8, OBJ_FLAG_CHECKED, 0x01);
    title.type = OBJ_TYPE_TITLE;
    draw(title);
    draw(string_object(marked, 0, 20, 80, 8, 0, 0x01));
    EXPECT_TRUE(same_pixels(0, 0, 0, 20, 80, 8));
    EXPECT_GT(test_count(0, 0, 7, 7, 1), 0);
}

TEST_F(Render, DisabledTextIsLightened) {
    char text[] = "MMMM";
    draw(string_object(text, 0, 0, 32, 8, 0, 0x01));
    draw(string_object(text, 0, 20, 32, 8, OBJ_FLAG_DISABLED, 0x01));
    // Lightening drops some of the glyph pixels, so the test asks for fewer than in the normal
    // text but more than none, without fixing the pattern.
    const int full = test_count(0, 0, 31, 7, 1), light = test_count(0, 20, 31, 27, 1);
    EXPECT_GT(light, 0);
    EXPECT_LT(light, full);
    // The lightening must not remain switched on for whatever is drawn next.
    EXPECT_EQ(gfx_text_effects, 0);
}

TEST_F(Render, FormattedTextFillsTheTemplateWithoutChangingTheText) {
    char text[] = "0309", templ[] = "Date: __/__/__";
    // The members are the text, the template, the valid characters and the length. Each underscore
    // of the template is a place that takes one character of the text, so "0309" fills four
    // places, and the last two keep their underscores.
    TextSpec spec = {text, templ, TEXT_VALID_ANY, 0};
    TreeObject o = object(OBJ_TYPE_FORMATTED_TEXT, 0, 0, 200, 8, 0, 0x01);
    o.spec.text = &spec;
    draw(o);
    reference("Date: 03/09/__", 0, 20);
    EXPECT_TRUE(same_pixels(0, 0, 0, 20, 200, 8));
    // The merged line has to be built in a buffer of its own; writing it into either of these
    // would corrupt the caller's strings.
    EXPECT_STREQ(text, "0309");
    EXPECT_STREQ(templ, "Date: __/__/__");
}

// ---------------------------------------------------------------------------
// Edit fields and the text cursor
// ---------------------------------------------------------------------------

TEST_F(Render, EditFieldShowsLabelTextAndFreePlacesWithTheCursorAfterTheText) {
    char text[] = "12", templ[] = "Input: ___";
    TextSpec spec = {text, templ, 'x', 0};
    TreeObject field = object(OBJ_TYPE_EDIT_TEXT, 16, 32, 80, 8, OBJ_FLAG_SELECTED, 0x01);
    field.spec.text = &spec;
    // The cursor is drawn in the current line colour. Colour 3 occurs neither in the text nor in
    // its background, so its pixels can be counted.
    gfx_set_line_colour(gfx_handle, 3);
    dlg_cursor_pos = 2;
    draw(field);
    // Two characters after the seven of "Input: " put the cursor at column 9, which is 9 * 8 = 72
    // pixels into the field. The array holds x1, y1, x2, y2 of a vertical line, 8 pixels tall.
    EXPECT_EQ(dlg_cursor_line[0], 16 + 72);
    EXPECT_EQ(dlg_cursor_line[2], 16 + 72);
    EXPECT_EQ(dlg_cursor_line[1], 32);
    EXPECT_EQ(dlg_cursor_line[3], 39);
    EXPECT_EQ(test_count(88, 32, 88, 39, 3), 8);
    reference("Input: 12_", 16, 100, 96);
    // Equal except for the cursor column.
    EXPECT_TRUE(same_pixels(16, 32, 16, 100, 72, 8));
    EXPECT_TRUE(same_pixels(89, 32, 89, 100, 7, 8));
    EXPECT_STREQ(text, "12");
}

TEST_F(Render, FramedEditFieldIsCentredOnePixelLower) {
    char text[] = "7", templ[] = "N: __";
    TextSpec spec = {text, templ, 'x', 0};
    TreeObject field =
        object(OBJ_TYPE_EDIT_TEXT, 20, 20, 80, 20, OBJ_FLAG_FRAMED, 0x21, OBJ_FRAME_INSIDE);
    field.spec.text = &spec;
    // The field is not selected, so no cursor gets in the way and whole cells can be compared.
    draw(field);
    reference("N: 7_", 40, 100);
    // (80 - 5 * 8) >> 1 = 20 across, 1 + ((20 - 8) >> 1) = 7 down.
    EXPECT_TRUE(same_pixels(40, 27, 40, 100, 40, 8));
    EXPECT_EQ(ring_count(20, 20, 99, 39, 2), ring_length(20, 20, 99, 39));
}

TEST_F(Render, ScrollingFieldShowsTheEndOfALongTextWithTheCursorInside) {
    ASSERT_EQ(res_install(res_system_block()), 1);
    ObjectTree filesel = nullptr;
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_FILESEL, &filesel), 1);
    std::string long_text;
    for (int i = 0; i < 50; i++)
        long_text += static_cast<char>('A' + i % 26);
    char buffer[256];
    std::strcpy(buffer, long_text.c_str());
    // Both the text record and the object are copied, so the long text goes into the local buffer
    // and the installed tree is left as it was.
    TextSpec spec = *filesel[2].spec.text; // 38 places
    spec.text = buffer;
    TreeObject field = filesel[2];
    // The field is drawn as a root of its own, so this position counts from the screen's corner.
    field.x = 8, field.y = 12, field.spec.text = &spec;
    field.flags |= OBJ_FLAG_SELECTED;
    dlg_cursor_pos = 50;
    gfx_set_line_colour(gfx_handle, 3);
    draw(field);
    // Of the 38 places the last is kept free for the cursor, so 37 characters are visible and the
    // display starts at 50 - 37 = 13. The temporary string lives until the call returns, which is
    // long enough for the draw.
    reference((long_text.substr(13) + "_").c_str(), 8, 100);
    // The 38th cell is left out of the comparison because the cursor stands in its first column.
    EXPECT_TRUE(same_pixels(8, 12, 8, 100, 8 * 37, 8));
    EXPECT_EQ(dlg_cursor_line[0], 8 + 8 * 37); // on the free place, inside the field
    EXPECT_LT(dlg_cursor_line[0], 8 + 304);
    EXPECT_EQ(test_count(8 + 296, 12, 8 + 296, 19, 3), 8);
    EXPECT_STREQ(buffer, long_text.c_str());
}

TEST_F(Render, ScrollingFieldStartsAtTheCursorWhenItMovesIntoTheHiddenPart) {
    char text[] = "abcdefghij", templ[] = "____"; // 4 places, 10 characters
    TextSpec spec = {text, templ, 'X', 11};
    TreeObject field = object(OBJ_TYPE_SCROLL_EDIT_TEXT, 0, 0, 32, 8, OBJ_FLAG_SELECTED, 0x01);
    field.spec.text = &spec;
    gfx_set_line_colour(gfx_handle, 3);
    // At rest the field shows "hij_", starting at character 7. Position 2 lies before that, so the
    // display starts at the cursor instead, and the cursor gets column 0.
    dlg_cursor_pos = 2;
    draw(field);
    EXPECT_EQ(dlg_cursor_line[0], 0);
    reference("cdef", 0, 100, 32);
    // The first pixel column is skipped here because the cursor covers it.
    EXPECT_TRUE(same_pixels(1, 0, 1, 100, 31, 8));
    dlg_cursor_pos = 8; // inside the shown end "hij_"
    draw(field);
    // Position 8 is one cell after the display's start at 7, so the cursor is at x 8. The
    // comparison is split in two to step over that column.
    EXPECT_EQ(dlg_cursor_line[0], 8);
    reference("hij_", 0, 120, 32);
    EXPECT_TRUE(same_pixels(0, 0, 0, 120, 8, 8));
    EXPECT_TRUE(same_pixels(9, 0, 9, 120, 23, 8));
    // Not active, it shows the end whatever the cursor.
    field.flags = 0;
    dlg_cursor_pos = 0;
    draw(field);
    EXPECT_TRUE(same_pixels(0, 0, 0, 120, 32, 8));
}

TEST_F(Render, FixedCharactersAfterThePlacesStayInPlaceAndMoveTheCursor) {
    char text[] = "0309", templ[] = "__/__/__";
    TextSpec spec = {text, templ, '9', 0};
    TreeObject field = object(OBJ_TYPE_EDIT_TEXT, 0, 0, 64, 8, OBJ_FLAG_SELECTED, 0x01);
    field.spec.text = &spec;
    gfx_set_line_colour(gfx_handle, 3);
    dlg_cursor_pos = 4;
    draw(field);
    // The slashes take up columns but not places: after four places and two slashes the cursor is
    // at column 6, and not at 4.
    EXPECT_EQ(dlg_cursor_line[0], 8 * 6); // the fifth place, after "03/09/"
    reference("03/09/__", 0, 100, 64);
    EXPECT_TRUE(same_pixels(0, 0, 0, 100, 48, 8));
    EXPECT_STREQ(text, "0309");
    EXPECT_STREQ(templ, "__/__/__");
}

TEST(DisplayString, LongTemplateAndTextAreCutAtTheBuffer) {
    const std::string templ = "Label: " + std::string(400, '_');
    const std::string text(400, 'q');
    // The eight extra bytes hold '#', so a write past the stated capacity leaves a trace.
    char out[TREE_DISPLAY_MAX + 8];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(tree_display_string(templ.c_str(), text.c_str(), out), TREE_DISPLAY_MAX - 1);
    EXPECT_EQ(std::strlen(out), static_cast<size_t>(TREE_DISPLAY_MAX - 1));
    EXPECT_EQ(std::string(out, 7), "Label: ");
    EXPECT_EQ(out[TREE_DISPLAY_MAX - 2], 'q');
    EXPECT_EQ(out[TREE_DISPLAY_MAX], '#'); // nothing written past the buffer
    // Place 300 would be column 7 + 300 = 307. The answer is limited to the index of the
    // terminator, so it remains a valid position in the cut string.
    EXPECT_EQ(tree_place_column(templ.c_str(), 300), TREE_DISPLAY_MAX - 1);
}

TEST(DisplayString, PlacesFillFromTheLeftAndColumnsFollowThem) {
    char out[TREE_DISPLAY_MAX];
    tree_display_string("Input: ___", "12", out);
    EXPECT_STREQ(out, "Input: 12_");
    tree_display_string("___", "12345", out);
    EXPECT_STREQ(out, "123");
    // An empty text leaves the template as it is; "12345" above loses what does not fit its three
    // places.
    tree_display_string("a_b_c", "", out);
    EXPECT_STREQ(out, "a_b_c");
    EXPECT_EQ(tree_place_column("Input: ___", 0), 7);
    EXPECT_EQ(tree_place_column("Input: ___", 2), 9);
    EXPECT_EQ(tree_place_column("Input: ___", 3), 10);
    // The places of "a_b_c" are at columns 1 and 3. Asking for one past the last gives the column
    // just after the last place, 4, and not the end of the string, 5. A template without places
    // gives its length.
    EXPECT_EQ(tree_place_column("a_b_c", 1), 3);
    EXPECT_EQ(tree_place_column("a_b_c", 2), 4);
    EXPECT_EQ(tree_place_column("none", 0), 4);
}

TEST_F(Render, CursorIsErasedInTheFillColourAndTheLineColourKept) {
    // The line is set by hand, so no field has to be drawn first. It runs from y 10 to 400, and
    // 190 of its pixels are on the screen, 10 to 199.
    dlg_cursor_line[0] = dlg_cursor_line[2] = 50;
    dlg_cursor_line[1] = 10, dlg_cursor_line[3] = 400; // runs off the screen: not clipped
    CornerRect small = {0, 0, 10, 10};
    // Column 50 lies outside this clip rectangle. The cursor must appear all the same, so it
    // cannot depend on the clip left by the last drawing.
    gfx_set_clip(gfx_handle, 1, &small);
    gfx_set_line_colour(gfx_handle, 3);
    gfx_set_fill_colour(gfx_handle, 2);
    dlg_draw_cursor(1);
    EXPECT_EQ(test_count(50, 10, 50, 199, 3), 190);
    // Erasing paints the same line in the fill colour. The line colour has to come back as 3, or
    // the next cursor would be drawn in the background colour and could not be seen.
    dlg_draw_cursor(0);
    EXPECT_EQ(test_count(50, 10, 50, 199, 2), 190);
    EXPECT_EQ(gfx_line_colour, 3);
}

// ---------------------------------------------------------------------------
// What tree_draw puts back
// ---------------------------------------------------------------------------

TEST_F(Render, AttributesFontAndClipAreRestoredAfterADraw) {
    ASSERT_EQ(res_install(res_system_block()), 1);
    ObjectTree input = nullptr;
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_INPUT, &input), 1);
    // Selected and disabled objects make the renderer change colours and text effects on the way,
    // so there is something to put back.
    input[1].flags |= OBJ_FLAG_SELECTED;
    input[2].flags |= OBJ_FLAG_SELECTED | OBJ_FLAG_DISABLED;
    CornerRect small = {5, 5, 50, 50};
    gfx_set_clip(gfx_handle, 1, &small);
    // The attributes are given values different from one another, so a pair that is swapped when
    // put back is noticed.
    gfx_set_text_colour(gfx_handle, 7);
    gfx_set_fill_colour(gfx_handle, 8);
    gfx_set_line_colour(gfx_handle, 9);
    gfx_set_text_effects(gfx_handle, GFX_TEXT_BOLD);
    gfx_select_font(gfx_handle, 2);
    tree_draw(input, 0, 8, 106, 66, 0, 0);
    // The installed tree outlives this test, so the flags are taken out again before a later test
    // draws it.
    input[1].flags &= ~OBJ_FLAG_SELECTED;
    input[2].flags &= ~(OBJ_FLAG_SELECTED | OBJ_FLAG_DISABLED);
    EXPECT_EQ(gfx_text_colour, 7);
    EXPECT_EQ(gfx_fill_colour, 8);
    EXPECT_EQ(gfx_line_colour, 9);
    EXPECT_EQ(gfx_text_effects, GFX_TEXT_BOLD);
    EXPECT_EQ(gfx_font_index, 2);
    // Unlike the attributes, the clip does not return to the small rectangle set above: after a
    // draw it is the whole screen.
    EXPECT_EQ(gfx_clip.x1, 0);
    EXPECT_EQ(gfx_clip.y1, 0);
    EXPECT_EQ(gfx_clip.x2, 319);
    EXPECT_EQ(gfx_clip.y2, 199);
    // The dialog's frame (colour 1, on its edge) was drawn where it was placed.
    EXPECT_EQ(ring_count(106, 66, 106 + 107, 66 + 67, 1), ring_length(106, 66, 213, 133));
}

} // namespace
