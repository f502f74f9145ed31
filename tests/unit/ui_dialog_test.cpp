// The dialog loop: the editing keys, validation, insertion and replacement,
// Tab between fields, clicks with either button, Return and the default
// object, the hover object kept outside the dialog, the pointer form.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/cursor.hpp"
#include "input/poll.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/dialog.hpp"
#include "ui/render.hpp"
#include "ui/resource.hpp"

namespace {

// Runs dlg_run and dlg_run_with on small trees built by hand and checks the object returned, the
// edited text, the cursor, the pointer form and the pixels. OneField and TwoFields own the buffers
// and records that their trees point into, and each test changes flags or types there to make its
// case. All input is queued before the run, because the loop returns only when an object is
// chosen; so each script ends with a key or a press that chooses one. Places in a tree are
// relative to the parent, and the last child's next leads back to the parent.
TreeObject node(int16_t next, int16_t head, int16_t tail, uint8_t type, uint8_t flags, int16_t x,
                int16_t y, int16_t w, int16_t h) {
    TreeObject o = {};
    o.next = next, o.head = head, o.tail = tail;
    o.type = type, o.flags = flags;
    o.colours = 0x11;
    o.x = x, o.y = y, o.w = w, o.h = h;
    return o;
}

// Presses a key by its toolkit code, one frame each.
void press(int code) {
    // The named keys need their Allegro form because their toolkit codes differ from the ASCII
    // value sent: backspace is 8 but has code 127, and delete is 127 but has code 128. Other codes
    // go out as the character itself with scancode 0, and code 0 becomes a key without a
    // character.
    switch (code) {
        case EVT_KEY_BACKSPACE:
            script_key(KEY_BACKSPACE, 8);
            break;
        case EVT_KEY_DELETE:
            script_key(KEY_DEL, 127);
            break;
        case EVT_KEY_LEFT:
            script_key(KEY_LEFT, 0);
            break;
        case EVT_KEY_RIGHT:
            script_key(KEY_RIGHT, 0);
            break;
        case EVT_KEY_ENTER:
            script_key(KEY_ENTER, 13);
            break;
        case EVT_KEY_ESCAPE:
            script_key(KEY_ESC, 27);
            break;
        case EVT_KEY_TAB:
            script_key(KEY_TAB, 9);
            break;
        default:
            script_key(0, code);
            break;
    }
}

void press_all(const std::vector<int> &codes) {
    for (int c : codes)
        press(c);
}

constexpr int BS = EVT_KEY_BACKSPACE, DEL = EVT_KEY_DELETE, LEFT = EVT_KEY_LEFT,
              RIGHT = EVT_KEY_RIGHT, ESC = EVT_KEY_ESCAPE, TAB = EVT_KEY_TAB, RET = EVT_KEY_ENTER;

// A dialog at (60, 50), 200 by 100: one edit field (object 1) and the exit
// and default button "OK" (object 2) at screen (120, 120), 66 by 12.
struct OneField {
    char text[64];
    char templ[64];
    // Holds pointers to text and templ of this same object, and the tree points to it in turn. A
    // copied OneField would still edit the original's buffers, so build each one in place.
    TextSpec spec;
    char ok[3] = "OK";
    TreeObject tree[3];

    // The strings are copied into the object's own arrays, since the dialog writes into the text
    // and must not touch a literal.
    OneField(const char *initial, const char *templ_text, uint16_t valid) {
        std::snprintf(text, sizeof text, "%s", initial);
        std::snprintf(templ, sizeof templ, "%s", templ_text);
        spec = {text, templ, valid, 0};
        tree[0] = node(-1, 1, 2, OBJ_TYPE_BOX, OBJ_FLAG_FRAMED, 60, 50, 200, 100);
        tree[0].frame = OBJ_FRAME_INSIDE;
        // Relative to the box at (60, 50), this puts the field at screen (76, 66), the place that
        // the pixel counts and clicks below rely on.
        tree[1] = node(2, -1, -1, OBJ_TYPE_EDIT_TEXT, 0, 16, 16, 120, 8);
        tree[1].spec.text = &spec;
        // Return chooses this object through the default flag, a click through the exit flag. The
        // last flag marks the final record of the tree and has to stay when a test changes the
        // others.
        tree[2] = node(0, -1, -1, OBJ_TYPE_STRING,
                       OBJ_FLAG_FRAMED | OBJ_FLAG_EXIT | OBJ_FLAG_DEFAULT | OBJ_FLAG_LAST, 60, 70,
                       66, 12);
        tree[2].spec.string = ok;
    }
};

class Dialog : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        script_overrun_limit(1000);
    }
};

// One editing run: the keys are pressed in order on the initial text, then Return ends the dialog,
// and text and cursor are compared.
struct EditCase {
    const char *name;
    const char *initial;
    uint16_t valid;
    std::vector<int> keys;
    const char *text;
    int cursor;
};

TEST_F(Dialog, EditingKeysFollowTheTable) {
    // Three places make a capacity of three characters, which the rows about a full field depend
    // on.
    const char *three = "___";
    // In a full field a character typed at the end replaces the last one: "123" and '4' give
    // "124". Typed further left it is inserted and the last one drops out: "abc" with the cursor
    // moved from 3 to 1 and 'X' becomes "aXb", cursor 2.
    const EditCase cases[] = {
        {"digits typed in order", "", TEXT_VALID_DIGITS, {'1', '2', '3'}, "123", 3},
        {"fourth digit replaces the third", "", TEXT_VALID_DIGITS, {'1', '2', '3', '4'}, "124", 3},
        {"letter rejected in a digit field", "", TEXT_VALID_DIGITS, {'1', 'x', '2'}, "12", 2},
        {"minus sign at 0", "", TEXT_VALID_DIGITS, {'-', '1'}, "-1", 2},
        {"minus sign elsewhere rejected", "", TEXT_VALID_DIGITS, {'1', '-', '2'}, "12", 2},
        {"minus sign at 0 before digits", "12", TEXT_VALID_DIGITS, {LEFT, LEFT, '-'}, "-12", 1},
        {"hex accepts f, rejects g", "", TEXT_VALID_HEX, {'g', 'f', 'A'}, "fA", 2},
        {"full field inserts, dropping the last",
         "abc",
         TEXT_VALID_ANY,
         {LEFT, LEFT, 'X'},
         "aXb",
         2},
        {"insert into a short text", "ac", TEXT_VALID_ANY, {LEFT, 'b'}, "abc", 2},
        {"backspace at 0 changes nothing", "abc", TEXT_VALID_ANY, {LEFT, LEFT, LEFT, BS}, "abc", 0},
        {"backspace at the end", "abc", TEXT_VALID_ANY, {BS}, "ab", 2},
        {"delete at the end deletes backwards", "abc", TEXT_VALID_ANY, {DEL}, "ab", 2},
        {"delete in the middle deletes backwards", "abc", TEXT_VALID_ANY, {LEFT, DEL}, "ac", 1},
        {"left at 0 stays", "ab", TEXT_VALID_ANY, {LEFT, LEFT, LEFT}, "ab", 0},
        {"right at the end stays", "ab", TEXT_VALID_ANY, {LEFT, RIGHT, RIGHT}, "ab", 2},
        {"escape empties the field", "abc", TEXT_VALID_ANY, {ESC}, "", 0},
        {"escape then typing starts afresh", "12", TEXT_VALID_DIGITS, {ESC, '7'}, "7", 1},
        {"control characters are typed characters", "", TEXT_VALID_ANY, {1}, "\x01", 1},
        {"keys without a character do nothing", "a", TEXT_VALID_ANY, {0, 'b'}, "ab", 2},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        script_reset();
        OneField d(c.initial, three, c.valid);
        press_all(c.keys);
        press(RET);
        EXPECT_EQ(dlg_run(d.tree, 0), 2);
        EXPECT_STREQ(d.text, c.text);
        // The cursor position is a global that keeps its last value after the run, so it can be
        // read here.
        EXPECT_EQ(dlg_cursor_pos, c.cursor);
        EXPECT_EQ(d.tree[1].flags & OBJ_FLAG_SELECTED, 0) << "the field stays active";
        // The object that ended the dialog keeps its selected flag, so a caller that uses the tree
        // again has to clear it.
        EXPECT_EQ(d.tree[2].flags & OBJ_FLAG_SELECTED, OBJ_FLAG_SELECTED);
    }
}

DlgRunExtras selecting() {
    return {.select_text = true,
            .refuse_control = false,
            .key = nullptr,
            .wheel = nullptr,
            .context = nullptr};
}

TEST_F(Dialog, ASelectedTextIsReplacedByTheFirstCharacterTheFieldTakes) {
    const char *three = "___";
    // A refused character still ends the selection: in "25" the 'x' is dropped, and '7' is then
    // added to give "257". Left moves the cursor from 3 to 2 as well, so in "256" the '1' goes in
    // at 2, pushes out the 6 and gives "251".
    const EditCase cases[] = {
        {"a digit replaces the number", "256", TEXT_VALID_DIGITS, {'3', '2'}, "32", 2},
        {"a minus sign replaces it too", "256", TEXT_VALID_DIGITS, {'-', '4'}, "-4", 2},
        {"a letter in a digit field only ends the selection",
         "25",
         TEXT_VALID_DIGITS,
         {'x', '7'},
         "257",
         3},
        {"backspace removes the whole text", "256", TEXT_VALID_DIGITS, {BS}, "", 0},
        {"delete removes it too", "256", TEXT_VALID_DIGITS, {DEL, '8'}, "8", 1},
        {"escape empties as ever", "256", TEXT_VALID_DIGITS, {ESC, '9'}, "9", 1},
        {"left ends the selection and moves", "256", TEXT_VALID_DIGITS, {LEFT, '1'}, "251", 3},
        {"right ends it at the end", "40", TEXT_VALID_DIGITS, {RIGHT, '0'}, "400", 3},
        {"then backspace deletes one", "256", TEXT_VALID_DIGITS, {RIGHT, BS}, "25", 2},
        {"then digits insert", "256", TEXT_VALID_DIGITS, {'1', '2', '8'}, "128", 3},
        {"enter at once takes the text", "256", TEXT_VALID_DIGITS, {}, "256", 3},
        {"an empty text has nothing selected", "", TEXT_VALID_ANY, {'a'}, "a", 1},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        script_reset();
        OneField d(c.initial, three, c.valid);
        press_all(c.keys);
        press(RET);
        EXPECT_EQ(dlg_run_with(d.tree, 0, selecting()), 2);
        EXPECT_STREQ(d.text, c.text);
        EXPECT_EQ(dlg_cursor_pos, c.cursor);
        // The selection must be over after each run, also when Return came first and no key
        // touched the text.
        EXPECT_EQ(dlg_text_selected, 0);
    }
}

// Field at (76, 66): its three places are the cells from x 76 on, 8 rows high.
TEST_F(Dialog, ASelectedTextIsShownInvertedUntilTheFirstKey) {
    test_install_fonts();
    OneField d("256", "___", TEXT_VALID_DIGITS);
    // Puts the tree on the screen before the run, so the counts from the first poll on are taken
    // over a drawn field.
    tree_draw(d.tree, 0, 8, 0, 0, 0, 0);
    std::vector<int> ink;
    // Each poll records the ink in the field's 24 by 8 cells, so the first entry shows the opening
    // state and the last the state after the '4'.
    script_on_poll([&] { ink.push_back(test_count(76, 66, 99, 73, 1)); });
    press('4');
    press(RET);
    EXPECT_EQ(dlg_run_with(d.tree, 0, selecting()), 2);
    ASSERT_GE(ink.size(), 2u);
    // Half of the 192 pixels divides the two looks: inverted digits leave most of their cells in
    // ink, while plain digits cover the smaller part.
    EXPECT_GT(ink.front(), 24 * 8 / 2) << "the digits stand on cells of the ink colour";
    EXPECT_LT(ink.back(), 24 * 8 / 2) << "one digit in ink on the field's colour";
    // Without the extras the field opens as it always has.
    script_reset();
    OneField plain("256", "___", TEXT_VALID_DIGITS);
    tree_draw(plain.tree, 0, 8, 0, 0, 0, 0);
    std::vector<int> plain_ink;
    script_on_poll([&] { plain_ink.push_back(test_count(76, 66, 99, 73, 1)); });
    press(RET);
    EXPECT_EQ(dlg_run(plain.tree, 0), 2);
    ASSERT_FALSE(plain_ink.empty());
    EXPECT_LT(plain_ink.front(), 24 * 8 / 2);
}

TEST_F(Dialog, ControlCharactersAreRefusedWhereTheCallerAsks) {
    OneField d("x", "_____", TEXT_VALID_ANY);
    // The codes 3, 1 and 31 lie below the space and must be dropped. The space, 32, is the first
    // one accepted, so "x" becomes "xy ".
    press_all({3, 'y', 1, 31, ' '});
    press(RET);
    DlgRunExtras extras = {};
    extras.refuse_control = true;
    EXPECT_EQ(dlg_run_with(d.tree, 0, extras), 2);
    EXPECT_STREQ(d.text, "xy ");
}

// A key hook that counts what it sees, takes 'k', ends the dialog with object
// 1 on 'e' and passes the rest; a wheel hook that adds the steps.
struct Hooks {
    std::vector<int> keys;
    int wheel = 0;
    // Static, so that it fits a plain function pointer; the instance comes back through the
    // context.
    static int key(void *context, int code) {
        Hooks &h = *static_cast<Hooks *>(context);
        h.keys.push_back(code);
        // Taken keeps the key from the field, a number of 1 or more here ends the dialog with that
        // object, and pass lets the dialog handle the key as usual.
        if (code == 'k') return DLG_KEY_TAKEN;
        if (code == 'e') return 1;
        return DLG_KEY_PASS;
    }
    static void turn(void *context, int steps) { static_cast<Hooks *>(context)->wheel += steps; }
};

TEST_F(Dialog, HooksSeeKeysAndTheWheelFirst) {
    Hooks hooks;
    const DlgRunExtras extras = {.select_text = false,
                                 .refuse_control = false,
                                 .key = Hooks::key,
                                 .wheel = Hooks::turn,
                                 .context = &hooks};
    OneField d("", "_____", TEXT_VALID_ANY);
    press_all({'a', 'k'});
    // Page Down and Home have character code 0, so the hook has to be given their jump key codes
    // to tell them apart.
    script_key(KEY_PGDN, 0);
    script_key(KEY_HOME, 0);
    script_wheel(2);
    script_wheel(-3);
    press('b');
    press('e');
    // The hook's answer ends the run with object 1, although that is the edit field and has no
    // exit flag.
    EXPECT_EQ(dlg_run_with(d.tree, 0, extras), 1);
    EXPECT_STREQ(d.text, "ab");
    EXPECT_EQ(hooks.keys, (std::vector<int>{'a', 'k', EVT_KEY_PAGE_DOWN, EVT_KEY_HOME, 'b', 'e'}));
    // The steps are added with their sign: 2 - 3 = -1.
    EXPECT_EQ(hooks.wheel, -1);
    // Enter reaches the hook too; passed on, it chooses the default.
    hooks.keys.clear();
    script_reset();
    press(RET);
    EXPECT_EQ(dlg_run_with(d.tree, 0, extras), 2);
    EXPECT_EQ(hooks.keys, (std::vector<int>{EVT_KEY_ENTER}));
}

std::vector<int> screen_pixels() {
    std::vector<int> pixels;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            pixels.push_back(test_pixel(x, y));
    return pixels;
}

TEST_F(Dialog, ScreenShowsTheEditedFieldWithItsCursorAfterEveryKey) {
    OneField d("", "Number: ___", TEXT_VALID_DIGITS);
    tree_draw(d.tree, 0, 8, 0, 0, 0, 0);
    // After "123" the cursor goes from 3 to 1, backspace removes the '1' and leaves "23" with the
    // cursor at 0, right moves it to 1, and '9' makes "293" with the cursor at 2.
    press_all({'1', '2', '3', LEFT, LEFT, BS, RIGHT, '9'});
    press(RET);
    EXPECT_EQ(dlg_run(d.tree, 0), 2);
    EXPECT_STREQ(d.text, "293");
    const std::vector<int> after = screen_pixels();
    // The same final state drawn afresh: the field active with its cursor at 2.
    clear_to_color(test_screen(), 0);
    // The run left the button selected in the tree, while the screen still shows it as before.
    // Without clearing the flag the fresh drawing would not be of the same state.
    d.tree[2].flags &= static_cast<uint8_t>(~OBJ_FLAG_SELECTED);
    // The selected flag makes this the active field, which is drawn with a cursor at
    // dlg_cursor_pos, so both have to be set before drawing.
    d.tree[1].flags |= OBJ_FLAG_SELECTED;
    dlg_cursor_pos = 2;
    tree_draw(d.tree, 0, 8, 0, 0, 0, 0);
    EXPECT_EQ(after, screen_pixels());
}

TEST_F(Dialog, BeginEditPutsTheCursorAtTheEndAndReportsTheCapacity) {
    OneField d("ab", "Label: _____", TEXT_VALID_ANY);
    int16_t n = -1;
    EXPECT_EQ(dlg_begin_edit(&d.tree[1], &n), d.text);
    // The capacity of a plain field is the number of places in its template, here the five
    // underscores and not the label.
    EXPECT_EQ(n, 5);
    EXPECT_EQ(dlg_cursor_pos, 2);
    EXPECT_TRUE(d.tree[1].flags & OBJ_FLAG_SELECTED);

    d.tree[1].type = OBJ_TYPE_SCROLL_EDIT_TEXT;
    d.spec.length = 40;
    dlg_begin_edit(&d.tree[1], &n);
    // A scrolling field goes by its buffer length instead: 40 bytes less one for the terminating
    // zero.
    EXPECT_EQ(n, 39);
}

TEST_F(Dialog, TextNeverGrowsPastItsBuffer) {
    // Buffers of 4 bytes whose templates promise more places than that.
    struct Field {
        uint8_t type;
        const char *templ;
        int16_t length;
    } fields[] = {{OBJ_TYPE_EDIT_TEXT, "a_b: __________", 4},
                  {OBJ_TYPE_SCROLL_EDIT_TEXT, "__________", 4}};
    for (const Field &f : fields) {
        script_reset();
        OneField d("", f.templ, TEXT_VALID_ANY);
        // Exactly 4 bytes on the heap, in place of the 64 in OneField, so that the text has no
        // spare room behind it.
        std::vector<char> buffer(4, '\0');
        d.spec.text = buffer.data();
        d.spec.length = f.length;
        d.tree[1].type = f.type;
        script_keys("abcdefgh");
        script_idle(8);
        press(LEFT);
        press('Z');
        press(RET);
        dlg_run(d.tree, 0);
        // Three characters fit beside the terminator. From 'd' on each letter replaces the third,
        // which ends as "abh"; left moves the cursor to 2, and 'Z' goes in there and pushes out
        // the 'h'.
        EXPECT_STREQ(buffer.data(), "abZ");
    }
}

// Edit fields 2 and 4, a hidden edit field 3 between them, a string 1 and the
// button 5 as the last record.
struct TwoFields {
    // Text i belongs to object 2 + i, so texts[1] is the one of the hidden field.
    char texts[3][8] = {"", "h", ""};
    char templ[8] = "___";
    TextSpec specs[3];
    char ok[3] = "OK";
    char label[6] = "Label";
    TreeObject tree[6];

    TwoFields() {
        for (int i = 0; i < 3; i++)
            specs[i] = {texts[i], templ, TEXT_VALID_ANY, 0};
        tree[0] = node(-1, 1, 5, OBJ_TYPE_BOX, 0, 60, 50, 200, 100);
        tree[1] = node(2, -1, -1, OBJ_TYPE_STRING, 0, 8, 4, 40, 8);
        tree[1].spec.string = label;
        for (int i = 0; i < 3; i++) {
            // The fields stand 12 pixels apart, at screen y 66, 78 and 90, and next runs 3, 4, 5
            // so that the third one leads on to the button.
            tree[2 + i] = node(static_cast<int16_t>(3 + i), -1, -1, OBJ_TYPE_EDIT_TEXT, 0, 16,
                               static_cast<int16_t>(16 + 12 * i), 40, 8);
            tree[2 + i].spec.text = &specs[i];
        }
        // The hidden field stays in the chain of siblings, so a search for the next field does
        // come across it and has to step over it.
        tree[3].flags = OBJ_FLAG_HIDDEN;
        // There is no default flag, so Return would not end this dialog; its tests finish with a
        // click on the button.
        tree[5] = node(0, -1, -1, OBJ_TYPE_STRING, OBJ_FLAG_FRAMED | OBJ_FLAG_EXIT | OBJ_FLAG_LAST,
                       60, 70, 66, 12);
        tree[5].spec.string = ok;
    }
};

TEST_F(Dialog, TabGoesTwoFourTwoSkippingTheHiddenField) {
    TwoFields d;
    // Starting at 0 picks the first edit field, object 2. 'a' goes there, 'x' into 4, 'y' into 2
    // again after the wrap, and 'z' into 4, each time at the end of the text, which gives "ay" and
    // "xz".
    press_all({'a', TAB, 'x', TAB, 'y', TAB, 'z'});
    script_move(130, 125); // onto the button
    script_buttons(1);
    EXPECT_EQ(dlg_run(d.tree, 0), 5);
    EXPECT_STREQ(d.texts[0], "ay");
    EXPECT_STREQ(d.texts[1], "h") << "the hidden field is never edited";
    EXPECT_STREQ(d.texts[2], "xz");
    for (int i = 2; i <= 4; i++)
        EXPECT_EQ(d.tree[i].flags & OBJ_FLAG_SELECTED, 0);
}

TEST_F(Dialog, ClickOnAnotherFieldMakesItActiveWithTheCursorAtItsEnd) {
    TwoFields d;
    std::strcpy(d.texts[2], "pq");
    script_move(80, 90); // field 4 at screen (76, 90)
    script_buttons(1);
    // The release is needed so that the later press on the button is a new one.
    script_buttons(0);
    press('r');
    script_move(130, 125);
    script_buttons(1);
    // The run starts in field 2, so the 'r' can reach field 4 only through the click. It lands
    // behind "pq" although the click was near the field's left edge.
    EXPECT_EQ(dlg_run(d.tree, 2), 5);
    EXPECT_STREQ(d.texts[0], "");
    EXPECT_STREQ(d.texts[2], "pqr");
}

TEST_F(Dialog, ReturnChoosesTheDefaultObjectEvenWhenItIsNoExit) {
    OneField d("", "___", TEXT_VALID_ANY);
    // Assigning instead of masking takes exit and default away together, so Return has only object
    // 1 to find.
    d.tree[2].flags = OBJ_FLAG_LAST; // neither exit nor default
    d.tree[1].flags = OBJ_FLAG_DEFAULT;
    press(RET);
    EXPECT_EQ(dlg_run(d.tree, 0), 1);
}

TEST_F(Dialog, ReturnWithoutADefaultObjectDoesNothing) {
    OneField d("", "___", TEXT_VALID_ANY);
    // The exit flag stays, so the click further down can still end the dialog.
    d.tree[2].flags &= static_cast<uint8_t>(~OBJ_FLAG_DEFAULT);
    press(RET);
    press('k');
    script_move(130, 125);
    script_buttons(1);
    EXPECT_EQ(dlg_run(d.tree, 0), 2);
    EXPECT_STREQ(d.text, "k") << "the loop went on after Return";
}

TEST_F(Dialog, EitherButtonPressOnAnExitObjectEndsTheDialog) {
    // 1 is the left button and 2 the right.
    for (int button : {1, 2}) {
        script_reset();
        OneField d("", "___", TEXT_VALID_ANY);
        script_move(130, 125);
        script_buttons(button);
        EXPECT_EQ(dlg_run(d.tree, 0), 2) << "button " << button;
        EXPECT_EQ(script_remaining(), 0);
    }
}

TEST_F(Dialog, PressOnANonExitObjectDoesNothing) {
    OneField d("", "___", TEXT_VALID_ANY);
    script_move(200, 60); // the root, no exit
    script_buttons(1);
    script_buttons(0);
    press(RET);
    EXPECT_EQ(dlg_run(d.tree, 0), 2);
    // The Return was used up, so it ended the dialog and not the press on the root.
    EXPECT_EQ(script_remaining(), 0);
}

TEST_F(Dialog, ClickOutsideTheDialogActsOnTheLastHoverObject) {
    OneField d("", "___", TEXT_VALID_ANY);
    // Without a default, the result 2 can only come from the press.
    d.tree[2].flags &= static_cast<uint8_t>(~OBJ_FLAG_DEFAULT);
    script_move(130, 125); // on the button
    // The pointer leaves without crossing the root, so the button remains the hover object, and
    // the press at (5, 5) counts as one on it.
    script_move(5, 5);     // straight outside the dialog
    script_buttons(1);
    EXPECT_EQ(dlg_run(d.tree, 0), 2);
}

TEST_F(Dialog, HoverOverTheRootThenOutsideDoesNotChoose) {
    OneField d("", "___", TEXT_VALID_ANY);
    script_move(130, 125); // the button
    // The root replaces the button as hover object. It has no exit flag, so the press outside must
    // be ignored and the Return left to end the dialog.
    script_move(200, 140); // the root
    script_move(5, 5);     // outside: the root stays the hover object
    script_buttons(1);
    script_buttons(0);
    press(RET);
    EXPECT_EQ(dlg_run(d.tree, 0), 2);
    EXPECT_EQ(script_remaining(), 0) << "the press outside chose something";
}

TEST_F(Dialog, PointerFormFromBeforeTheCallIsBackAfterIt) {
    // A form that the dialog itself does not set here, so finding it again afterwards shows it was
    // put back.
    gfx_mouse_cursor(GFX_CURSOR_BUSY, nullptr);
    OneField d("", "___", TEXT_VALID_ANY);
    script_move(80, 67); // over the edit field: the text beam
    script_move(130, 125);
    script_move(80, 67);
    script_buttons(1);
    press(RET);
    dlg_run(d.tree, 0);
    EXPECT_EQ(gfx_cursor_kind, GFX_CURSOR_BUSY);
    // The form is global, so the arrow is set again for the tests that follow.
    gfx_mouse_cursor(GFX_CURSOR_ARROW, nullptr);
}

TEST_F(Dialog, PointerIsTheTextBeamOverEditFieldsAndTheArrowElsewhere) {
    OneField d("", "___", TEXT_VALID_ANY);
    std::vector<int> kinds; // the pointer form before each poll
    script_on_poll([&] { kinds.push_back(gfx_cursor_kind); });
    script_move(80, 67); // poll 1: over the edit field
    script_idle(1);
    script_move(5, 5); // poll 3: outside the dialog, the form stays
    script_idle(1);
    script_move(130, 125); // poll 5: over the button
    script_idle(1);
    script_buttons(1);
    EXPECT_EQ(dlg_run(d.tree, 0), 2);
    // Seven frames are queued and the callback runs before each takes effect, so kinds[n] is the
    // form that poll n left behind: kinds[1] follows the move onto the field, kinds[3] the one
    // outside, kinds[5] the one onto the button.
    ASSERT_EQ(kinds.size(), 7u);
    EXPECT_EQ(kinds[0], GFX_CURSOR_ARROW);
    EXPECT_EQ(kinds[1], GFX_CURSOR_TEXT);
    EXPECT_EQ(kinds[3], GFX_CURSOR_TEXT);
    EXPECT_EQ(kinds[5], GFX_CURSOR_ARROW);
    EXPECT_EQ(gfx_cursor_kind, GFX_CURSOR_ARROW);
}

TEST_F(Dialog, DialogWithoutEditFieldsIgnoresKeysButReturn) {
    OneField d("", "___", TEXT_VALID_ANY);
    d.tree[1].type = OBJ_TYPE_STRING;
    // A writable array, so that a key wrongly taken as editing would change it and show in the
    // comparison at the end.
    static char label[] = "label";
    d.tree[1].spec.string = label;
    script_keys("abc\t");
    press(ESC);
    press(RET);
    EXPECT_EQ(dlg_run(d.tree, 0), 2);
    EXPECT_STREQ(label, "label");
}

} // namespace
