// The number input dialog on the built-in input tree: its sizes, the text
// typed, digits only for numbers, the title default.
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/system_resource.hpp"
#include "data/font_builtin.hpp"
#include "gfx/font.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/input_dialog.hpp"
#include "ui/place.hpp"
#include "ui/place_internal.hpp"
#include "ui/resource.hpp"

namespace {

// Returns a reference into the shared tree that the dialog itself lays out, so a test reads here
// the positions, flags and title that the last dialog call left behind.
TreeObject &obj(int index) {
    return dlg_input_tree[index];
}

class InputDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        script_overrun_limit(1000);
        // The block has to be installed before the tree can be looked up in it. The dialog works
        // on the global dlg_input_tree, so that is set before a test body runs.
        ASSERT_EQ(res_install(res_system_block()), 1);
        ObjectTree tree = nullptr;
        ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_INPUT, &tree), 1);
        dlg_input_tree = tree;
    }
};

// Only queues the key. The script is played back while a dialog polls, so this has to come before
// the dialog call it is meant to end.
void press_return() {
    script_key(KEY_ENTER, 13);
}

TEST_F(InputDialog, PaletteLengthDialogHasTheGivenSizes) {
    press_return();
    EXPECT_EQ(dlg_input_number(3, "Colors", 256, "Palette Length"), 256);
    // Characters are 8 wide: the title's 14 give 112, and a margin of 24 makes 136. "Colors: "
    // with 3 digits is 11 characters, 88 wide, centred at (136 - 88) / 2 = 24.
    EXPECT_EQ(obj(0).w, 136);
    EXPECT_EQ(obj(0).h, 68);
    EXPECT_EQ(obj(INPUT_OBJ_FIELD).w, 88);
    EXPECT_EQ(obj(INPUT_OBJ_FIELD).x, 24);
    EXPECT_EQ(obj(INPUT_OBJ_TITLE).w, 112);
    EXPECT_EQ(obj(INPUT_OBJ_TITLE).x, 12);
    EXPECT_EQ(obj(INPUT_OBJ_RETURN).x, 36);
    EXPECT_STREQ(obj(INPUT_OBJ_TITLE).spec.string, "Palette Length");
    EXPECT_EQ(obj(0).x, (320 - 136) / 2);
    EXPECT_EQ(obj(0).y, (200 - 68) / 2);
    // The button must come back unselected, because the same tree serves the next dialog.
    EXPECT_EQ(obj(INPUT_OBJ_RETURN).flags & OBJ_FLAG_SELECTED, 0);
}

TEST_F(InputDialog, DialogIsDrawnWithTheFieldActiveItsNumberSelectedAndItsCursorAtTheEnd) {
    test_install_fonts();
    int checked = 0;
    script_on_poll([&] {
        // The counter grows on each poll but the pixels are checked on the first alone, so checked
        // == 1 at the end also shows that the dialog polled just once.
        if (checked++) return;
        // 136 by 68 at (92, 66), framed on its edge.
        EXPECT_EQ(test_count(92, 66, 227, 66, 1), 136);
        EXPECT_EQ(test_count(92, 133, 227, 133, 1), 136);
        // The title in red, 112 by 16 at (104, 72).
        EXPECT_GT(test_count(104, 72, 215, 87, 2), 30);
        // "Colors: 256" at (116, 98), 8 high; the cursor after the 3 digits.
        EXPECT_GT(test_count(116, 98, 203, 105, 1), 50);
        // Column 204 is 92 + 24 + 88: the box's left edge, the field's offset and its eleven
        // characters.
        EXPECT_EQ(test_count(204, 98, 204, 105, 1), 8);
        // The number selected: its three cells (from 180 on) in the ink
        // colour but for the digits' strokes; the label's cells are not.
        EXPECT_GT(test_count(180, 98, 203, 105, 1), 24 * 8 / 2);
        EXPECT_LT(test_count(116, 98, 171, 105, 1), 56 * 8 / 2);
    });
    press_return();
    EXPECT_EQ(dlg_input_number(3, "Colors", 256, "Palette Length"), 256);
    EXPECT_EQ(checked, 1);
}

TEST_F(InputDialog, NumberTypingFollowsTheDigitRules) {
    const struct {
        const char *name;
        int digits, value;
        std::vector<int> keys; // ASCII; 27 Escape, 13 Return, 8 Backspace, -1 Right
        // One more Return follows the listed keys, so a 13 among them stands for a refused try:
        // with {'0', 13} and 64, the 0 is refused, 64 is proposed again and the added Return
        // accepts it.
        int result;
    } cases[] = {
        {"the first digit typed replaces the proposed number", 3, 256, {'3', '2'}, 32},
        {"digits after escape", 3, 256, {27, '1', '2'}, 12},
        {"a fourth digit replaces the third", 3, 256, {27, '1', '2', '3', '4'}, 124},
        {"letters rejected", 3, 0, {27, '1', 'a', '2', 'x', '3'}, 123},
        {"minus only first", 3, 0, {27, '-', '4', '-', '2'}, -42},
        {"value wider than the field is cut", 3, 12345, {}, 123},
        {"a cursor key keeps the number: blend's five digits", 5, 40, {-1, '0', '0', '0'}, 40000},
        {"backspace removes the proposed number", 3, 256, {8, '9'}, 9},
        {"an emptied field is refused, the number asked again", 3, 256, {27, 13, '5'}, 5},
        {"0 is refused", 3, 256, {'0', 13, '0', '0', 13, '-', 13, '7'}, 7},
        {"after a refusal the number is proposed again", 3, 64, {'0', 13}, 64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a fresh script, so that keys left unread by one case cannot feed
        // the next.
        script_reset();
        for (int k : c.keys) {
            const int scancode = k == 27   ? KEY_ESC
                                 : k == 13 ? KEY_ENTER
                                 : k == 8  ? KEY_BACKSPACE
                                 : k == -1 ? KEY_RIGHT
                                           : 0;
            // Printable characters are queued with scancode 0 and the Right key with character 0,
            // so the dialog has to go by whichever of the two is set.
            script_key(scancode, k < 0 ? 0 : k);
        }
        press_return();
        EXPECT_EQ(dlg_input_number(c.digits, "Colors", c.value, "Palette Length"), c.result);
    }
}

// No Return key is queued, so the press has to end the dialog. It lands on (158, 120), inside the
// button, after the typed 7 has replaced the proposed 25.
TEST_F(InputDialog, ClickOnReturnEndsTheDialogToo) {
    // Return button: x 36, y 48, 66 by 12 in a 136 by 68 box at (92, 66).
    script_keys("7");
    script_move(92 + 36 + 30, 66 + 48 + 6);
    script_buttons(2);
    EXPECT_EQ(dlg_input_number(3, "Colors", 25, "Palette Length"), 7);
}

TEST_F(InputDialog, ARefusedNumberBringsTheDialogBackUnderAShortMessage) {
    std::vector<std::string> titles; // each title the dialog polled under, once
    script_on_poll([&] {
        const std::string now = obj(INPUT_OBJ_TITLE).spec.string;
        // Comparing with the last entry records changes of title instead of polls. The text is
        // held as a std::string copy, so the list does not depend on the tree's pointer.
        if (titles.empty() || now != titles.back()) titles.push_back(now);
    });
    script_keys("0");
    press_return();
    script_keys("2");
    press_return();
    // The first Return is refused because of the 0; in the second round the 2 replaces the number
    // proposed again.
    EXPECT_EQ(dlg_input_number(3, "Colors", 256, "Palette Length"), 2);
    EXPECT_EQ(titles, (std::vector<std::string>{"Palette Length", "Give 1 or more"}));
    // The message is no wider than the title: the dialog keeps its place and size.
    EXPECT_EQ(obj(0).w, 136);
    EXPECT_EQ(dlg_area_count(), 0);
}

TEST_F(InputDialog, TextDialogReturnsANewCopyAndDefaultsTheTitle) {
    script_keys("xy");
    script_idle(2);
    press_return();
    // Typed text is added after the proposed "ab", where a first digit would replace a proposed
    // number. Size 6 counts the terminator, which leaves five characters. The caller owns the
    // result and frees it.
    char *text = dlg_input_text(6, "Name", "ab", nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abxy");
    std::free(text);
    EXPECT_STREQ(obj(INPUT_OBJ_TITLE).spec.string, "Input");
    // "Name: _____" is 11 characters, wider than "Input".
    EXPECT_EQ(obj(0).w, 8 * 11 + 24);
    EXPECT_EQ(obj(INPUT_OBJ_TITLE).w, 40);
    EXPECT_EQ(obj(INPUT_OBJ_TITLE).x, (112 - 40) / 2);
}

// The same letters and inner minus that the number dialog rejects are kept here.
TEST_F(InputDialog, TextDialogAcceptsEveryCharacter) {
    script_keys("a-9!");
    script_idle(4);
    press_return();
    char *text = dlg_input_text(8, "T", "", "Title");
    EXPECT_STREQ(text, "a-9!");
    std::free(text);
}

TEST_F(InputDialog, WidthFollowsTheWiderOfTitleAndTemplate) {
    const struct {
        const char *label, *title;
        int size, width;
    } cases[] = {
        {"N", "A much longer title", 4, 8 * 19 + 24}, // title wins
        {"A long label", "T", 4, 8 * 17 + 24},        // "A long label: ___" wins
    };
    for (const auto &c : cases) {
        script_reset();
        press_return();
        std::free(dlg_input_text(c.size, c.label, "", c.title));
        EXPECT_EQ(obj(0).w, c.width) << c.title;
        // The button follows the box's width: 176 / 2 - 32 = 56 in the first case, 160 / 2 - 32 =
        // 48 in the second.
        EXPECT_EQ(obj(INPUT_OBJ_RETURN).x, c.width / 2 - 32);
    }
}

TEST_F(InputDialog, InitialTextLongerThanTheFieldIsCut) {
    press_return();
    char *text = dlg_input_text(4, "L", "abcdefgh", "T");
    // Size 4 leaves room for three characters and the terminator.
    EXPECT_STREQ(text, "abc");
    std::free(text);
}

TEST_F(InputDialog, ScreenIsPutBackAfterTheDialog) {
    // Neighbouring pixels differ by 1 across and 3 down (modulo 128), so a background put back a
    // pixel or a row out of place would show up in the comparison.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            putpixel(test_screen(), x, y, (x + 3 * y) & 0x7F);
    std::vector<int> before;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            before.push_back(test_pixel(x, y));
    press_return();
    dlg_input_number(3, "Colors", 16, "Palette Length");
    std::vector<int> after;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            after.push_back(test_pixel(x, y));
    EXPECT_EQ(after, before);
    EXPECT_EQ(dlg_area_count(), 0);
}

} // namespace
