// The program as a user starts and ends it: window, quit keys, close button,
// signals, and no display at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/layout.hpp"
#include "tests/e2e/probes.hpp"

namespace {

// Starts the program in a fresh session and waits for its window.
class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.server_ok()) << "Xvfb did not start";
        ASSERT_TRUE(x.start(e2e_program("huesmith")));
        ASSERT_TRUE(x.wait_window()) << x.program_stderr();
    }
    E2eSession x;
};

TEST_F(Program, WindowOpensAt320By200ShowingColourZeroAroundTheKeys) {
    const Shot s = x.capture_stable();
    ASSERT_EQ(s.w, SCREEN_W);
    ASSERT_EQ(s.h, SCREEN_H);
    // Everything but the menu bar's rows (with the frame below them), the two
    // lines of command keys and the pointer (centred at start) is colour 0.
    int other = 0;
    for (int y = BAR_ROWS + 1; y < SCREEN_H; y++)
        for (int xx = 0; xx < SCREEN_W; xx++) {
            const bool pointer = xx >= SCREEN_CENTRE_X - 10 && xx < SCREEN_CENTRE_X + 20 &&
                                 y >= SCREEN_CENTRE_Y - 10 && y < SCREEN_CENTRE_Y + 20;
            const bool keys = xx >= KEYS_X && xx < SCREEN_W - KEYS_X && y >= KEYS_Y &&
                              y < KEYS_Y + KEYS_PITCH + 8;
            if (!pointer && !keys && s.at(xx, y) != e2e_rgb6(0, 0, 0)) other++;
        }
    EXPECT_EQ(other, 0);
}

TEST_F(Program, KeysOutsideTheCommandTableDoNothing) {
    const char *keys[] = {"1",     "0",  "Escape", "Return", "Up",  "Down", "Left",
                          "Right", "F1", "F10",    "Home",   "Tab", "x",    "z"};
    for (const char *k : keys)
        x.key(k);
    x.capture_stable();
    EXPECT_TRUE(x.running());
    x.key("q");
    EXPECT_TRUE(exited_with(x.wait_exit(), 0));
}

TEST_F(Program, CloseButtonEndsTheProgram) {
    x.close_window();
    EXPECT_TRUE(exited_with(x.wait_exit(), 0)) << x.program_stderr();
}

class QuitKey : public Program, public ::testing::WithParamInterface<const char *> {};

TEST_P(QuitKey, EndsTheProgramWithStatusZero) {
    x.key(GetParam());
    EXPECT_TRUE(exited_with(x.wait_exit(), 0));
}

INSTANTIATE_TEST_SUITE_P(Letters, QuitKey, ::testing::Values("q", "Q", "e", "E"));

class Signal : public Program, public ::testing::WithParamInterface<int> {};

TEST_P(Signal, EndsTheProgramCleanly) {
    x.signal(GetParam());
    const int status = x.wait_exit();
    ASSERT_NE(status, -1);
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_TRUE(exited_with(status, 0));
}

INSTANTIATE_TEST_SUITE_P(TermIntAndHup, Signal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(NoDisplay, PrintsOneLineAndExitsWithStatusOne) {
    E2eSession x;
    ASSERT_TRUE(x.start(e2e_program("huesmith"), {}, false));
    EXPECT_TRUE(exited_with(x.wait_exit(), 1));
    const std::string err = x.program_stderr();
    EXPECT_EQ(err.rfind("huesmith: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

} // namespace
