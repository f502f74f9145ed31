// The main loop's commands: letters in either case, keys without a command.
// The Options keys among them change the settings: each test has a settings
// folder of its own and leaves the operations at their own way.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/mainloop.hpp"
#include "app/menu_options.hpp"
#include "tests/support/scratch.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"

namespace {

// A fixture that points both XDG folders into a scratch folder, so a key that changes a setting
// writes there and not into the user's own files. The old values are saved before they are
// overridden and put back in TearDown, since the environment is shared by every test in the
// process.
class Command : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        root = test_scratch_file("command-settings");
        std::filesystem::remove_all(root);
        save("XDG_CONFIG_HOME", &config);
        save("XDG_CACHE_HOME", &cache);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    }
    void TearDown() override {
        app_options_end(); // the operations back at their own way
        restore("XDG_CONFIG_HOME", config);
        restore("XDG_CACHE_HOME", cache);
        std::filesystem::remove_all(root);
    }
    // An unset variable is kept as a string of one NUL character. No real value can equal it,
    // since an environment string ends at its first NUL, so restore can tell unset from set but
    // empty.
    static void save(const char *name, std::string *out) {
        const char *value = std::getenv(name);
        *out = value ? value : std::string(1, '\0');
    }
    static void restore(const char *name, const std::string &value) {
        if (value == std::string(1, '\0'))
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    std::string root, config, cache;
};

TEST_F(Command, LettersOfEitherCaseGiveTheSameCommand) {
    const struct {
        int scancode, ascii, command;
    } cases[] = {
        {KEY_S, 'S', 's'}, {KEY_S, 's', 's'}, {KEY_Q, 'Q', 'q'}, {KEY_E, 'E', 'e'},
        {KEY_H, 'h', 'h'}, {KEY_B, 'B', 'b'}, {KEY_F, 'F', 'f'}, {KEY_A, 'a', 'a'},
    };
    // Each key is queued and taken before the next, so a failure belongs to the case named: KEY_S
    // with 'S' must come back as 's'.
    for (const auto &c : cases) {
        script_key(c.scancode, c.ascii);
        EXPECT_EQ(app_next_command(), c.command) << static_cast<char>(c.ascii);
    }
}

// A key without a character gives command 0, while Esc (27), Enter (13) and '1' come through with
// their character unchanged.
TEST_F(Command, KeysWithoutACharacterGiveNoCommand) {
    const struct {
        int scancode, ascii, command;
    } cases[] = {
        {KEY_F1, 0, 0},    {KEY_UP, 0, 0},      {KEY_LEFT, 0, 0},  {KEY_HOME, 0, 0},
        {KEY_ESC, 27, 27}, {KEY_ENTER, 13, 13}, {KEY_1, '1', '1'},
    };
    for (const auto &c : cases) {
        script_key(c.scancode, c.ascii);
        EXPECT_EQ(app_next_command(), c.command);
    }
}

TEST_F(Command, OnlyEAndQEndTheLoop) {
    // A result of 0 ends the loop and 1 keeps it running.
    EXPECT_EQ(app_dispatch('q'), 0);
    EXPECT_EQ(app_dispatch('e'), 0);
    const int others[] = {0, 'x', 'z', '1', 27, 13, 'Q' /* commands arrive lower-cased */};
    for (int c : others)
        EXPECT_EQ(app_dispatch(c), 1) << c;
}

// Five keys are queued: x, z, 1, F5 and a capital E. The E ends the loop only because it is
// lower-cased before it is dispatched, and an empty script afterwards shows that none of the four
// before it stopped the loop early.
TEST_F(Command, MainLoopReturnsOnQuitAfterIgnoringOtherKeys) {
    script_keys("xz1");
    script_key(KEY_F5, 0);
    script_key(KEY_E, 'E');
    app_main_loop();
    EXPECT_EQ(script_remaining(), 0);
}

} // namespace
