// The event waits: button counts, timer spans, rectangles, the multi-event
// wait with several kinds at once, its named request, and giving up the
// processor while idle.
#include <gtest/gtest.h>

#include <allegro.h>

#include <functional>

#include "data/app_resource.hpp"
#include "input/poll.hpp"
#include "input/poll_internal.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/menubar.hpp"
#include "ui/resource.hpp"
#include "ui/wait.hpp"

namespace {

// Each test queues scripted input, which the waits consume one entry per poll, then runs a wait
// and checks its outputs together with the number of polls it used. The script is filled before
// the wait starts, because the wait does not return until its condition holds. Entries left over
// show that a wait stopped at the right poll, and a second wait in the same test carries on from
// there. The output fields start at -1, so a value of 0 proves that the wait wrote it.
class Wait : public ::testing::Test {
  protected:
    void SetUp() override { test_screen_open(0); }

    // evt_wait_multi with everything but the kinds, clicks and button description zero.
    int multi(int kinds, int clicks = 0, int mask = 0, int state = 0, int low = 0) {
        // The first rectangle comes from r1, the five zeros after it are the second rectangle, and
        // the 0 after low is the timer's high word.
        return evt_wait_multi(kinds, clicks, mask, state, r1.mode, r1.x, r1.y, r1.w, r1.h, 0, 0, 0,
                              0, 0, &message, low, 0, &x, &y, &buttons, &shift, &key, &count);
    }
    struct {
        int mode, x, y, w, h;
    } r1 = {0, 0, 0, 0, 0};
    EventMessage message = {};
    int16_t x = -1, y = -1, buttons = -1, shift = -1, key = -1, count = -1;
};

TEST_F(Wait, ButtonWaitWithCountZeroReturnsAtOnceWithThePreviousPoll) {
    script_frame(12, 34, 1);
    evt_poll();
    // Taken after the explicit poll, so an equal count later proves that the wait did not poll at
    // all.
    const int polls = script_polls();
    EXPECT_EQ(evt_wait_button(0, 1, 1, &x, &y, &buttons, &shift), 0);
    EXPECT_EQ(script_polls(), polls);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    EXPECT_EQ(buttons, 1);
}

TEST_F(Wait, ButtonWaitCountsPressesHoweverFarApart) {
    script_buttons(1);
    script_buttons(0);
    script_idle(500);
    script_move(5, 6);
    script_buttons(1);
    script_idle(3);
    // The first press and the one after the 500 idle polls make two; the three idle entries behind
    // it stay unread.
    EXPECT_EQ(evt_wait_button(2, 1, 1, &x, &y, &buttons, &shift), 2);
    EXPECT_EQ(script_remaining(), 3);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(buttons, 1);
}

TEST_F(Wait, BothButtonsChangingInOnePollCountOnce) {
    script_buttons(3);
    script_buttons(0);
    script_buttons(2);
    script_idle(1);
    // Were the change from 0 to 3 counted once per button, the wait would end on the first entry
    // and leave three instead of one.
    EXPECT_EQ(evt_wait_button(2, 3, 3, &x, &y, &buttons, &shift), 2);
    EXPECT_EQ(script_remaining(), 1);
}

TEST_F(Wait, ReleaseWaitIgnoresPresses) {
    script_buttons(1);
    script_idle(2);
    script_buttons(0);
    script_idle(1);
    // The wanted state is 0, so the press and the two idle polls pass, and the release in the
    // fourth entry ends the wait.
    EXPECT_EQ(evt_wait_button(1, 1, 0, &x, &y, &buttons, &shift), 1);
    EXPECT_EQ(script_remaining(), 1);
    EXPECT_EQ(buttons, 0);
}

TEST_F(Wait, TimerSpans) {
    script_idle(3000);
    int before = script_polls();
    evt_wait_timer(0, 0);
    EXPECT_EQ(script_polls() - before, 1);
    before = script_polls();
    // The first poll only supplies the starting time; at 1 ms per poll another 1000 are needed,
    // hence 1001.
    evt_wait_timer(1000, 0);
    EXPECT_EQ(script_polls() - before, 1001);
}

TEST_F(Wait, TimerHighWordCountsUnitsOf65536Milliseconds) {
    script_ms_per_poll(4096);
    const int before = script_polls();
    // A high word of 1 is 65536 ms, which is 16 polls of 4096 ms, plus the one that supplies the
    // starting time.
    evt_wait_timer(0, 1);
    EXPECT_EQ(script_polls() - before, 17);
}

TEST_F(Wait, RectangleAlreadySatisfiedReturnsAtTheFirstPoll) {
    script_move(50, 50);
    script_idle(5);
    evt_wait_mouse_rect(EVT_RECT_ENTER, 40, 40, 20, 20, &x, &y, &buttons, &shift);
    EXPECT_EQ(script_polls(), 1);
    // The mouse still rests at (50, 50), outside this rectangle, yet the wait takes one fresh poll
    // before it returns.
    evt_wait_mouse_rect(EVT_RECT_LEAVE, 0, 0, 10, 10, &x, &y, &buttons, &shift);
    EXPECT_EQ(script_polls(), 2);
}

TEST_F(Wait, RectangleEnterAndLeaveFollowTheMouse) {
    script_move(39, 50); // just outside on the left
    script_move(40, 50); // the left edge is inside
    script_move(59, 59);
    script_move(60, 59); // x + w is outside
    script_idle(1);
    evt_wait_mouse_rect(EVT_RECT_ENTER, 40, 40, 20, 20, &x, &y, &buttons, &shift);
    EXPECT_EQ(x, 40);
    // Starts at the third entry: x = 59 is the last column inside, since 40 + 20 - 1 = 59, so only
    // the fourth ends it.
    evt_wait_mouse_rect(EVT_RECT_LEAVE, 40, 40, 20, 20, &x, &y, &buttons, &shift);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 59);
}

TEST_F(Wait, MultiKeyboardEndsOnAKeyWithCodeZero) {
    script_idle(2);
    script_key(KEY_HOME, 0);
    // The key value cannot serve as the sign that a key arrived, as 0 is a valid one here.
    EXPECT_EQ(multi(EVT_KEYBOARD), EVT_KEYBOARD);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(script_polls(), 3);
}

TEST_F(Wait, MultiReportsEveryKindThatHoldsInTheSamePoll) {
    r1 = {EVT_RECT_ENTER, 100, 100, 10, 10};
    script_idle(2);
    script_frame(105, 105, 1, KEY_A, 'a');
    // The idle polls satisfy none of the kinds; the single frame satisfies all three, and the
    // result is their bits joined by OR.
    const int got = multi(EVT_KEYBOARD | EVT_BUTTON | EVT_MOUSE_RECT1, 1, 1, 1);
    EXPECT_EQ(got, EVT_KEYBOARD | EVT_BUTTON | EVT_MOUSE_RECT1);
    EXPECT_EQ(key, 'a');
    EXPECT_EQ(count, 1);
    EXPECT_EQ(x, 105);
}

TEST_F(Wait, MultiButtonCountsClicksAndZeroClicksEndsOnTheFirst) {
    script_buttons(1);
    script_buttons(0);
    script_idle(100);
    script_buttons(1);
    script_idle(1);
    EXPECT_EQ(multi(EVT_BUTTON, 2, 1, 1), EVT_BUTTON);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(script_remaining(), 1);

    // The button is still down from the first half, so it has to be released before another press
    // can count.
    script_buttons(0);
    script_buttons(1);
    count = -1;
    EXPECT_EQ(multi(EVT_BUTTON, 0, 1, 1), EVT_BUTTON);
    EXPECT_EQ(count, 1);
}

TEST_F(Wait, MultiTimerCountsFromThePreviousPoll) {
    evt_poll(); // ticks now T
    script_idle(1500);
    const int before = script_polls();
    // The span runs from the time of the earlier evt_poll, so this takes 1000 polls and not the
    // 1001 of evt_wait_timer.
    EXPECT_EQ(multi(EVT_TIMER, 0, 0, 0, 1000), EVT_TIMER);
    EXPECT_EQ(script_polls() - before, 1000);
}

TEST_F(Wait, MultiWithoutMenuBarNeverProducesAMessage) {
    script_buttons(1);
    script_buttons(0);
    script_key(KEY_B, 'b');
    // A marker value that would be lost if the clicks were taken for a menu selection.
    message.word[0] = 77;
    EXPECT_EQ(multi(EVT_KEYBOARD | EVT_MESSAGE, 1, 3, 3), EVT_KEYBOARD);
    EXPECT_EQ(message.word[0], 77); // only a selection writes the message
    EXPECT_EQ(key, 'b');
}

TEST_F(Wait, WaitsRestOnlyAfterPollsThatSawNoChange) {
    script_move(1, 1);
    script_idle(10);
    script_move(2, 2);
    script_move(3, 3);
    script_key(KEY_Z, 'z');
    EXPECT_EQ(evt_wait_key(), 'z');
    // One move, ten idle polls, two moves and the key make 14 polls; only the ten without a change
    // are followed by a rest.
    EXPECT_EQ(script_polls(), 14);
    EXPECT_EQ(script_idles(), 10);
}

// ---------------------------------------------------------------------------
// The named request
// ---------------------------------------------------------------------------

// One request with a field set that decides when the wait ends or what it
// stores. Every request also asks for the key that ends the script, so that a
// field that does not reach its argument ends the wait there instead.
struct RequestCase {
    const char *what;
    EventRequest request;
    int ms_per_poll;
    int result, polls; // what the wait returns, after how many polls
};

void PrintTo(const RequestCase &c, std::ostream *os) {
    *os << c.what;
}

constexpr EventRect INTO_1 = {EVT_RECT_ENTER, 120, 40, 20, 50};  // holds (130, 60) only
constexpr EventRect INTO_2 = {EVT_RECT_ENTER, 240, 100, 20, 60}; // holds (250, 120) only
constexpr int BUTTONS = EVT_BUTTON_MASK;
constexpr int KEYS = EVT_KEYBOARD;

const RequestCase REQUESTS[] = {
    {"only the key", {.kinds = KEYS}, 1, KEYS, 46},
    {"two left presses",
     {.kinds = KEYS | EVT_BUTTON, .clicks = 2, .mask = EVT_BUTTON_LEFT, .state = EVT_BUTTON_LEFT},
     1,
     EVT_BUTTON,
     9},
    {"a right release",
     {.kinds = KEYS | EVT_BUTTON, .clicks = 1, .mask = EVT_BUTTON_RIGHT, .state = 0},
     1,
     EVT_BUTTON,
     6},
    {"into rectangle 1",
     {.kinds = KEYS | EVT_MOUSE_RECT1, .rect1 = INTO_1, .rect2 = INTO_2},
     1,
     EVT_MOUSE_RECT1,
     3},
    {"out of rectangle 1",
     {.kinds = KEYS | EVT_MOUSE_RECT1, .rect1 = {EVT_RECT_LEAVE, 190, 140, 20, 20}},
     1,
     EVT_MOUSE_RECT1,
     3},
    {"into rectangle 2",
     {.kinds = KEYS | EVT_MOUSE_RECT2, .rect1 = INTO_1, .rect2 = INTO_2},
     1,
     EVT_MOUSE_RECT2,
     4},
    {"out of rectangle 2",
     {.kinds = KEYS | EVT_MOUSE_RECT2, .rect2 = {EVT_RECT_LEAVE, 180, 130, 40, 30}},
     1,
     EVT_MOUSE_RECT2,
     3},
    {"a menu choice",
     {.kinds = KEYS | EVT_MESSAGE, .mask = BUTTONS, .state = BUTTONS},
     1,
     EVT_MESSAGE,
     14},
    {"7 milliseconds", {.kinds = KEYS | EVT_TIMER, .low = 7}, 1, EVT_TIMER, 7},
    {"one unit of 65536 milliseconds", {.kinds = KEYS | EVT_TIMER, .high = 1}, 8192, EVT_TIMER, 8},
};

// What one wait returned and stored, and the polls it took.
struct WaitOutcome {
    int result = 0, polls = 0;
    EventSeen seen = {};
};

// The same request through evt_wait_events and through evt_wait_multi's
// arguments, each over the same script with the application's menu bar shown.
class WaitRequest : public ::testing::TestWithParam<RequestCase> {
  protected:
    void SetUp() override {
        test_screen_open(0);
        test_install_fonts();
        ASSERT_EQ(res_install(app_resource_block()), 1);
        ASSERT_EQ(res_get_address(RES_TREE, APP_TREE_MENU, &menu), 1);
    }

    // The mouse starts at (200, 150) with the left shift key held, goes to
    // (130, 60) and (250, 120); the right button is pressed and let go, the
    // left twice; then the File menu's third item is chosen (from the 12th
    // poll on the open menu holds a timer back), and after 30 quiet polls
    // the key k comes.
    static void play() {
        script_move(200, 150);
        script_hold(KEY_LSHIFT, 1);
        script_move(130, 60);
        script_move(250, 120);
        script_buttons(EVT_BUTTON_RIGHT);
        script_buttons(0);
        script_buttons(EVT_BUTTON_LEFT);
        script_buttons(0);
        script_buttons(EVT_BUTTON_LEFT);
        script_idle(1);
        script_buttons(0);
        script_move(60, 5);
        script_move(60, 30);
        script_buttons(EVT_BUTTON_LEFT);
        script_buttons(0);
        script_idle(30);
        script_key(KEY_K, 'k');
    }

    WaitOutcome run(int ms_per_poll, const std::function<int(EventSeen *)> &wait) {
        evt_poll_reset();
        test_screen_open(0);
        script_overrun_limit(10);
        script_ms_per_poll(ms_per_poll);
        menubar_show(menu, 1);
        play();
        WaitOutcome out;
        std::fill(std::begin(out.seen.message.word), std::end(out.seen.message.word), -7);
        out.seen.click_count = -7; // written only for the button event
        out.result = wait(&out.seen);
        out.polls = script_polls();
        menubar_show(menu, 0);
        return out;
    }

    ObjectTree menu = nullptr;
};

TEST_P(WaitRequest, TheNamedFormWaitsAsTheArgumentsDo) {
    const RequestCase c = GetParam();
    const EventRequest &r = c.request;
    const WaitOutcome named =
        run(c.ms_per_poll, [&](EventSeen *seen) { return evt_wait_events(r, seen); });
    const WaitOutcome positional = run(c.ms_per_poll, [&](EventSeen *s) {
        return evt_wait_multi(r.kinds, r.clicks, r.mask, r.state, r.rect1.mode, r.rect1.x,
                              r.rect1.y, r.rect1.w, r.rect1.h, r.rect2.mode, r.rect2.x, r.rect2.y,
                              r.rect2.w, r.rect2.h, &s->message, r.low, r.high, &s->mouse_x,
                              &s->mouse_y, &s->buttons, &s->shift, &s->key, &s->click_count);
    });
    EXPECT_EQ(positional.result, c.result);
    EXPECT_EQ(positional.polls, c.polls);
    EXPECT_EQ(named.result, positional.result);
    EXPECT_EQ(named.polls, positional.polls);
    const EventSeen &n = named.seen, &p = positional.seen;
    for (int w = 0; w < 8; w++)
        EXPECT_EQ(n.message.word[w], p.message.word[w]) << "message word " << w;
    EXPECT_EQ(n.mouse_x, p.mouse_x);
    EXPECT_EQ(n.mouse_y, p.mouse_y);
    EXPECT_EQ(n.buttons, p.buttons);
    EXPECT_EQ(n.shift, p.shift);
    EXPECT_EQ(n.key, p.key);
    EXPECT_EQ(n.click_count, p.click_count);
}

// The places the outputs go to are told apart: the script leaves each a value of its own.
TEST_F(WaitRequest, EachOutputHasItsOwnPlace) {
    const WaitOutcome choice = run(1, [](EventSeen *seen) {
        return evt_wait_events({.kinds = EVT_MESSAGE, .mask = BUTTONS, .state = BUTTONS}, seen);
    });
    EXPECT_EQ(choice.seen.message.word[0], MSG_MENU_SELECTED);
    EXPECT_EQ(choice.seen.message.word[3], 4);  // the File title
    EXPECT_EQ(choice.seen.message.word[4], 11); // its third item
    EXPECT_EQ(choice.seen.mouse_x, 60);
    EXPECT_EQ(choice.seen.mouse_y, 30);
    EXPECT_EQ(choice.seen.buttons, EVT_BUTTON_LEFT);
    EXPECT_EQ(choice.seen.shift, EVT_SHIFT_LEFT);
    EXPECT_EQ(choice.seen.click_count, -7);
    const WaitOutcome presses = run(1, [](EventSeen *seen) {
        return evt_wait_events(
            {.kinds = KEYS | EVT_BUTTON, .clicks = 3, .mask = BUTTONS, .state = BUTTONS}, seen);
    });
    EXPECT_EQ(presses.result, EVT_BUTTON);
    EXPECT_EQ(presses.seen.click_count, 3);
    EXPECT_EQ(presses.seen.key, 0);
    EXPECT_EQ(presses.seen.message.word[0], -7);
}

INSTANTIATE_TEST_SUITE_P(Requests, WaitRequest, ::testing::ValuesIn(REQUESTS));

} // namespace
