// The window on a desktop of 1920 by 1080: its size and names, the 320 by 200
// screen enlarged exactly (against the same states on a 320 by 200 desktop),
// the menu and a dialog worked at scaled positions, a short press after a
// quiet spell, the window resized and maximised, --scale; and the command
// line answered without a display.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/layout.hpp"
#include "tests/e2e/probes.hpp"

namespace {

constexpr int DESKTOP_W = 1920, DESKTOP_H = 1080;
constexpr int K = 5; // the factor such a desktop gets: 1600 <= 1856, 1000 <= 1016
constexpr int PARK_X = 4, PARK_Y = 196;

bool about_up(const Shot &s) {
    return count(s, ABOUT_X, ABOUT_Y, ABOUT_X2, ABOUT_Y, WHITE) == ABOUT_W;
}

// The pixels of a capture of the enlarged window that differ from the block
// of the small screen's capture that they belong to.
int enlarged_differences(const Shot &small, const Shot &window, int k) {
    if (window.w != small.w * k || window.h != small.h * k) return -1;
    int wrong = 0;
    for (int y = 0; y < window.h; y++)
        for (int x = 0; x < window.w; x++)
            wrong += window.at(x, y) != small.at(x / k, y / k);
    return wrong;
}

// The program on a 1920 by 1080 desktop, its window viewed in screen pixels.
class LargeDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.server_ok()) << "Xvfb did not start";
        ASSERT_TRUE(x.start(e2e_program("huesmith")));
        ASSERT_TRUE(x.wait_window()) << x.program_stderr();
        ASSERT_TRUE(x.window_geometry(&wx, &wy, &ww, &wh));
        x.view_scaled(K);
        x.move(PARK_X, PARK_Y);
        start = x.capture_stable();
    }
    void TearDown() override {
        // Return closes an about box still up; at the main loop it does nothing.
        if (x.running()) x.key("Return");
        if (x.running()) x.key("q");
        x.wait_exit();
    }
    // Waits until the viewed window satisfies cond and has settled.
    bool wait_for(bool (*cond)(const Shot &)) {
        return e2e_wait_until([&] { return cond(x.capture()); }, 5000) && cond(x.capture_stable());
    }
    // The white pixels of the symbol's title: many more once it is highlighted.
    static int symbol_white(const Shot &s) {
        return count(s, SYMBOL_TITLE_X1, 0, SYMBOL_TITLE_X2, BAR_ROWS - 1, WHITE);
    }
    E2eSession x{DESKTOP_W, DESKTOP_H};
    int wx = 0, wy = 0, ww = 0, wh = 0;
    Shot start;
};

TEST_F(LargeDesktop, TheWindowIs1600By1000TitledAndClassedHuesmith) {
    EXPECT_EQ(ww, SCREEN_W * K);
    EXPECT_EQ(wh, SCREEN_H * K);
    EXPECT_EQ(x.window_title(), "Huesmith");
    EXPECT_EQ(x.window_class(), "huesmith/Huesmith");
    const Shot s = x.capture_stable();
    EXPECT_EQ(s.w, SCREEN_W);
    EXPECT_EQ(s.h, SCREEN_H);
    EXPECT_GT(count(s, FILE_TITLE_X1, 0, FILE_TITLE_X2, BAR_ROWS - 1, WHITE), 0);
}

// Resting on the title at window pixel (5 x + 2, 5 y + 2), the middle of the
// block of (x, y), drops the menu; clicks at the last pixel of a block choose
// what that block's pixel shows.
TEST_F(LargeDesktop, TheMenuDropsAtScaledPixelsAndClicksThereChooseItems) {
    x.view_scaled(0);
    x.move(wx + K * SYMBOL_MENU_X + 2, wy + K * MENU_TITLE_Y + 2);
    x.view_scaled(K);
    ASSERT_TRUE(
        e2e_wait_until([&] { return symbol_white(x.capture()) > symbol_white(start) + 50; }, 5000))
        << "the symbol's menu did not drop";
    x.view_scaled(0);
    x.click(wx + K * SYMBOL_MENU_X + K - 1, wy + K * SYMBOL_ABOUT_Y + K - 1);
    x.view_scaled(K);
    x.move(PARK_X, PARK_Y);
    ASSERT_TRUE(wait_for(about_up)) << "the about box did not open";
    x.click(ABOUT_THANKS_X, ABOUT_THANKS_Y);
    x.move(PARK_X, PARK_Y);
    ASSERT_TRUE(e2e_wait_until([&] { return x.capture().rgb == start.rgb; }, 5000))
        << "the screen is not as before the about box";
    x.move(MENU_X, MENU_TITLE_Y);
    ASSERT_TRUE(wait_for(menu_open)) << "the File menu did not drop";
    x.view_scaled(0);
    x.click(wx + K * MENU_X, wy + K * MENU_QUIT_Y + K - 1);
    EXPECT_TRUE(exited_with(x.wait_exit(), 0)) << "Quit was not chosen";
}

TEST_F(LargeDesktop, TheCloseButtonEndsTheProgram) {
    x.close_window();
    EXPECT_TRUE(exited_with(x.wait_exit(), 0)) << x.program_stderr();
}

// After a second without any change the waits rest 10 ms at a time; a press
// held for 20 ms still chooses the highlighted item.
TEST_F(LargeDesktop, ATwentyMillisecondPressAfterAQuietSpellIsSeen) {
    x.move(SYMBOL_MENU_X, MENU_TITLE_Y);
    x.move(SYMBOL_MENU_X, SYMBOL_ABOUT_Y);
    x.capture_stable();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    x.press(1, 20);
    x.move(PARK_X, PARK_Y);
    EXPECT_TRUE(wait_for(about_up)) << "the 20 ms press was not seen";
}

// In a quiet spell the program reads the window system's events on its main
// thread and sends out what is drawn from there; these show that nothing
// waits for the spell to end.
void quiet_spell() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}

// The pointer moves by window pixels inside one screen pixel's block: the
// poll sees no change, so the spell goes on, and the pointer is drawn at each
// place all the same.
TEST_F(LargeDesktop, InAQuietSpellThePointerIsDrawnWhereItMovesInsideABlock) {
    x.view_scaled(0);
    const int bx = wx + K * 100, by = wy + K * 100; // the first window pixel of (100, 100)'s block
    x.move(bx, by);
    x.capture_stable();
    const Shot here = x.capture_window();
    quiet_spell();
    x.move(bx + K - 1, by + K - 1);
    Shot moved;
    EXPECT_TRUE(e2e_wait_until([&] { return (moved = x.capture_window()).rgb != here.rgb; }, 1000))
        << "the pointer was not drawn at its new place";
    quiet_spell();
    x.move(bx, by);
    EXPECT_TRUE(e2e_wait_until([&] { return x.capture_window().rgb == here.rgb; }, 1000))
        << "the pointer was not drawn back at its first place";
}

TEST_F(LargeDesktop, InAQuietSpellAWindowShownAgainIsPaintedAgain) {
    quiet_spell();
    x.unmap_and_map_window();
    EXPECT_TRUE(e2e_wait_until([&] { return x.capture().rgb == start.rgb; }, 2000))
        << "the window was not painted again";
}

TEST_F(LargeDesktop, InAQuietSpellAKeyIsTakenAtOnce) {
    quiet_spell();
    x.key("h", 20);
    EXPECT_TRUE(wait_for(about_up)) << "the key was not seen";
}

// Ending the program lets Allegro's event thread go first (its exit waits for it).
TEST_F(LargeDesktop, InAQuietSpellTheCloseButtonAndSignalsEndTheProgram) {
    quiet_spell();
    x.close_window();
    EXPECT_TRUE(exited_with(x.wait_exit(3000), 0)) << "the close button: " << x.program_stderr();
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        E2eSession y(DESKTOP_W, DESKTOP_H);
        ASSERT_TRUE(y.server_ok());
        ASSERT_TRUE(y.start(e2e_program("huesmith")));
        ASSERT_TRUE(y.wait_window()) << y.program_stderr();
        quiet_spell();
        y.signal(sig);
        EXPECT_TRUE(exited_with(y.wait_exit(3000), 0)) << "signal " << sig;
    }
}

// The display going away ends the program with status 1 and a line that says
// so, in a quiet spell or not, and also when a signal comes at the same time.
TEST(DisplayLost, TheProgramEndsWithAMessageWhateverItWasDoing) {
    struct Case {
        const char *name;
        bool quiet;
        int signal_too;
    };
    for (const Case &c : {Case{"in a quiet spell", true, 0}, Case{"while active", false, 0},
                          Case{"with SIGTERM in a quiet spell", true, SIGTERM}}) {
        E2eSession x(DESKTOP_W, DESKTOP_H);
        ASSERT_TRUE(x.server_ok());
        ASSERT_TRUE(x.start(e2e_program("huesmith")));
        ASSERT_TRUE(x.wait_window()) << x.program_stderr();
        if (c.quiet) quiet_spell();
        if (!c.quiet) x.move(PARK_X, PARK_Y);
        if (c.signal_too) x.signal(c.signal_too);
        x.stop_server();
        const int status = x.wait_exit(3000);
        ASSERT_NE(status, -1) << c.name << ": the program did not end";
        if (c.signal_too) continue; // whichever of the two it saw first
        EXPECT_TRUE(exited_with(status, 1)) << c.name;
        EXPECT_NE(x.program_stderr().find("huesmith: the connection to the X display was lost"),
                  std::string::npos)
            << c.name << ": " << x.program_stderr();
    }
}

// The window resized as a window manager resizes and maximises it: at each
// size the largest factor that fits, the screen centred with black borders
// around it, and clicks choosing what is drawn where they land.
TEST_F(LargeDesktop, AResizedWindowShowsTheScreenCentredAtTheLargestFactorAndClicksFollow) {
    struct Size {
        int w, h, k, x, y;
    };
    // A window manager may make it anything from the screen's size to the desktop's.
    int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
    ASSERT_TRUE(x.window_size_limits(&min_w, &min_h, &max_w, &max_h));
    EXPECT_EQ(min_w, SCREEN_W);
    EXPECT_EQ(min_h, SCREEN_H);
    EXPECT_EQ(max_w, DESKTOP_W);
    EXPECT_EQ(max_h, DESKTOP_H);
    const Size sizes[] = {{1000, 700, 3, 20, 50}, {1920, 1080, 5, 160, 40}, {700, 450, 2, 30, 25}};
    for (const Size &size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << " by " << size.h);
        // The first resize comes in a quiet spell, when the program reads the events itself.
        if (&size == &sizes[0]) quiet_spell();
        x.resize_window(size.w, size.h);
        x.view_placed(size.k, size.x, size.y);
        x.move(PARK_X, PARK_Y);
        ASSERT_TRUE(e2e_wait_until([&] { return x.capture().rgb == start.rgb; }, 5000))
            << "the screen is not shown at its new place";
        // The pointer, where all of it is over the screen.
        x.move(SCREEN_CENTRE_X, SCREEN_CENTRE_Y);
        const Shot screen = x.capture_stable();
        const Shot window = x.capture_window();
        ASSERT_EQ(window.w, size.w);
        ASSERT_EQ(window.h, size.h);
        int wrong = 0;
        for (int wy = 0; wy < window.h; wy++)
            for (int wx = 0; wx < window.w; wx++) {
                const int sx = (wx - size.x) / size.k, sy = (wy - size.y) / size.k;
                const bool inside = wx >= size.x && wy >= size.y && sx < SCREEN_W && sy < SCREEN_H;
                wrong += window.at(wx, wy) != (inside ? screen.at(sx, sy) : 0u);
            }
        EXPECT_EQ(wrong, 0) << "the window is not the screen enlarged inside black borders";

        x.move(SYMBOL_MENU_X, MENU_TITLE_Y);
        ASSERT_TRUE(e2e_wait_until(
            [&] { return symbol_white(x.capture()) > symbol_white(start) + 50; }, 5000))
            << "the symbol's menu did not drop";
        x.click(SYMBOL_MENU_X, SYMBOL_ABOUT_Y);
        x.move(PARK_X, PARK_Y);
        ASSERT_TRUE(wait_for(about_up)) << "the about box did not open";
        x.click(ABOUT_THANKS_X, ABOUT_THANKS_Y);
        x.move(PARK_X, PARK_Y);
        ASSERT_TRUE(e2e_wait_until([&] { return x.capture().rgb == start.rgb; }, 5000))
            << "the about box did not close";
    }
    x.move(MENU_X, MENU_TITLE_Y);
    ASSERT_TRUE(wait_for(menu_open)) << "the File menu did not drop";
    x.click(MENU_X, MENU_QUIT_Y);
    EXPECT_TRUE(exited_with(x.wait_exit(), 0)) << "Quit was not chosen";
}

// A desktop no larger than the screen leaves no room to grow: the window
// keeps the screen's size, as Allegro makes it.
TEST(SmallDesktop, TheWindowIsTheScreensSizeAndStaysSo) {
    E2eSession x;
    ASSERT_TRUE(x.server_ok());
    ASSERT_TRUE(x.start(e2e_program("huesmith")));
    ASSERT_TRUE(x.wait_window()) << x.program_stderr();
    int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
    ASSERT_TRUE(x.window_size_limits(&min_w, &min_h, &max_w, &max_h));
    EXPECT_EQ(min_w, SCREEN_W);
    EXPECT_EQ(min_h, SCREEN_H);
    EXPECT_EQ(max_w, SCREEN_W);
    EXPECT_EQ(max_h, SCREEN_H);
    x.key("q");
    EXPECT_TRUE(exited_with(x.wait_exit(), 0));
}

TEST(Scale, TwoGivesA640By400WindowOnTheLargeDesktop) {
    E2eSession x(DESKTOP_W, DESKTOP_H);
    ASSERT_TRUE(x.server_ok());
    ASSERT_TRUE(x.start(e2e_program("huesmith"), {"--scale", "2"}));
    ASSERT_TRUE(x.wait_window()) << x.program_stderr();
    int wx, wy, ww, wh;
    ASSERT_TRUE(x.window_geometry(&wx, &wy, &ww, &wh));
    EXPECT_EQ(ww, 640);
    EXPECT_EQ(wh, 400);
    x.key("q");
    EXPECT_TRUE(exited_with(x.wait_exit(), 0));
}

// The same states on a 320 by 200 desktop and on the large one: every pixel
// of the large window is the small screen's pixel of its block, the pointer's
// included.
TEST(Enlarged, TheWindowIsTheSmallScreenEnlargedExactly) {
    E2eSession small, large(DESKTOP_W, DESKTOP_H);
    ASSERT_TRUE(small.server_ok() && large.server_ok());
    ASSERT_TRUE(small.start(e2e_program("huesmith")));
    ASSERT_TRUE(large.start(e2e_program("huesmith")));
    ASSERT_TRUE(small.wait_window()) << small.program_stderr();
    ASSERT_TRUE(large.wait_window()) << large.program_stderr();
    large.view_scaled(K);
    // Both programs draw each state on their own time (under load the large
    // window may be a refresh behind when the small one has settled), so the
    // two are compared until they agree or the wait runs out.
    auto compare = [&](const char *state) {
        Shot a, b;
        int differences = -1;
        e2e_wait_until(
            [&] {
                a = small.capture_stable();
                b = large.capture_stable();
                differences = enlarged_differences(a, large.capture_window(), K);
                return b.rgb == a.rgb && differences == 0;
            },
            5000);
        EXPECT_EQ(b.rgb, a.rgb) << state << ": the viewed window";
        EXPECT_EQ(differences, 0) << state;
    };
    for (E2eSession *s : {&small, &large})
        s->move(PARK_X, PARK_Y);
    compare("the main screen");
    for (E2eSession *s : {&small, &large}) {
        s->move(MENU_X, MENU_TITLE_Y);
        s->move(MENU_X, MENU_BLEND_Y);
    }
    e2e_wait_until([&] { return menu_open(small.capture()) && menu_open(large.capture()); }, 5000);
    compare("the File menu with Blend highlighted");
    for (E2eSession *s : {&small, &large}) {
        s->move(PARK_X, PARK_Y);
        s->key("h");
    }
    e2e_wait_until([&] { return about_up(small.capture()) && about_up(large.capture()); }, 5000);
    compare("the about box");
    for (E2eSession *s : {&small, &large}) {
        s->key("Return");
        s->key("q");
        EXPECT_TRUE(exited_with(s->wait_exit(), 0));
    }
}

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
    E2eSession help;
    ASSERT_TRUE(help.start(e2e_program("huesmith"), {"--help"}, false));
    EXPECT_TRUE(exited_with(help.wait_exit(), 0));
    const std::string usage = help.program_stdout();
    EXPECT_EQ(usage.rfind("usage: huesmith [--scale N] [FILE...]\n", 0), 0u) << usage;
    for (const char *word : {"--scale N", "--version", "Squeeze", "q, e  quit", "One FILE"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    EXPECT_EQ(help.program_stderr(), "");

    E2eSession version;
    ASSERT_TRUE(version.start(e2e_program("huesmith"), {"--version"}, false));
    EXPECT_TRUE(exited_with(version.wait_exit(), 0));
    const std::string line = version.program_stdout();
    EXPECT_EQ(line.rfind("huesmith ", 0), 0u) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    // The one version of the build, which the batch command prints too.
    E2eSession batch;
    ASSERT_TRUE(batch.start(e2e_program("huesmith-batch"), {"--version"}, false));
    EXPECT_TRUE(exited_with(batch.wait_exit(), 0));
    EXPECT_EQ(batch.program_stdout(), "huesmith-batch " + line.substr(std::strlen("huesmith ")));
}

struct Refused {
    const char *name;
    std::vector<std::string> args;
    const char *named; // what the line must name
};

void PrintTo(const Refused &r, std::ostream *out) {
    *out << r.name;
}

class CommandLineRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(CommandLineRefused, OneLineNamingItTheUsageHintAndStatusTwo) {
    E2eSession x;
    ASSERT_TRUE(x.start(e2e_program("huesmith"), GetParam().args, false));
    EXPECT_TRUE(exited_with(x.wait_exit(), 2));
    const std::string err = x.program_stderr();
    EXPECT_EQ(err.rfind("huesmith: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(GetParam().named), std::string::npos) << err;
    EXPECT_NE(err.find("huesmith --help"), std::string::npos) << err;
    EXPECT_EQ(x.program_stdout(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineRefused,
    ::testing::Values(Refused{"UnknownOption", {"--frobnicate"}, "--frobnicate"},
                      Refused{"FactorZero", {"--scale", "0"}, "0"},
                      Refused{"FactorSeventeen", {"--scale", "17"}, "17"},
                      Refused{"NoFactor", {"--scale"}, "--scale"},
                      Refused{"AFileThenABadOption", {"picture.pcx", "-q"}, "-q"}),
    [](const ::testing::TestParamInfo<Refused> &info) { return std::string(info.param.name); });

} // namespace
