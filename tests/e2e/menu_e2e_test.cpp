// The menu bar and the about box as a user meets them: the four titles, the
// " File" menu dropping on a mere movement with its five items in order, the
// screen given back pixel for pixel, the about box with its date, and Quit.
// With HS_SCREENSHOT_DIR set, the open menu and the about box are also
// written there as PNG files (tools/screenshots.sh).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/layout.hpp"
#include "tests/e2e/probes.hpp"

namespace {

const uint32_t BLACK = e2e_rgb6(0, 0, 0);

// Where the pointer waits while the screen is compared: far from everything drawn.
constexpr int PARK_X = 4, PARK_Y = 196;

// The rightmost column of the rectangle holding a white pixel, or -1.
int rightmost_white(const Shot &s, int x1, int y1, int x2, int y2) {
    for (int x = x2; x >= x1; x--)
        for (int y = y1; y <= y2; y++)
            if (s.at(x, y) == WHITE) return x;
    return -1;
}

// The red pixels of the about box's date.
int date_red(const Shot &s) {
    return count(s, ABOUT_DATE_X, ABOUT_DATE_Y, ABOUT_DATE_X + 8 * ABOUT_DATE_CELLS - 1,
                 ABOUT_DATE_Y + 7, RED);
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
        x.move(SYMBOL_MENU_X, MENU_TITLE_Y);
        x.move(SYMBOL_MENU_X, SYMBOL_ABOUT_Y);
        x.click(SYMBOL_MENU_X, SYMBOL_ABOUT_Y);
        x.move(PARK_X, PARK_Y);
        return x.capture_stable();
    }
    E2eSession x;
    Shot start;
};

TEST_F(Menu, BarShowsItsFourTitlesFromSixteenOn) {
    // Titles are white text on the black bar: the symbol in 16..47, " File" in
    // 48..95, " Edit" in 96..143, " Options" in 144..215.
    const int bottom = BAR_ROWS - 1;
    const struct {
        int x1, x2;
    } titles[] = {
        {SYMBOL_TITLE_X1, SYMBOL_TITLE_X2}, {FILE_TITLE_X1, FILE_TITLE_X2}, {96, 143}, {144, 215}};
    for (const auto &t : titles)
        EXPECT_GT(count(start, t.x1, 0, t.x2, bottom, WHITE), 0) << t.x1;
    EXPECT_EQ(count(start, 0, 0, SYMBOL_TITLE_X1 - 1, bottom, WHITE), 0);
    EXPECT_EQ(count(start, 216, 0, SCREEN_W - 1, bottom, WHITE), 0);
    // The words start with a blank: their first cell is empty, the letter in the next.
    for (const auto &t : {titles[1], titles[2], titles[3]}) {
        EXPECT_EQ(count(start, t.x1, 0, t.x1 + 7, bottom, WHITE), 0) << t.x1;
        EXPECT_GT(count(start, t.x1 + 8, 0, t.x1 + 15, bottom, WHITE), 0) << t.x1;
    }
}

TEST_F(Menu, FileMenuDropsOnAMovementWithItsItemsInOrder) {
    // The pointer rests on the title's right end, where its image covers no
    // frame pixel and no item's last letter.
    x.move(FILE_TITLE_X2 - 3, 2);
    const Shot open = x.capture_stable();
    e2e_save_if_asked(open, "menu.png");
    // The box at x 48 below the bar, 80 by 40, framed one pixel outside in white.
    const int left = FILE_MENU_X - 1, right = FILE_MENU_X + FILE_MENU_W;
    const int last_row = FILE_MENU_Y + FILE_MENU_H - 1;
    for (int y = FILE_MENU_Y; y <= last_row; y++) {
        EXPECT_EQ(open.at(left, y), WHITE) << "left frame at y " << y;
        EXPECT_EQ(open.at(right, y), WHITE) << "right frame at y " << y;
    }
    for (int xx = left; xx <= right; xx++)
        EXPECT_EQ(open.at(xx, last_row + 1), WHITE) << "bottom at x " << xx;
    // Items left-aligned, each starting with two blanks: nothing white in 48..63.
    EXPECT_EQ(count(open, FILE_MENU_X, FILE_MENU_Y, FILE_MENU_X + 15, last_row, WHITE), 0);
    // Each item's text ends in the cell of its last letter:
    // "  Squeeze " cell 8, "  Blend " cell 6, "  Force" cell 6, "  Augment" cell 8, "  Quit"
    // cell 5.
    const int last_cell[5] = {8, 6, 6, 8, 5};
    for (int row = 0; row < 5; row++) {
        const int y = FILE_MENU_Y + MENU_ITEM_H * row;
        const int end = rightmost_white(open, FILE_MENU_X, y, right - 1, y + MENU_ITEM_H - 1);
        EXPECT_EQ((end - FILE_MENU_X) / 8, last_cell[row]) << "item row " << row;
    }
    // The title is highlighted: white fill where the bar is black.
    EXPECT_GT(count(open, FILE_TITLE_X1, 0, FILE_TITLE_X2, BAR_ROWS - 1, WHITE),
              count(start, FILE_TITLE_X1, 0, FILE_TITLE_X2, BAR_ROWS - 1, WHITE));
}

TEST_F(Menu, MovingAwayGivesTheScreenBackPixelForPixel) {
    x.move(MENU_X, MENU_TITLE_Y);
    x.move(MENU_X, MENU_BLEND_Y); // highlight Blend
    const Shot open = x.capture_stable();
    EXPECT_NE(open.rgb, start.rgb);
    x.move(200, 120);
    x.move(PARK_X, PARK_Y);
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
    x.move(SYMBOL_MENU_X, MENU_TITLE_Y); // the other title, then sideways onto the empty bar
    x.move(150, MENU_TITLE_Y);
    x.move(PARK_X, PARK_Y);
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
}

TEST_F(Menu, AboutBoxIsCentredWithItsNameAndDate) {
    const Shot about = open_about();
    e2e_save_if_asked(about, "about.png");
    // 284 by 160 at (18, 20): a white frame on its edge, black inside.
    for (int xx = ABOUT_X; xx <= ABOUT_X2; xx++) {
        EXPECT_EQ(about.at(xx, ABOUT_Y), WHITE) << "top at " << xx;
        EXPECT_EQ(about.at(xx, ABOUT_Y2), WHITE) << "bottom at " << xx;
    }
    for (int y = ABOUT_Y; y <= ABOUT_Y2; y++) {
        EXPECT_EQ(about.at(ABOUT_X, y), WHITE) << "left at " << y;
        EXPECT_EQ(about.at(ABOUT_X2, y), WHITE) << "right at " << y;
    }
    EXPECT_EQ(about.at(ABOUT_X - 1, 100), start.at(ABOUT_X - 1, 100));
    EXPECT_EQ(about.at(ABOUT_X2 + 1, 100), start.at(ABOUT_X2 + 1, 100));
    const int inside = count(about, ABOUT_X + 1, ABOUT_Y + 1, ABOUT_X2 - 1, ABOUT_Y2 - 1, BLACK);
    EXPECT_GT(inside, ABOUT_W * ABOUT_H / 2);
    // The name in green, the date in red.
    const int name = count(about, ABOUT_NAME_X, ABOUT_NAME_Y, ABOUT_NAME_X + ABOUT_NAME_W - 1,
                           ABOUT_NAME_Y + ABOUT_NAME_H - 1, GREEN);
    EXPECT_GT(name, 20);
    EXPECT_EQ(count(about, ABOUT_X + 1, ABOUT_Y + 1, ABOUT_X2 - 1, ABOUT_Y2 - 1, GREEN), name);
    EXPECT_GT(date_red(about), 20);
    // "03/09/00": cells 0, 3, 6 and 7 are the same digit, 1 and 4 differ ('3'
    // and '9'), 2 and 5 are the same slash. The placeholder "01/01/00" would
    // have cells 1 and 4 alike.
    auto cell = [](int n) { return ABOUT_DATE_X + 8 * n; };
    EXPECT_TRUE(e2e_same_cell(about, cell(0), cell(3), ABOUT_DATE_Y));
    EXPECT_TRUE(e2e_same_cell(about, cell(0), cell(6), ABOUT_DATE_Y));
    EXPECT_TRUE(e2e_same_cell(about, cell(0), cell(7), ABOUT_DATE_Y));
    EXPECT_TRUE(e2e_same_cell(about, cell(2), cell(5), ABOUT_DATE_Y));
    EXPECT_FALSE(e2e_same_cell(about, cell(1), cell(4), ABOUT_DATE_Y));
    EXPECT_FALSE(e2e_same_cell(about, cell(0), cell(1), ABOUT_DATE_Y));
    // Two blank cells, then the version in red.
    const int date_end = cell(ABOUT_DATE_CELLS);
    EXPECT_EQ(count(about, date_end, ABOUT_DATE_Y, date_end + 15, ABOUT_DATE_Y + 7, RED), 0);
    EXPECT_GT(count(about, date_end + 16, ABOUT_DATE_Y, date_end + 16 + 23, ABOUT_DATE_Y + 7, RED),
              8);
}

TEST_F(Menu, ReturnClosesTheAboutBoxAndTheScreenIsAsBefore) {
    open_about();
    x.key("Return");
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
    EXPECT_TRUE(x.running());
}

TEST_F(Menu, ThankYouClosesTheAboutBoxAndItOpensAgainByKey) {
    open_about();
    x.click(ABOUT_THANKS_X, ABOUT_THANKS_Y); // the centre of "Thank You"
    x.move(PARK_X, PARK_Y);
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
    x.key("h");
    const Shot again = x.capture_stable();
    EXPECT_EQ(again.at(ABOUT_X, ABOUT_Y), WHITE);
    EXPECT_GT(date_red(again), 20);
    x.key("Return");
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
}

TEST_F(Menu, KeyCommandWhileAMenuIsOpenClosesTheMenuFirst) {
    x.move(MENU_X, MENU_TITLE_Y);
    x.move(MENU_X, MENU_BLEND_Y);
    x.key("h"); // the about box, over the closed menu
    x.key("Return");
    x.move(PARK_X, PARK_Y);
    EXPECT_EQ(x.capture_stable().rgb, start.rgb);
}

TEST_F(Menu, QuitFromTheMenuEndsWithStatusZero) {
    x.move(MENU_X, MENU_TITLE_Y);
    x.move(MENU_X, MENU_QUIT_Y);
    x.click(MENU_X, MENU_QUIT_Y);
    const int status = x.wait_exit();
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
