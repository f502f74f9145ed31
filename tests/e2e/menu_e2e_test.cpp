// The menu bar and the about box as a user meets them: the two titles, the
// " File" menu dropping on a mere movement with its five items in order, the
// screen given back pixel for pixel, the about box with its date, and Quit.
// With HS_SCREENSHOT_DIR set, the open menu and the about box are also
// written there as PNG files (tools/screenshots.sh).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/harness.hpp"

namespace {

const uint32_t BLACK = e2e_rgb6(0, 0, 0);
const uint32_t WHITE = e2e_rgb6(63, 63, 63);
const uint32_t RED = e2e_rgb6(63, 0, 0);
const uint32_t GREEN = e2e_rgb6(0, 63, 0);

// Where the pointer waits while the screen is compared: far from everything drawn.
constexpr int PARK_X = 4, PARK_Y = 196;

int count(const Shot &s, int x1, int y1, int x2, int y2, uint32_t colour) {
    int n = 0;
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            n += s.at(x, y) == colour;
    return n;
}

// The rightmost column of the rectangle holding a white pixel, or -1.
int rightmost_white(const Shot &s, int x1, int y1, int x2, int y2) {
    for (int x = x2; x >= x1; x--)
        for (int y = y1; y <= y2; y++)
            if (s.at(x, y) == WHITE) return x;
    return -1;
}

class Menu : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.server_ok()) << "Xvfb did not start";
        ASSERT_TRUE(x.start(e2e_program("huesmith")));
        ASSERT_TRUE(x.wait_window()) << x.program_stderr();
        x.move(PARK_X, PARK_Y);
        start = x.capture_stable();
        ASSERT_TRUE(start.valid());
    }
    void TearDown() override {
        // Return closes an about box still up; at the main loop it does nothing.
        if (x.running()) x.key("Return");
        if (x.running()) x.key("q");
        x.wait_exit();
    }
    // Opens the about box through the menu and parks the pointer.
    Shot open_about() {
        x.move(20, 5);
        x.move(20, 14);
        x.click(20, 14);
        x.move(PARK_X, PARK_Y);
        return x.capture_stable();
    }
    E2eSession x;
    Shot start;
};

TEST_F(Menu, BarShowsTheTwoTitlesAtSixteenAndFortyEight) {
    // Titles are white text on the black bar: the symbol in 16..47, " File" in 48..95.
    EXPECT_GT(count(start, 16, 0, 47, 10, WHITE), 0);
    EXPECT_GT(count(start, 48, 0, 95, 10, WHITE), 0);
    EXPECT_EQ(count(start, 0, 0, 15, 10, WHITE), 0);
    EXPECT_EQ(count(start, 96, 0, 319, 10, WHITE), 0);
    // " File" starts with a blank: its first cell is empty, the F in the next.
    EXPECT_EQ(count(start, 48, 0, 55, 10, WHITE), 0);
    EXPECT_GT(count(start, 56, 0, 63, 10, WHITE), 0);
}

TEST_F(Menu, FileMenuDropsOnAMovementWithItsItemsInOrder) {
    // The pointer rests on the title's right end, where its image covers no
    // frame pixel and no item's last letter.
    x.move(92, 2);
    const Shot open = x.capture_stable();
    e2e_save_if_asked(open, "menu.png");
    // The box at x 48 below the bar, 80 by 40, framed one pixel outside in white.
    for (int y = 11; y <= 50; y++) {
        EXPECT_EQ(open.at(47, y), WHITE) << "left frame at y " << y;
        EXPECT_EQ(open.at(128, y), WHITE) << "right frame at y " << y;
    }
    for (int xx = 47; xx <= 128; xx++)
        EXPECT_EQ(open.at(xx, 51), WHITE) << "bottom at x " << xx;
    // Items left-aligned, each starting with two blanks: nothing white in 48..63.
    EXPECT_EQ(count(open, 48, 11, 63, 50, WHITE), 0);
    // Each item's text ends in the cell of its last letter:
    // "  Squeeze " cell 8, "  Blend " cell 6, "  Force" cell 6, "  Augment" cell 8, "  Quit"
    // cell 5.
    const int last_cell[5] = {8, 6, 6, 8, 5};
    for (int row = 0; row < 5; row++) {
        const int y = 11 + 8 * row;
        const int right = rightmost_white(open, 48, y, 127, y + 7);
        EXPECT_EQ((right - 48) / 8, last_cell[row]) << "item row " << row;
    }
    // The title is highlighted: white fill where the bar is black.
    EXPECT_GT(count(open, 48, 0, 95, 10, WHITE), count(start, 48, 0, 95, 10, WHITE));
}

TEST_F(Menu, MovingAwayGivesTheScreenBackPixelForPixel) {
    x.move(60, 5);
    x.move(60, 22); // highlight Blend
    const Shot open = x.capture_stable();
    EXPECT_NE(open.rgb, start.rgb);
    x.move(200, 120);
    x.move(PARK_X, PARK_Y);
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
    x.move(20, 5); // the other title, then sideways onto the empty bar
    x.move(150, 5);
    x.move(PARK_X, PARK_Y);
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
}

TEST_F(Menu, AboutBoxIsCentredWithItsNameAndDate) {
    const Shot about = open_about();
    e2e_save_if_asked(about, "about.png");
    // 284 by 160 at (18, 20): a white frame on its edge, black inside.
    for (int xx = 18; xx <= 301; xx++) {
        EXPECT_EQ(about.at(xx, 20), WHITE) << "top at " << xx;
        EXPECT_EQ(about.at(xx, 179), WHITE) << "bottom at " << xx;
    }
    for (int y = 20; y <= 179; y++) {
        EXPECT_EQ(about.at(18, y), WHITE) << "left at " << y;
        EXPECT_EQ(about.at(301, y), WHITE) << "right at " << y;
    }
    EXPECT_EQ(about.at(17, 100), start.at(17, 100));
    EXPECT_EQ(about.at(302, 100), start.at(302, 100));
    EXPECT_GT(count(about, 19, 21, 300, 178, BLACK), 284 * 160 / 2);
    // The name in green at (114, 28), 72 by 16; the date in red at (114, 52), 64 by 8.
    EXPECT_GT(count(about, 114, 28, 185, 43, GREEN), 20);
    EXPECT_EQ(count(about, 19, 21, 300, 178, GREEN), count(about, 114, 28, 185, 43, GREEN));
    EXPECT_GT(count(about, 114, 52, 177, 59, RED), 20);
    // "03/09/00": cells 0, 3, 6 and 7 are the same digit, 1 and 4 differ ('3'
    // and '9'), 2 and 5 are the same slash. The placeholder "01/01/00" would
    // have cells 1 and 4 alike.
    auto cell = [](int n) { return 114 + 8 * n; };
    EXPECT_TRUE(e2e_same_cell(about, cell(0), cell(3), 52));
    EXPECT_TRUE(e2e_same_cell(about, cell(0), cell(6), 52));
    EXPECT_TRUE(e2e_same_cell(about, cell(0), cell(7), 52));
    EXPECT_TRUE(e2e_same_cell(about, cell(2), cell(5), 52));
    EXPECT_FALSE(e2e_same_cell(about, cell(1), cell(4), 52));
    EXPECT_FALSE(e2e_same_cell(about, cell(0), cell(1), 52));
}

TEST_F(Menu, ReturnClosesTheAboutBoxAndTheScreenIsAsBefore) {
    open_about();
    x.key("Return");
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
    EXPECT_TRUE(x.running());
}

TEST_F(Menu, ThankYouClosesTheAboutBoxAndItOpensAgainByKey) {
    open_about();
    x.click(18 + 89 + 44, 20 + 140 + 6); // the centre of "Thank You"
    x.move(PARK_X, PARK_Y);
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
    x.key("h");
    const Shot again = x.capture_stable();
    EXPECT_EQ(again.at(18, 20), WHITE);
    EXPECT_GT(count(again, 114, 52, 177, 59, RED), 20);
    x.key("Return");
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
}

TEST_F(Menu, KeyCommandWhileAMenuIsOpenClosesTheMenuFirst) {
    x.move(60, 5);
    x.move(60, 22);
    x.key("h"); // the about box, over the closed menu
    x.key("Return");
    x.move(PARK_X, PARK_Y);
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
}

TEST_F(Menu, QuitFromTheMenuEndsWithStatusZero) {
    x.move(60, 5);
    x.move(60, 46);
    x.click(60, 46);
    const int status = x.wait_exit();
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
