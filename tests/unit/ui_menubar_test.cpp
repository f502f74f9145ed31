// The menu bar on the application's menu tree: showing and removing it,
// tracking step by step (open, highlight, move, disabled items, close with
// the screen restored exactly, two titles side by side), and the menu inside
// the multi-event wait (selection, the timer held back, movement needed).
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <vector>

#include "data/app_resource.hpp"
#include "input/poll.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/menubar.hpp"
#include "ui/resource.hpp"
#include "ui/wait.hpp"

namespace {

// Objects of the application's menu tree.
constexpr int TITLE_SYMBOL = 3, TITLE_FILE = 4, AREA = 5, BOX_SYMBOL = 6, ITEM_ABOUT = 7,
              BOX_FILE = 8, ITEM_SQUEEZE = 9, ITEM_BLEND = 10, ITEM_FORCE = 11, ITEM_QUIT = 12,
              ITEM_AUGMENT = 13;

// Screen points on the titles and the items of the " File" menu.
constexpr int ON_SYMBOL_X = 20, ON_FILE_X = 60, TITLE_Y = 5;
// Gives a y inside the item's row. Rows are 8 high, and the order on screen is not the index
// order: ITEM_AUGMENT is 13 but sits above ITEM_QUIT, which is 12.
int item_y(int item) {
    switch (item) {
        case ITEM_SQUEEZE:
            return 14;
        case ITEM_BLEND:
            return 22;
        case ITEM_FORCE:
            return 30;
        case ITEM_AUGMENT:
            return 38;
        default:
            return 46; // Quit
    }
}

// Counts the pixels that differ inside a rectangle whose corners are both included. The snapshots
// are row by row with 320 to a row, so x2 may be at most 319 and y2 at most 199.
int differences(const std::vector<int> &a, const std::vector<int> &b, int x1, int y1, int x2,
                int y2) {
    int n = 0;
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            n += a[y * 320 + x] != b[y * 320 + x];
    return n;
}

bool selected(const TreeObject &o) {
    return o.flags & OBJ_FLAG_SELECTED;
}

// Shows the bar over a known pattern and keeps two snapshots: background from before the bar,
// shown with the bar and no menu open. Tests compare against shown to prove that a closed menu
// left nothing behind.
class Menubar : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        script_overrun_limit(1000);
        ASSERT_EQ(res_install(app_resource_block()), 1);
        ASSERT_EQ(res_get_address(RES_TREE, APP_TREE_MENU, &tree), 1);
        // Colours run from 16 to 215, so a pixel drawn in a colour below 16 counts as a difference
        // wherever it falls.
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                putpixel(test_screen(), x, y, 16 + ((x * 3 + y) % 200));
        background = test_snapshot();
        // The background has to be taken before this call and shown right after it; the tracker is
        // started once the bar is up.
        menubar_show(tree, 1);
        shown = test_snapshot();
        menubar_tracker_begin(&t);
    }
    // The tracker ends before the bar is removed, the reverse of the set-up. This also runs after
    // a test that has removed the bar itself, so a second removal has to be accepted.
    void TearDown() override {
        menubar_tracker_end(&t);
        menubar_show(tree, 0);
    }
    ObjectTree tree = nullptr;
    // Holds the open title, its box and the highlighted item, each 0 when there is none. Tests
    // that go through evt_wait_multi do not pass it; they see the menu only through the tree's
    // flags and the screen.
    MenuTracker t;
    std::vector<int> background, shown;
};

TEST_F(Menubar, ShowSetsTheWidthsAndDrawsOnlyTheBar) {
    EXPECT_EQ(tree[0].w, 320);
    EXPECT_EQ(tree[1].w, 320);
    EXPECT_EQ(tree[AREA].w, 320);
    EXPECT_TRUE(menubar_is_shown());
    // The bar covers rows 0 to 10, which is 3520 pixels; more than 2880 of them must have changed,
    // and none below.
    EXPECT_GT(differences(shown, background, 0, 0, 319, 10), 320 * 9);
    EXPECT_EQ(differences(shown, background, 0, 11, 319, 199), 0) << "a drop-down was drawn";
}

TEST_F(Menubar, RemovingTheBarPutsBackWhatItCovered) {
    TreeObject other[1] = {};
    menubar_show(other, 0); // not the shown bar: nothing happens
    EXPECT_TRUE(menubar_is_shown());
    EXPECT_EQ(test_snapshot(), shown);
    menubar_show(tree, 0);
    EXPECT_FALSE(menubar_is_shown());
    EXPECT_EQ(test_snapshot(), background);
}

TEST_F(Menubar, TitleOpensWithoutAClickAndClosesRestoringTheScreen) {
    // The result is 1 on the step that opens a menu, and 0 when the pointer only moves onto an
    // item or the menu closes.
    EXPECT_EQ(menubar_track(&t, ON_SYMBOL_X, TITLE_Y), 1);
    EXPECT_EQ(t.title, TITLE_SYMBOL);
    EXPECT_EQ(t.box, BOX_SYMBOL);
    EXPECT_EQ(t.item, 0);
    EXPECT_TRUE(selected(tree[TITLE_SYMBOL]));
    const std::vector<int> open = test_snapshot();
    // The box (16, 11, 88 by 8) with its ring from (15, 10) to (104, 19).
    EXPECT_GT(differences(open, shown, 16, 11, 103, 18), 0);
    // Nothing below row 19 or right of column 104 may change, so the drawing stays within the box
    // and its ring.
    EXPECT_EQ(differences(open, shown, 0, 20, 319, 199), 0);
    EXPECT_EQ(differences(open, shown, 105, 11, 319, 199), 0);

    EXPECT_EQ(menubar_track(&t, 20, 14), 0); // onto the item
    EXPECT_EQ(t.item, ITEM_ABOUT);
    EXPECT_TRUE(selected(tree[ITEM_ABOUT]));

    EXPECT_EQ(menubar_track(&t, 200, 120), 0); // away
    EXPECT_EQ(t.title, 0);
    EXPECT_EQ(t.box, 0);
    EXPECT_EQ(t.item, 0);
    EXPECT_FALSE(selected(tree[TITLE_SYMBOL]));
    EXPECT_FALSE(selected(tree[ITEM_ABOUT]));
    EXPECT_EQ(test_snapshot(), shown);
}

TEST_F(Menubar, SidewaysOffTheTitleOntoTheEmptyBarCloses) {
    menubar_track(&t, ON_FILE_X, TITLE_Y);
    EXPECT_EQ(t.box, BOX_FILE);
    // Only x changes: the pointer is still at the bar's height but past both titles, and that
    // alone has to close the menu.
    EXPECT_EQ(menubar_track(&t, 200, TITLE_Y), 0);
    EXPECT_EQ(t.box, 0);
    EXPECT_EQ(test_snapshot(), shown);
}

TEST_F(Menubar, ItemsHighlightInTurnAndADisabledItemNever) {
    menubar_track(&t, ON_FILE_X, TITLE_Y);
    menubar_track(&t, ON_FILE_X, item_y(ITEM_SQUEEZE));
    EXPECT_EQ(t.item, ITEM_SQUEEZE);
    menubar_track(&t, ON_FILE_X + 5, item_y(ITEM_SQUEEZE) + 2); // within the item
    EXPECT_EQ(t.item, ITEM_SQUEEZE);
    menubar_track(&t, ON_FILE_X, item_y(ITEM_BLEND));
    EXPECT_EQ(t.item, ITEM_BLEND);
    EXPECT_FALSE(selected(tree[ITEM_SQUEEZE]));
    EXPECT_TRUE(selected(tree[ITEM_BLEND]));

    menubar_enable_item(tree, ITEM_FORCE, 0);
    EXPECT_TRUE(tree[ITEM_FORCE].flags & OBJ_FLAG_DISABLED);
    menubar_track(&t, ON_FILE_X, item_y(ITEM_FORCE));
    // The pointer is on the disabled item, yet the highlight stays on the last enabled one instead
    // of being cleared. A press relies on this when it picks the item.
    EXPECT_EQ(t.item, ITEM_BLEND) << "the disabled item took the highlight";
    EXPECT_FALSE(selected(tree[ITEM_FORCE]));

    menubar_track(&t, ON_FILE_X, item_y(ITEM_QUIT));
    EXPECT_EQ(t.item, ITEM_QUIT);
    // Goes up from y 46 to 38. A search that took the items in index order or link order as their
    // order on screen would go wrong here.
    menubar_track(&t, ON_FILE_X, item_y(ITEM_AUGMENT));
    EXPECT_EQ(t.item, ITEM_AUGMENT) << "items go by position, not by link order";
    menubar_track(&t, ON_FILE_X, TITLE_Y); // back on the open title
    // Returning to the title of the open menu keeps both the box and the highlight; the menu is
    // not opened afresh.
    EXPECT_EQ(t.item, ITEM_AUGMENT);
    EXPECT_EQ(t.box, BOX_FILE);

    menubar_enable_item(tree, ITEM_FORCE, 1);
    EXPECT_FALSE(tree[ITEM_FORCE].flags & OBJ_FLAG_DISABLED);
    menubar_close_menu(&t);
    EXPECT_EQ(test_snapshot(), shown);
}

TEST_F(Menubar, MovingToTheNeighbourTitleClosesTheFirstMenuBeforeTheSecondOpens) {
    menubar_track(&t, ON_SYMBOL_X, TITLE_Y);
    menubar_track(&t, 20, 14);
    EXPECT_EQ(menubar_track(&t, ON_FILE_X, TITLE_Y), 1);
    EXPECT_EQ(t.title, TITLE_FILE);
    EXPECT_EQ(t.box, BOX_FILE);
    EXPECT_EQ(t.item, 0);
    EXPECT_FALSE(selected(tree[TITLE_SYMBOL]));
    EXPECT_FALSE(selected(tree[ITEM_ABOUT]));
    EXPECT_TRUE(selected(tree[TITLE_FILE]));
    const std::vector<int> now = test_snapshot();
    // The part of the first box's area that the second box does not cover is back.
    EXPECT_EQ(differences(now, shown, 15, 11, 46, 19), 0);
    // The first title is drawn normal again (up to column 46: the second box's
    // ring starts at (47, 10)).
    EXPECT_EQ(differences(now, shown, 16, 0, 46, 10), 0);
    // The two boxes overlap from column 47 on. Had the second opened first, it would have saved
    // pieces of the first menu as its background, and closing it would bring them back.
    menubar_close_menu(&t);
    EXPECT_EQ(test_snapshot(), shown);
}

// A check mark changes only the flag, to be seen when the menu is next drawn, while
// menubar_title_normal redraws the title at once: 0 highlights it, 1 makes it normal.
TEST_F(Menubar, CheckMarkAndTitleLookChangeTheFlags) {
    menubar_check_item(tree, ITEM_BLEND, 1);
    EXPECT_TRUE(tree[ITEM_BLEND].flags & OBJ_FLAG_CHECKED);
    menubar_check_item(tree, ITEM_BLEND, 0);
    EXPECT_FALSE(tree[ITEM_BLEND].flags & OBJ_FLAG_CHECKED);
    EXPECT_EQ(test_snapshot(), shown) << "check marks are not drawn at once";
    menubar_title_normal(tree, TITLE_FILE, 0);
    EXPECT_TRUE(selected(tree[TITLE_FILE]));
    EXPECT_GT(differences(test_snapshot(), shown, 48, 0, 95, 10), 0);
    menubar_title_normal(tree, TITLE_FILE, 1);
    EXPECT_EQ(test_snapshot(), shown);
}

// The main loop's wait: keys and menu messages, left presses.
int wait_main(EventMessage *m, int16_t *key) {
    // The wait fills all of these, but callers of this helper need only the message and the key.
    int16_t x, y, b, s, c;
    // The count of 4 sits where the timer test passes its 5, but EVT_TIMER is not in the mask, so
    // a wait here ends with a key or a message.
    return evt_wait_multi(EVT_KEYBOARD | EVT_MESSAGE, 1, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, m, 4,
                          0, &x, &y, &b, &s, key, &c);
}

TEST_F(Menubar, LeftPressOnAHighlightedItemDeliversTheMessageAndRestoresTheScreen) {
    // The title has to be visited first, since that opens the menu; the move to the item then sets
    // the highlight that the press chooses.
    script_move(ON_FILE_X, TITLE_Y);
    script_move(ON_FILE_X, item_y(ITEM_SQUEEZE));
    script_buttons(1);
    EventMessage m = {};
    int16_t key = -1;
    EXPECT_EQ(wait_main(&m, &key), EVT_MESSAGE);
    EXPECT_EQ(m.word[0], MSG_MENU_SELECTED);
    EXPECT_EQ(m.word[3], TITLE_FILE);
    EXPECT_EQ(m.word[4], ITEM_SQUEEZE);
    // The menu is closed and the title normal again by the time the message arrives, so the caller
    // has no clean-up to do.
    EXPECT_EQ(test_snapshot(), shown);
    EXPECT_FALSE(selected(tree[ITEM_SQUEEZE]));
    EXPECT_FALSE(selected(tree[TITLE_FILE]));
}

TEST_F(Menubar, PressOnADisabledItemChoosesTheItemHighlightedBefore) {
    menubar_enable_item(tree, ITEM_FORCE, 0);
    script_move(ON_FILE_X, TITLE_Y);
    script_move(ON_FILE_X, item_y(ITEM_BLEND));
    script_move(ON_FILE_X, item_y(ITEM_FORCE));
    script_buttons(1);
    EventMessage m = {};
    int16_t key;
    EXPECT_EQ(wait_main(&m, &key), EVT_MESSAGE);
    // The choice follows the highlight and not the pointer: the press lands at y 30 on ITEM_FORCE,
    // but ITEM_BLEND from y 22 is delivered.
    EXPECT_EQ(m.word[4], ITEM_BLEND);
}

TEST_F(Menubar, PressOnATitleWithNoItemHighlightedDoesNothing) {
    script_move(ON_FILE_X, TITLE_Y);
    script_buttons(1);
    script_buttons(0);
    // The press must not end the wait, so a key is queued to end it. m starts zeroed, and word[0]
    // still being 0 shows that no message was written.
    script_key(KEY_Z, 'z');
    EventMessage m = {};
    int16_t key;
    EXPECT_EQ(wait_main(&m, &key), EVT_KEYBOARD);
    EXPECT_EQ(key, 'z');
    EXPECT_EQ(m.word[0], 0);
}

TEST_F(Menubar, MouseRestingOnATitleOpensNothingUntilItMoves) {
    // Puts the pointer on the title without a scripted move, and the poll below lets that position
    // be taken in, so the wait sees no movement.
    script_reset(ON_FILE_X, TITLE_Y);
    evt_poll(); // the mouse arrives on the title before the wait
    const std::vector<int> before = test_snapshot();
    script_idle(5);
    script_key(KEY_Z, 'z');
    EventMessage m = {};
    int16_t key;
    EXPECT_EQ(wait_main(&m, &key), EVT_KEYBOARD);
    EXPECT_EQ(test_snapshot(), before);
}

TEST_F(Menubar, TimerIsHeldBackWhileAMenuIsOpen) {
    script_move(ON_FILE_X, TITLE_Y);
    script_move(ON_FILE_X, item_y(ITEM_BLEND));
    script_idle(50);
    script_move(200, 150); // leaves the menu: it closes
    script_idle(5);
    EventMessage m = {};
    int16_t x, y, b, s, key, c;
    const int result = evt_wait_multi(EVT_TIMER, 1, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &m, 5, 0,
                                      &x, &y, &b, &s, &key, &c);
    EXPECT_EQ(result, EVT_TIMER);
    // With one poll for each scripted step, the two opening moves, 50 idle polls and the closing
    // move make 53, and the timer is due on the next. A smaller count means it fired too early, a
    // larger one that it was late.
    EXPECT_EQ(script_polls(), 54) << "the timer fired while the menu was open, or late";
    EXPECT_EQ(test_snapshot(), shown);
}

TEST_F(Menubar, KeyPressWhileAMenuIsOpenClosesTheMenuBeforeTheWaitReturns) {
    script_move(ON_FILE_X, TITLE_Y);
    script_move(ON_FILE_X, item_y(ITEM_BLEND));
    script_key(KEY_Z, 'z');
    EventMessage m = {};
    int16_t key;
    // An item is highlighted, but the key must not choose it: the result is the keyboard event
    // alone, and the menu is gone from both the screen and the flags.
    EXPECT_EQ(wait_main(&m, &key), EVT_KEYBOARD);
    EXPECT_EQ(key, 'z');
    EXPECT_EQ(test_snapshot(), shown);
    EXPECT_FALSE(selected(tree[TITLE_FILE]));
    EXPECT_FALSE(selected(tree[ITEM_BLEND]));
}

} // namespace
