// Alert boxes on the built-in alert tree: sizes and button places, the icon
// word, the default button, the screen put back, and malformed strings.
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/system_resource.hpp"
#include "data/font_builtin.hpp"
#include "gfx/font.hpp"
#include "gfx/raster.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/alert.hpp"
#include "ui/place.hpp"
#include "ui/place_internal.hpp"
#include "ui/resource.hpp"

namespace {

// Shows alerts on the system resource's alert tree and checks the button number returned, the
// objects left in the tree and the pixels. The fixture opens a 320 by 200 screen, installs fonts
// and resource and points alert_tree at the tree that obj reads. An alert returns only when a
// button is chosen, so each test queues its keys or clicks first. The tree is shared and rewritten
// by each alert, which is why several tests show two alerts in turn and look for traces of the
// first.
TreeObject &obj(int index) {
    return alert_tree[index];
}
bool hidden(int index) {
    return obj(index).flags & OBJ_FLAG_HIDDEN;
}

void press_return() {
    script_key(KEY_ENTER, 13);
}

// Presses the left button over the centre of an alert button.
void click_button(int number) {
    // Button places are relative to the box, object 0, and are read from the tree, so an alert
    // with the same text must have been arranged before. For "[3][Choose one][One|Two|Three]" the
    // box is at (98, 72), and button 2 at (48, 40) is clicked at (98 + 48 + 14, 72 + 40 + 6) =
    // (160, 118).
    const TreeObject &b = obj(ALERT_OBJ_BUTTON1 + number - 1);
    script_move(obj(0).x + b.x + b.w / 2, obj(0).y + b.y + b.h / 2);
    script_buttons(1);
}

// The centre of the one button of "[1][One][OK]": a 58 by 56 box at (131, 72)
// with its 20 by 12 button at (18, 40).
void click_one_ok() {
    // The box is centred, at (320 - 58) / 2 = 131 and (200 - 56) / 2 = 72, so the click lands on
    // (159, 118).
    script_move(131 + 18 + 10, 72 + 40 + 6);
    script_buttons(1);
}

class Alert : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        test_install_fonts();
        script_overrun_limit(1000);
        ASSERT_EQ(res_install(res_system_block()), 1);
        ObjectTree tree = nullptr;
        // A failed ASSERT in SetUp keeps the test body from running, so no test reaches obj with a
        // tree that was not found.
        ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_ALERT, &tree), 1);
        alert_tree = tree;
    }
};

struct ButtonPlace {
    int x, y, w;
};

// What one alert string must produce. Button places are relative to the box, and the length of
// buttons is also the number of buttons that must be visible.
struct GeometryCase {
    const char *text;
    int width, height, icon_x;
    const char *icon;
    std::vector<ButtonPlace> buttons;
};

TEST_F(Alert, SizesAndButtonPlacesFollowTheRules) {
    // The rows follow from 8-pixel characters. A box is its longest line plus 16 wide, at least
    // 58, or wide enough for its buttons: 20 characters give 176. Its height is 44 plus 12 per
    // line, so two lines give 68. A button is its text plus 4 wide, so "Bummer" is 52, and sits 16
    // above the bottom edge. With several buttons the first starts at 6 and the last ends 6 before
    // the right edge: 80 - 6 - 20 = 54.
    const GeometryCase cases[] = {
        {"[1][Can't open resource!][Bummer]", 176, 56, 63, "What?", {{61, 40, 52}}},
        {"[0][Error 5][OK]", 72, 56, 11, "Stop!", {{25, 40, 20}}},
        {"[2][Line one|Line two][Yes|No]", 80, 68, 15, "Hmm..", {{6, 52, 28}, {54, 52, 20}}},
        {"[3][Choose one][One|Two|Three]",
         124,
         56,
         37,
         "Stop!",
         {{6, 40, 28}, {48, 40, 28}, {74, 40, 44}}},
        {"[1][a][b]", 58, 56, 4, "What?", {{22, 40, 12}}},
        {"[0][1|2|3|4|5][OK]", 58, 104, 4, "Stop!", {{18, 88, 20}}},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(c.text);
        script_reset();
        press_return();
        EXPECT_EQ(alert_show(1, c.text), 1);
        EXPECT_EQ(obj(0).w, c.width);
        EXPECT_EQ(obj(0).h, c.height);
        EXPECT_EQ(obj(ALERT_OBJ_ICON).x, c.icon_x);
        EXPECT_STREQ(obj(ALERT_OBJ_ICON).spec.string, c.icon);
        for (size_t k = 0; k < 3; k++) {
            const TreeObject &b = obj(ALERT_OBJ_BUTTON1 + static_cast<int>(k));
            // The tree holds three button objects whatever the string says; those past the list
            // must be hidden, and their places are not compared.
            EXPECT_EQ(hidden(ALERT_OBJ_BUTTON1 + static_cast<int>(k)), k >= c.buttons.size());
            if (k >= c.buttons.size()) continue;
            EXPECT_EQ(b.x, c.buttons[k].x) << "button " << k + 1;
            EXPECT_EQ(b.y, c.buttons[k].y) << "button " << k + 1;
            EXPECT_EQ(b.w, c.buttons[k].w) << "button " << k + 1;
        }
        EXPECT_EQ(obj(0).x, (320 - c.width) >> 1);
        EXPECT_EQ(obj(0).y, (200 - c.height) >> 1);
    }
}

TEST_F(Alert, ErrorAlertShowsTheNumberOnOneLine) {
    press_return();
    EXPECT_EQ(alert_error(5), 1);
    EXPECT_STREQ(obj(ALERT_OBJ_LINE1).spec.string, "Error 5");
    // Seven characters of 8 pixels.
    EXPECT_EQ(obj(ALERT_OBJ_LINE1).w, 56);
    EXPECT_STREQ(obj(ALERT_OBJ_BUTTON1).spec.string, "OK");
    for (int i = ALERT_OBJ_LINE1 + 1; i < ALERT_OBJ_LINE1 + 5; i++)
        EXPECT_TRUE(hidden(i));
}

TEST_F(Alert, LinesInUseAreShownAndTheOthersHidden) {
    press_return();
    alert_show(1, "[1][one|two|three][OK]");
    const char *lines[] = {"one", "two", "three"};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(hidden(ALERT_OBJ_LINE1 + k), k >= 3) << "line " << k + 1;
        if (k < 3) {
            EXPECT_STREQ(obj(ALERT_OBJ_LINE1 + k).spec.string, lines[k]);
        }
    }
    script_reset();
    press_return();
    // The second alert reuses the line objects that held "two" and "three", so they have to be
    // hidden again.
    alert_show(1, "[1][only][OK]");
    for (int k = 1; k < 5; k++)
        EXPECT_TRUE(hidden(ALERT_OBJ_LINE1 + k));
}

TEST_F(Alert, ButtonNumberIsReturnedForAClickOnEachButton) {
    for (int n = 1; n <= 3; n++) {
        script_reset();
        // The layout is known only once the alert is arranged: arrange it once with Return.
        press_return();
        alert_show(1, "[2][Pick][One|Two|Three]");
        script_reset();
        click_button(n);
        // With default 0 only the click can choose, so the result n proves which button was hit.
        EXPECT_EQ(alert_show(0, "[2][Pick][One|Two|Three]"), n);
        // The chosen button must not stay selected, or the next alert on this tree would start
        // with it marked.
        EXPECT_EQ(obj(ALERT_OBJ_BUTTON1 + n - 1).flags & OBJ_FLAG_SELECTED, 0);
    }
}

// A caller's key hook: the keys it answers with a shown button choose that
// button; a key it leaves, or a number past the buttons, does nothing; the
// next alert without the hook takes no key of the last one's.
int digit_key(void *context, int key) {
    ++*static_cast<int *>(context);
    // The answer is the digit's value, so '2' gives 2. '0' gives 0, the same answer as for a key
    // the hook leaves alone.
    return key >= '0' && key <= '9' ? key - '0' : 0;
}

TEST_F(Alert, AKeyHookChoosesTheButtonItAnswers) {
    const struct {
        std::vector<int> keys; // ascii codes pressed in turn
        int want;
    } cases[] = {
        {{'2'}, 2},      {{'3'}, 3},
        {{'x', '1'}, 1}, {{'5', '0', '3'}, 3}, // past the buttons, then none: ignored
        {{'x', 13}, 1},                        // Return left to the alert: the default
    };
    for (const auto &c : cases) {
        script_reset();
        // Every key carries the scancode of A, so only the character code can tell them apart, and
        // 13 still has to act as Return.
        for (const int key : c.keys)
            script_key(KEY_A, key);
        int seen = 0;
        EXPECT_EQ(
            alert_show_with(1, "[2][Pick][One|Two|Three]", {.key = digit_key, .context = &seen}),
            c.want);
        // The hook is asked about each key, also the ignored ones and Return: for '5', '0', '3' it
        // counts 3, while only the last chooses a button.
        EXPECT_EQ(seen, static_cast<int>(c.keys.size()));
        EXPECT_EQ(script_remaining(), 0);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(obj(ALERT_OBJ_BUTTON1 + k).flags & OBJ_FLAG_SELECTED, 0);
    }
    // Without the hook a digit chooses nothing: only the click does.
    script_reset();
    script_key(KEY_A, '1');
    click_one_ok();
    EXPECT_EQ(alert_show(0, "[1][One][OK]"), 1);
    // Nothing left in the script means the alert read past the digit to the click; had the digit
    // chosen the button, the move and the press would remain.
    EXPECT_EQ(script_remaining(), 0);
    // Two buttons: the hook's 3 is past them and is ignored.
    script_reset();
    script_key(KEY_A, '3');
    script_key(KEY_A, '2');
    int seen = 0;
    EXPECT_EQ(alert_show_with(0, "[1][Two][A|B]", {.key = digit_key, .context = &seen}), 2);
    EXPECT_EQ(seen, 2);
}

TEST_F(Alert, DefaultOfAnEarlierAlertIsNotLeftOver) {
    press_return();
    // Marks the third button as default in the shared tree, which the next alert has to undo.
    EXPECT_EQ(alert_show(3, "[1][Three][A|B|C]"), 3);
    script_reset();
    press_return(); // no default now: Return must do nothing
    click_one_ok();
    EXPECT_EQ(alert_show(0, "[1][One][OK]"), 1);
    EXPECT_EQ(script_remaining(), 0) << "Return chose a button";
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(obj(ALERT_OBJ_BUTTON1 + k).flags & OBJ_FLAG_DEFAULT, 0) << "button " << k + 1;
}

TEST_F(Alert, DefaultPastTheButtonsShownIsNone) {
    press_return();
    click_one_ok();
    // Default 3 names a button that is hidden here, so Return must pass without effect and the
    // click must end the alert.
    EXPECT_EQ(alert_show(3, "[1][One][OK]"), 1);
    EXPECT_EQ(script_remaining(), 0) << "Return chose the hidden third button";
}

TEST_F(Alert, ScreenIsExactlyAsBeforeAfterTheAlert) {
    // Neighbouring pixels differ in this pattern, so an area put back one pixel off, or not at
    // all, shows in the comparison.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            putpixel(test_screen(), x, y, (x ^ y) & 0x3F);
    const std::vector<int> before = test_snapshot();
    press_return();
    alert_show(1, "[1][Can't open resource!][Bummer]");
    EXPECT_EQ(test_snapshot(), before);
    EXPECT_EQ(dlg_area_count(), 0);
}

TEST_F(Alert, AlertIsDrawnInTheMiddleWhileItIsUp) {
    int checked = 0;
    // The callback runs at each poll, and the counter limits the checks to the first. Return
    // arrives with that poll and ends the alert, so checked must be exactly 1 at the end.
    script_on_poll([&] {
        if (checked++) return;
        // 176 by 56 at (72, 72): a white frame on its edge, black inside.
        EXPECT_EQ(test_count(72, 72, 247, 72, 1), 176);
        EXPECT_EQ(test_count(72, 127, 247, 127, 1), 176);
        EXPECT_EQ(test_count(72, 72, 72, 127, 1), 56);
        EXPECT_EQ(test_count(247, 72, 247, 127, 1), 56);
        EXPECT_EQ(test_count(71, 71, 248, 71, 1), 0) << "frame outside the box";
        // The icon word in red at (135, 76); the line in white at (80, 96).
        EXPECT_GT(test_count(135, 76, 174, 91, 2), 20);
        // Equal counts for the whole interior and for the icon's own cell show that no red is
        // drawn outside the icon word.
        EXPECT_EQ(test_count(73, 73, 246, 126, 2), test_count(135, 76, 174, 91, 2));
        EXPECT_GT(test_count(80, 96, 239, 103, 1), 100);
        // The default button at (133, 112), 52 by 12, framed twice.
        EXPECT_EQ(test_pixel(133, 112), 1);
        EXPECT_EQ(test_pixel(132, 111), 1);
        EXPECT_EQ(test_pixel(184, 123), 1);
        EXPECT_EQ(test_pixel(185, 124), 1);
    });
    press_return();
    EXPECT_EQ(alert_show(1, "[1][Can't open resource!][Bummer]"), 1);
    EXPECT_EQ(checked, 1);
}

TEST_F(Alert, MessageIsShownAsItIsWithOneOkButton) {
    press_return();
    EXPECT_EQ(alert_message("a|b]c.pcx"), 1);
    // In an alert string | and ] would split or end the text; a message, such as a file name, must
    // reach the line object unparsed.
    EXPECT_STREQ(obj(ALERT_OBJ_LINE1).spec.string, "a|b]c.pcx");
    EXPECT_TRUE(hidden(ALERT_OBJ_LINE1 + 1));
    EXPECT_STREQ(obj(ALERT_OBJ_ICON).spec.string, "Stop!");
    EXPECT_STREQ(obj(ALERT_OBJ_BUTTON1).spec.string, "OK");
    EXPECT_TRUE(hidden(ALERT_OBJ_BUTTON1 + 1));
    EXPECT_EQ(obj(0).w, 8 * 9 + 16);
}

TEST_F(Alert, LongMessageIsCutAtThirtyTwoCharacters) {
    press_return();
    const std::string name(60, 'n');
    alert_message(name.c_str());
    EXPECT_EQ(std::string(obj(ALERT_OBJ_LINE1).spec.string), std::string(32, 'n'));
    // 32 characters make a box of 272 pixels, which still fits the 320 of this screen; 60 would
    // need 496.
    EXPECT_EQ(obj(0).w, 8 * 32 + 16);
}

// lines is the number of visible lines and buttons the texts of the visible buttons; line1 is
// compared even when it is empty.
struct MalformedCase {
    const char *text;
    int lines;
    const char *line1;
    std::vector<const char *> buttons;
};

TEST_F(Alert, MalformedStringsAreShownAsFarAsTheyAreSound) {
    // These strings need names of their own because the table keeps only their c_str pointers,
    // which must stay valid through the loop.
    const std::string long_line = "[1][" + std::string(40, 'L') + "][OK]";
    const std::string long_button = "[1][x][" + std::string(15, 'B') + "]";
    const std::string thirty_two(32, 'L');
    // The limits in these rows are five lines of 32 characters and three buttons of 10. A missing
    // or empty button part gives "OK", but a | always starts another button, so "[Go|" shows "Go"
    // and an empty one.
    const MalformedCase cases[] = {
        {"", 1, "", {"OK"}},
        {"[", 1, "", {"OK"}},
        {"[1", 1, "", {"OK"}},
        {"[1]", 1, "", {"OK"}},
        {"[1][", 1, "", {"OK"}},
        {"[1][abc", 1, "abc", {"OK"}},
        {"[1][abc]", 1, "abc", {"OK"}},
        {"[1][abc][", 1, "abc", {"OK"}},
        {"[1][abc][]", 1, "abc", {"OK"}},
        {"[1][abc][Go", 1, "abc", {"Go"}},
        {"[1][abc][Go|", 1, "abc", {"Go", ""}},
        {"[1][a|b|c|d|e|f|g][OK]", 5, "a", {"OK"}},
        {"[1][x][A|B|C|D|E]", 1, "x", {"A", "B", "C"}},
        {long_line.c_str(), 1, thirty_two.c_str(), {"OK"}},
        {long_button.c_str(), 1, "x", {"BBBBBBBBBB"}},
        {"[1][||||||||||||][|||||||]", 5, "", {"", "", ""}},
        {"[1][a]]]]", 1, "a", {"OK"}},
    };
    for (const MalformedCase &c : cases) {
        SCOPED_TRACE(c.text);
        // An exact copy on the heap: a read past its end is caught by the sanitizer.
        const size_t size = std::strlen(c.text) + 1;
        char *text = static_cast<char *>(std::malloc(size));
        std::memcpy(text, c.text, size);
        script_reset();
        press_return();
        EXPECT_EQ(alert_show(1, text), 1);
        // The text is freed before the tree is examined, so the strings the objects point to must
        // be the alert's own copies.
        std::free(text);
        for (int k = 0; k < 5; k++)
            EXPECT_EQ(hidden(ALERT_OBJ_LINE1 + k), k >= c.lines);
        EXPECT_STREQ(obj(ALERT_OBJ_LINE1).spec.string, c.line1);
        for (size_t k = 0; k < 3; k++) {
            const int index = ALERT_OBJ_BUTTON1 + static_cast<int>(k);
            EXPECT_EQ(hidden(index), k >= c.buttons.size()) << "button " << k + 1;
            if (k < c.buttons.size()) {
                EXPECT_STREQ(obj(index).spec.string, c.buttons[k]);
            }
        }
        EXPECT_LE(obj(0).w, 8 * 32 + 16);
        EXPECT_EQ(dlg_area_count(), 0);
    }
}

TEST_F(Alert, ARasterCopyFailureShowsUhOh) {
    // Clears any handler set earlier, so the alert seen below can only come from the hook
    // installed next.
    gfx_set_copy_failure_handler(nullptr);
    alert_hook_copy_failures();
    const std::vector<int> before = test_snapshot();
    press_return();
    gfx_report_copy_failure();
    // The report itself must run the alert to its end, so the Return queued beforehand is used up
    // when it comes back.
    EXPECT_EQ(script_remaining(), 0) << "no alert took the Return";
    EXPECT_STREQ(obj(ALERT_OBJ_LINE1).spec.string, "Uh Oh");
    EXPECT_FALSE(hidden(ALERT_OBJ_BUTTON1));
    EXPECT_STREQ(obj(ALERT_OBJ_BUTTON1).spec.string, "OK");
    EXPECT_EQ(test_snapshot(), before);
}

} // namespace
