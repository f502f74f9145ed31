// The poll in an enlarged window: window positions mapped back to screen
// pixels and placed pointers mapped forward; the rests of the waits, short
// while the input changes and long after a quiet second; the clock.
#include <gtest/gtest.h>

#include <allegro.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "gfx/workstation.hpp"
#include "input/clock.hpp"
#include "input/poll.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "ui/track.hpp"
#include "ui/wait.hpp"

namespace {

struct MapCase {
    int k, window, screen;
};

// Every pixel of a block maps to the block's screen pixel, the first and the
// last alike; the window's last pixel to the screen's last.
const MapCase BACK[] = {
    {1, 0, 0},     {1, 1, 1},      {1, 319, 319}, {1, -3, -3},    {3, 0, 0},
    {3, 2, 0},     {3, 3, 1},      {3, 29, 9},    {3, 30, 10},    {3, 32, 10},
    {3, 959, 319}, {3, 599, 199},  {3, -1, -1},   {3, -3, -1},    {3, -4, -2},
    {5, 0, 0},     {5, 4, 0},      {5, 5, 1},     {5, 802, 160},  {5, 804, 160},
    {5, 805, 161}, {5, 1599, 319}, {5, 999, 199}, {5, 1600, 320}, {0, 7, 7},
};

TEST(WindowMapping, WindowPositionsMapToTheScreenPixelWhoseBlockHoldsThem) {
    for (const MapCase &c : BACK)
        EXPECT_EQ(evt_window_to_screen(c.window, c.k), c.screen) << "k " << c.k << " " << c.window;
}

TEST(WindowMapping, ScreenPixelsMapToTheMiddleOfTheirBlock) {
    const MapCase FORWARD[] = {
        {1, 160, 160}, {1, 0, 0}, {3, 481, 160},  {3, 1, 0},     {3, 958, 319},
        {5, 802, 160}, {5, 2, 0}, {5, 1597, 319}, {5, 997, 199}, {4, 642, 160},
    };
    for (const MapCase &c : FORWARD) {
        EXPECT_EQ(evt_screen_to_window(c.screen, c.k), c.window) << "k " << c.k << " " << c.screen;
        EXPECT_EQ(evt_window_to_screen(evt_screen_to_window(c.screen, c.k), c.k), c.screen);
    }
}

class PollWindow : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { test_screen_open(0, GetParam()); }
    int k() const { return GetParam(); }
};

TEST_P(PollWindow, TheOpenCentresThePointerInTheMiddleOfTheCentreBlock) {
    EXPECT_EQ(script_positioned_x(), 160 * k() + k() / 2);
    EXPECT_EQ(script_positioned_y(), 100 * k() + k() / 2);
    script_idle(1);
    evt_poll();
    EXPECT_EQ(evt_mouse_x, 160);
    EXPECT_EQ(evt_mouse_y, 100);
    EXPECT_EQ(evt_flags & EVT_FLAG_MOVED, 0);
}

TEST_P(PollWindow, EveryPixelOfABlockIsTheSameScreenPixel) {
    // The first, a middle and the last pixel of the block of (10, 20), then
    // the block beside it, then the window's last pixel.
    script_move(10 * k(), 20 * k());
    script_move(10 * k() + k() / 2, 20 * k() + k() - 1);
    script_move(10 * k() + k() - 1, 20 * k());
    script_move(11 * k(), 20 * k());
    script_move(320 * k() - 1, 200 * k() - 1);
    const int want[][3] = {{10, 20, EVT_FLAG_MOVED},
                           {10, 20, 0},
                           {10, 20, 0},
                           {11, 20, EVT_FLAG_MOVED},
                           {319, 199, EVT_FLAG_MOVED}};
    for (const auto &w : want) {
        evt_poll();
        EXPECT_EQ(evt_mouse_x, w[0]);
        EXPECT_EQ(evt_mouse_y, w[1]);
        EXPECT_EQ(evt_flags & EVT_FLAG_MOVED, w[2]) << "at " << w[0] << ", " << w[1];
    }
}

TEST_P(PollWindow, APressAnywhereInABlockIsAPressAtItsPixel) {
    script_frame(50 * k() + k() - 1, 3 * k() + k() - 1, 1);
    int16_t x = 0, y = 0, buttons = 0, shift = 0;
    EXPECT_EQ(evt_wait_button(1, 1, 1, &x, &y, &buttons, &shift), 1);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 3);
}

TEST_P(PollWindow, PlacingThePointerGoesToTheMiddleOfTheBlock) {
    evt_reset_pointer(319, 0);
    EXPECT_EQ(script_positioned_x(), 319 * k() + k() / 2);
    EXPECT_EQ(script_positioned_y(), k() / 2);
    EXPECT_EQ(evt_mouse_x, 319);
    script_idle(1);
    evt_poll();
    EXPECT_EQ(evt_flags, 0);
    // A move leaves the stored position to the next poll, which sees it.
    evt_move_pointer(40, 50);
    EXPECT_EQ(script_positioned_x(), 40 * k() + k() / 2);
    EXPECT_EQ(evt_mouse_x, 319);
    script_move(script_positioned_x(), script_positioned_y()); // where the source put it
    evt_poll();
    EXPECT_EQ(evt_mouse_x, 40);
    EXPECT_EQ(evt_mouse_y, 50);
    EXPECT_EQ(evt_flags, EVT_FLAG_MOVED);
}

// The drag box keeps the box inside its bounds and puts the pointer back
// where the refused movement would have left it.
TEST_P(PollWindow, TheDragBoxPutsThePointerBackInScreenPixels) {
    script_frame(100 * k(), 100 * k(), 1);
    script_frame(100 * k(), 5 * k(), 1); // the box's top would leave the bounds
    script_frame(100 * k(), 5 * k(), 0);
    short out_x = 0, out_y = 0;
    gfx_track_drag_box(20, 20, 90, 90, 0, 50, 320, 150, &out_x, &out_y);
    EXPECT_EQ(out_x, 90);
    EXPECT_EQ(out_y, 90);
    EXPECT_EQ(script_positioned_x(), 100 * k() + k() / 2);
    EXPECT_EQ(script_positioned_y(), 100 * k() + k() / 2);
}

INSTANTIATE_TEST_SUITE_P(Factors, PollWindow, ::testing::Values(1, 3, 5));

TEST(Rests, ShortBelowAQuietSecondLongFromIt) {
    EXPECT_EQ(evt_rest_ms(0), EVT_REST_SHORT_MS);
    EXPECT_EQ(evt_rest_ms(EVT_QUIET_MS - 1), EVT_REST_SHORT_MS);
    EXPECT_EQ(evt_rest_ms(EVT_QUIET_MS), EVT_REST_LONG_MS);
    EXPECT_EQ(evt_rest_ms(3600000), EVT_REST_LONG_MS);
    EXPECT_EQ(EVT_REST_SHORT_MS, 1);
    EXPECT_EQ(EVT_REST_LONG_MS, 10);
    EXPECT_EQ(EVT_QUIET_MS, 1000);
}

TEST(Rests, AWaitRestsLongOnlyAfterASecondWithoutChangeAndShortAgainAtOnce) {
    test_screen_open(0);
    script_ms_per_poll(100);
    script_move(5, 5); // a change at the first poll
    script_idle(12);   // 100 to 1200 ms without change
    script_move(6, 6); // a change: no rest after this poll
    script_idle(2);
    script_key(KEY_Q, 'q');
    EXPECT_EQ(evt_wait_key(), 'q');
    const std::vector<int> want = {1, 1, 1, 1, 1, 1, 1, 1, 1, 10, 10, 10, 1, 1};
    EXPECT_EQ(script_rests(), want);
    // The long rests are the source's quiet ones, and every change ends the
    // quiet spell before anything else happens.
    std::string calls = "wake; ";
    for (int i = 0; i < 9; i++)
        calls += "rest 1; ";
    calls += "quiet 10; quiet 10; quiet 10; wake; rest 1; rest 1; wake; ";
    EXPECT_EQ(script_source_calls(), calls);
}

// The clock runs in a child process, so that the real time does not stand in
// for the scripted clock of the other tests.
TEST(Clock, CountsMillisecondsSinceItWasStarted) {
    EXPECT_EXIT(
        {
            evt_start_clock();
            const int32_t first = evt_read_clock();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const int32_t later = evt_read_clock();
            std::exit(first >= 0 && first < 50 && later - first >= 200 && later - first < 1000 ? 0
                                                                                               : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Clock, BeforeItStartsItIsWhatTheCounterHolds) {
    evt_tick_count.store(1234);
    EXPECT_EQ(evt_read_clock(), 1234);
}

} // namespace
