// What the end-to-end tests look for on the captured screen (the selector,
// the menus, the number dialog, an alert), and the small file and process
// helpers they share: reading a file whole, the files of a folder, running a
// program to its end, the path of a sample image.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/layout.hpp"

inline const uint32_t WHITE = e2e_rgb6(63, 63, 63);
inline const uint32_t RED = e2e_rgb6(63, 0, 0);
inline const uint32_t GREEN = e2e_rgb6(0, 63, 0);

int count(const Shot &s, int x1, int y1, int x2, int y2, uint32_t colour);

// Whether a wait status says the program ended by exit(code); false for the
// -1 of a wait that timed out.
bool exited_with(int status, int code);

// The longest wait for a dialog to come or go.
constexpr int DIALOG_MS = 20000;

// A test of one session on a desktop of w by h whose program works in the
// session's folder; a program still running at the end is sent SIGTERM.
class E2eFolderTest : public ::testing::Test {
  protected:
    explicit E2eFolderTest(int w = 320, int h = 200) : x(w, h) {}
    void SetUp() override;
    void TearDown() override;
    // Waits until a capture satisfies cond and the screen has settled;
    // returns the settled capture, or an empty one on time-out.
    Shot wait_for(const std::function<bool(const Shot &)> &cond);
    // Starts huesmith in the folder and waits for its window, views it in
    // the program's screen pixels at the window's scale (every position then
    // holds as on the 320 by 200 desktop) and parks the pointer at (park_x,
    // park_y); *first gets the settled first screen. On a fatal failure
    // *first is left as it was.
    void start_viewed(int park_x, int park_y, Shot *first);
    // Presses button `number` at (px, py) and holds it until the program has
    // shown that it took the press (cond), so a busy program cannot miss it,
    // or DIALOG_MS have passed; whether cond held.
    bool press_until(int px, int py, const std::function<bool(const Shot &)> &cond, int number = 1);
    // Runs the batch command in the folder with "-o out" after the first of
    // args, out created here and its standard error kept in out/.stderr;
    // expects it to end with status 0 and returns what is in out.
    std::map<std::string, std::string> batch_into(const std::filesystem::path &out,
                                                  const std::vector<std::string> &args);
    // Presses q and expects the program to end with status 0.
    void quit_program();

    E2eSession x;
    std::string folder;
};

bool white_row(const Shot &s, int x1, int x2, int y);

// The selector is up when its green "Select" and red "Cancel" are drawn:
// they come last, after the title and the listing.
bool selector_up(const Shot &s);

// The selector's title row: the prompt, in green, centred at the top.
std::vector<uint32_t> title_row(const Shot &s);

// The width of the prompt in characters, from its green pixels.
int title_cells(const Shot &s);

// The name field of the selector, from its label to its end.
bool name_field_differs(const Shot &a, const Shot &b);

// The " File" menu's box below the bar: its white frame left of it.
bool menu_open(const Shot &s);

// A highlighted item of the open menu is drawn white on black the other way
// round: most of its row is white.
bool item_highlighted(const Shot &s, int item_y);

// The number dialog, by its top edge and its red title "Palette Length".
bool number_dialog_up(const Shot &s);

// An alert whose widest of `lines` lines has n characters, by its top edge
// and its icon word.
bool alert_up(const Shot &s, int n, int lines = 1);

// Expects the line of an alert of n characters (the widest line; the line
// looked at has its cell top at line_y) to be drawn in its cells but the
// given blanks, and nothing to stand behind it up to cell n.
void expect_alert_letters(const Shot &s, int n, const std::vector<int> &blanks,
                          int line_y = ALERT_LINE_Y);

// The main loop's screen after a command: the menu bar as in start (the
// screen at start-up), no selector or number dialog, and the work area
// showing the command keys as in start or a picture, whose text line has ink.
bool main_loop_up(const Shot &s, const Shot &start);

// The width in cells of the work area's text line, from its white pixels
// (8 or 6 pixels a cell, as given).
int work_text_cells(const Shot &s, int cell);

std::string read_bytes(const std::filesystem::path &path);

// The files of a folder that are not hidden, by name, with their contents.
std::map<std::string, std::string> files_of(const std::filesystem::path &folder);

// Runs a program to its end in folder, its error output going to a file;
// returns its wait status, -1 when it could not be started.
int run_in(const std::filesystem::path &folder, const std::filesystem::path &errors,
           const std::string &program, const std::vector<std::string> &args);

std::string sample(const char *name);
