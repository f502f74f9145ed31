// The main loop's commands: letters in either case, keys without a command.
#include <gtest/gtest.h>

#include <allegro.h>

#include "app/mainloop.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"

namespace {

// Opens the test screen before each test, so the commands, some of which can draw, have somewhere
// to do so.
class Command : public ::testing::Test {
  protected:
    void SetUp() override { test_screen_open(0); }
};

TEST_F(Command, LettersOfEitherCaseGiveTheSameCommand) {
    const struct {
        int scancode, ascii, command;
    } cases[] = {
        {KEY_S, 'S', 's'}, {KEY_S, 's', 's'}, {KEY_Q, 'Q', 'q'}, {KEY_E, 'E', 'e'},
        {KEY_H, 'h', 'h'}, {KEY_B, 'B', 'b'}, {KEY_F, 'F', 'f'}, {KEY_A, 'a', 'a'},
    };
    for (const auto &c : cases) {
        script_key(c.scancode, c.ascii);
        EXPECT_EQ(app_next_command(), c.command) << static_cast<char>(c.ascii);
    }
}

TEST_F(Command, KeysWithoutACharacterGiveNoCommand) {
    const struct {
        int scancode, ascii, command;
    } cases[] = {
        {KEY_F1, 0, 0},    {KEY_UP, 0, 0},      {KEY_LEFT, 0, 0},  {KEY_HOME, 0, 0},
        {KEY_ESC, 27, 27}, {KEY_ENTER, 13, 13}, {KEY_1, '1', '1'},
    };
    // A character that is no letter passes through unchanged (27 stays 27), and a key whose ascii
    // is 0 gives command 0, whatever its scancode.
    for (const auto &c : cases) {
        script_key(c.scancode, c.ascii);
        EXPECT_EQ(app_next_command(), c.command);
    }
}

TEST_F(Command, OnlyEAndQEndTheLoop) {
    // The result tells the loop whether to go on: 0 ends it, 1 asks for the next command.
    EXPECT_EQ(app_dispatch('q'), 0);
    EXPECT_EQ(app_dispatch('e'), 0);
    const int others[] = {0, 'x', 'z', '1', 27, 13, 'Q' /* commands arrive lower-cased */};
    for (int c : others)
        EXPECT_EQ(app_dispatch(c), 1) << c;
}

TEST_F(Command, MainLoopReturnsOnQuitAfterIgnoringOtherKeys) {
    script_keys("xz1");
    script_key(KEY_F5, 0);
    // The capital is lower-cased on its way to the dispatcher, where 'e' gives 0; the five keys
    // are then used up.
    script_key(KEY_E, 'E');
    app_main_loop();
    EXPECT_EQ(script_remaining(), 0);
}

} // namespace
