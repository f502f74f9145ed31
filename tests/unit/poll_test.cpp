// The input poll: key codes, change flags, one change seen by one poll.
#include <gtest/gtest.h>

#include <allegro.h>

#include "gfx/workstation.hpp"
#include "input/clock.hpp"
#include "input/poll.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"

namespace {

// Checks how Allegro key values become toolkit codes and what one evt_poll call leaves in the evt_
// globals. The key tables are tested as plain functions without a screen. The Poll tests open a
// screen, queue input frames with the script functions and then poll; each poll takes the next
// frame, so the order and number of queued frames decide what every expectation sees.
struct KeyCase {
    int scancode, ascii, code;
};

TEST(KeyCodes, EveryRowOfTheTableMapsAsSpecified) {
    const KeyCase cases[] = {
        {KEY_F1, 0, 323},        {KEY_F12, 0, 334},    {KEY_F5, 0, 327},    {KEY_UP, 0, 354},
        {KEY_DOWN, 0, 360},      {KEY_RIGHT, 0, 358},  {KEY_LEFT, 0, 356},  {KEY_DEL, 127, 128},
        {KEY_BACKSPACE, 8, 127}, {KEY_SPACE, ' ', 32}, {KEY_ENTER, 13, 13}, {KEY_A, 'a', 'a'},
        {KEY_A, 'A', 'A'},       {KEY_ESC, 27, 27},    {KEY_TAB, 9, 9},     {KEY_HOME, 0, 0},
        {KEY_END, 0, 0},         {KEY_INSERT, 0, 0},   {KEY_PGUP, 0, 0},    {KEY_PGDN, 0, 0},
        {KEY_C, 3, 3},           {KEY_E, 0xE9, 0xE9},  {KEY_1, '1', '1'},
    };
    // Allegro packs a key press as scancode times 256 plus ASCII. A key without a character gets
    // its code from the scancode, such as F1 as 323 and F5 as 323 + 4 = 327; Home and Insert end
    // up as 0.
    for (const KeyCase &c : cases)
        EXPECT_EQ(evt_key_from_allegro((c.scancode << 8) | c.ascii), c.code)
            << "scancode " << c.scancode << " ascii " << c.ascii;
}

TEST(KeyCodes, JumpKeysAreToldApartBesideTheirCodeOfZero) {
    // The rows expecting 0 matter as much as the others: Up has a code of its own, 354, so it must
    // not also count as a jump key.
    const KeyCase cases[] = {
        {KEY_HOME, 0, EVT_KEY_HOME},
        {KEY_END, 0, EVT_KEY_END},
        {KEY_PGUP, 0, EVT_KEY_PAGE_UP},
        {KEY_PGDN, 0, EVT_KEY_PAGE_DOWN},
        {KEY_UP, 0, 0},
        {KEY_INSERT, 0, 0},
        {KEY_A, 'a', 0},
        {KEY_F1, 0, 0},
        {KEY_ENTER, 13, 0},
    };
    for (const KeyCase &c : cases)
        EXPECT_EQ(evt_jump_key_from_allegro((c.scancode << 8) | c.ascii), c.code)
            << "scancode " << c.scancode;
}

class Poll : public ::testing::Test {
  protected:
    void SetUp() override { test_screen_open(0); }
};

TEST_F(Poll, JumpKeysAndTheWheelLastOnePoll) {
    script_key(KEY_PGDN, 0);
    script_wheel(-2);
    // Three frames are queued, so the key belongs to the first poll and the wheel to the second.
    // The third poll must find both values back at 0.
    script_idle(1);
    evt_poll();
    EXPECT_EQ(evt_key, 0);
    EXPECT_EQ(evt_jump_key, EVT_KEY_PAGE_DOWN);
    EXPECT_EQ(evt_wheel, 0);
    evt_poll();
    EXPECT_EQ(evt_jump_key, 0);
    EXPECT_EQ(evt_wheel, -2);
    EXPECT_EQ(evt_flags, 0) << "a turn of the wheel alone is no change";
    evt_poll();
    EXPECT_EQ(evt_wheel, 0);
}

TEST_F(Poll, KeysWithoutCharacterStillSetTheKeyFlag) {
    script_key(KEY_HOME, 0);
    evt_poll();
    // evt_key is 0 after Home just as it is without any key, so a caller has to test the flag and
    // not the code.
    EXPECT_EQ(evt_flags & EVT_FLAG_KEY, EVT_FLAG_KEY);
    EXPECT_EQ(evt_key, 0);
}

TEST_F(Poll, ThreeQuickKeysArriveOnePerPollInOrder) {
    script_keys("abc");
    script_idle(2);
    const int expected[] = {'a', 'b', 'c', 0};
    // Four polls meet three keys and one idle frame; the last must clear both the code and the
    // flag.
    for (int code : expected) {
        evt_poll();
        EXPECT_EQ(evt_key, code);
        EXPECT_EQ((evt_flags & EVT_FLAG_KEY) != 0, code != 0);
    }
}

TEST_F(Poll, ButtonTransitionsAreSeenByExactlyOnePoll) {
    script_buttons(1);
    script_idle(2);
    script_buttons(0);
    script_idle(1);
    // One entry per queued frame: press, two idle frames, release, idle.
    const int expected[] = {EVT_FLAG_LEFT_DOWN, 0, 0, EVT_FLAG_LEFT_UP, 0};
    for (int flags : expected) {
        evt_poll();
        EXPECT_EQ(evt_flags, flags);
    }
}

TEST_F(Poll, LeftDownAndRightUpInOnePoll) {
    script_buttons(2);
    // The argument is the whole button mask, so going from 2 to 1 releases the right button and
    // presses the left in the same frame.
    script_buttons(1);
    evt_poll();
    EXPECT_EQ(evt_flags, EVT_FLAG_RIGHT_DOWN);
    evt_poll();
    EXPECT_EQ(evt_flags, EVT_FLAG_LEFT_DOWN | EVT_FLAG_RIGHT_UP);
    EXPECT_EQ(evt_buttons, 1);
}

TEST_F(Poll, MiddleButtonIsInvisible) {
    // Bit 2, the middle button, must be kept out of the stored mask as well as the flags.
    script_buttons(4);
    evt_poll();
    EXPECT_EQ(evt_flags, 0);
    EXPECT_EQ(evt_buttons, 0);
}

TEST_F(Poll, MovementFlagsOnceAndOpenCentresTheMouseWithoutMovement) {
    EXPECT_EQ(script_positioned_x(), 160);
    EXPECT_EQ(script_positioned_y(), 100);
    script_idle(1);
    script_move(10, 20);
    script_idle(1);
    // Opening stored the centre as the mouse position too, so the first poll finds no difference.
    evt_poll();
    EXPECT_EQ(evt_flags, 0);
    evt_poll();
    EXPECT_EQ(evt_flags, EVT_FLAG_MOVED);
    EXPECT_EQ(evt_mouse_x, 10);
    EXPECT_EQ(evt_mouse_y, 20);
    evt_poll();
    EXPECT_EQ(evt_flags, 0);
}

TEST_F(Poll, OpenPutsThePointerInTheMiddleOfEachModeThroughItsHook) {
    const int sizes[][2] = {{320, 200}, {640, 480}, {800, 600}};
    for (int mode = 0; mode < 3; mode++) {
        test_screen_open(mode);
        EXPECT_EQ(script_positioned_x(), sizes[mode][0] / 2) << "mode " << mode;
        EXPECT_EQ(script_positioned_y(), sizes[mode][1] / 2) << "mode " << mode;
        EXPECT_EQ(evt_mouse_x, sizes[mode][0] / 2) << "mode " << mode;
        EXPECT_EQ(evt_mouse_y, sizes[mode][1] / 2) << "mode " << mode;
    }
    test_screen_open(0);
    gfx_set_pointer_hook(nullptr);
    // After this reset script_positioned_x gives -1 until something places the pointer, which is
    // how the test sees that opening without a hook placed nothing.
    script_reset(5, 6);
    evt_mouse_x = 5, evt_mouse_y = 6;
    gfx_screen_control(GFX_CTL_OPEN, 0);
    EXPECT_EQ(script_positioned_x(), -1); // without a hook the pointer stays
    EXPECT_EQ(evt_mouse_x, 5);
    test_screen_open(0);
}

TEST_F(Poll, ShiftStateChangesWithoutAChangeFlag) {
    script_hold(KEY_LSHIFT, 1);
    script_key(KEY_A, 'A');
    script_hold(KEY_LSHIFT, 0);
    script_hold(KEY_RCONTROL, 1);
    script_hold(KEY_ALT, 1);
    // Each hold or key call above is a frame of its own, so five polls see, in turn, left shift,
    // the letter, no shift, control, and control with alt.
    evt_poll();
    EXPECT_EQ(evt_shift, EVT_SHIFT_LEFT);
    EXPECT_EQ(evt_flags, 0);
    evt_poll();
    EXPECT_EQ(evt_key, 'A');
    EXPECT_EQ(evt_shift, EVT_SHIFT_LEFT);
    evt_poll();
    EXPECT_EQ(evt_shift, 0);
    evt_poll();
    EXPECT_EQ(evt_shift, EVT_SHIFT_CONTROL);
    evt_poll();
    EXPECT_EQ(evt_shift, EVT_SHIFT_CONTROL | EVT_SHIFT_ALT);
}

TEST_F(Poll, TicksFollowTheClockAndNeverDecrease) {
    script_idle(5);
    int32_t last = evt_ticks;
    for (int i = 0; i < 5; i++) {
        evt_poll();
        EXPECT_GT(evt_ticks, last);
        // evt_ticks is the counter's value as the poll stored it; scripted time stands still
        // between polls, so the two agree.
        EXPECT_EQ(evt_ticks, evt_tick_count.load());
        last = evt_ticks;
    }
}

TEST_F(Poll, QueriesPollOnceAndStoreTheirPart) {
    script_frame(30, 40, 3, KEY_B, 'b');
    script_hold(KEY_RSHIFT, 1);
    int16_t buttons, x, y, shift, key;
    evt_mouse_state(0, &buttons, &x, &y);
    EXPECT_EQ(buttons, 3);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    evt_shift_state(0, &shift);
    EXPECT_EQ(shift, EVT_SHIFT_RIGHT);
    evt_key_code(0, &key); // the key arrived two polls ago and was taken then
    EXPECT_EQ(key, 0);
    // Only two frames were queued but three queries were made, and each one polls for itself.
    EXPECT_EQ(script_polls(), 3);
}

TEST_F(Poll, WaitKeyReturnsOnTheFirstKeyAlsoWithCodeZero) {
    script_idle(3);
    script_key(KEY_PGUP, 0);
    script_key(KEY_F2, 0);
    // The wait must end on the key flag, since Page Up has code 0. Three idle frames and the key
    // make four polls; the next wait then gets F2 as 323 + 1 = 324.
    EXPECT_EQ(evt_wait_key(), 0);
    EXPECT_EQ(script_polls(), 4);
    EXPECT_EQ(evt_wait_key(), 324);
}

} // namespace
