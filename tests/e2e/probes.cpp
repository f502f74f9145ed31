// What the end-to-end tests look for on the captured screen, and their
// shared file and process helpers.
#include "tests/e2e/probes.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/e2e/layout.hpp"

extern char **environ;

namespace fs = std::filesystem;

int count(const Shot &s, int x1, int y1, int x2, int y2, uint32_t colour) {
    int n = 0;
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            n += s.at(x, y) == colour;
    return n;
}

bool exited_with(int status, int code) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

void E2eFolderTest::SetUp() {
    ASSERT_TRUE(x.server_ok()) << "Xvfb did not start";
    folder = x.folder();
}

void E2eFolderTest::TearDown() {
    if (x.running()) x.signal(SIGTERM);
    x.wait_exit();
}

Shot E2eFolderTest::wait_for(const std::function<bool(const Shot &)> &cond) {
    Shot s;
    if (!e2e_wait_until([&] { return cond(s = x.capture()); }, DIALOG_MS)) return Shot();
    s = x.capture_stable();
    return cond(s) ? s : Shot();
}

void E2eFolderTest::start_viewed(int park_x, int park_y, Shot *first) {
    ASSERT_TRUE(x.start(e2e_program("huesmith")));
    ASSERT_TRUE(x.wait_window()) << x.program_stderr();
    int wx, wy, ww, wh;
    ASSERT_TRUE(x.window_geometry(&wx, &wy, &ww, &wh));
    x.view_scaled(ww / SCREEN_W);
    x.move(park_x, park_y);
    *first = x.capture_stable();
}

bool E2eFolderTest::press_until(int px, int py, const std::function<bool(const Shot &)> &cond,
                                int number) {
    x.move(px, py);
    x.button(number, true);
    const bool seen = e2e_wait_until([&] { return cond(x.capture()); }, DIALOG_MS);
    x.button(number, false);
    return seen;
}

std::map<std::string, std::string> E2eFolderTest::batch_into(const fs::path &out,
                                                             const std::vector<std::string> &args) {
    fs::create_directory(out);
    std::vector<std::string> words = args;
    words.insert(words.begin() + 1, {"-o", out.string()});
    const int status = run_in(folder, out / ".stderr", e2e_program("huesmith-batch"), words);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_bytes(out / ".stderr");
    return files_of(out);
}

void E2eFolderTest::quit_program() {
    x.key("q");
    const int status = x.wait_exit();
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << x.program_stderr();
}

bool white_row(const Shot &s, int x1, int x2, int y) {
    return count(s, x1, y, x2, y, WHITE) == x2 - x1 + 1;
}

// The selector is up when its green "Select" and red "Cancel" are drawn:
// they come last, after the title and the listing.
bool selector_up(const Shot &s) {
    auto inside = [&](int left, uint32_t colour) {
        return count(s, left + 2, BUTTON_ROW_TOP + 2, left + BUTTON_W - 2,
                     BUTTON_ROW_TOP + BUTTON_H - 2, colour);
    };
    return inside(SELECT_LEFT, GREEN) > 200 && inside(CANCEL_LEFT, RED) > 200;
}

// The selector's title row: the prompt, in green, centred at the top.
std::vector<uint32_t> title_row(const Shot &s) {
    std::vector<uint32_t> row;
    for (int y = TITLE_Y1; y <= TITLE_Y2; y++)
        for (int x = TITLE_X1; x <= TITLE_X2; x++)
            row.push_back(s.at(x, y));
    return row;
}

// The width of the prompt in characters, from its green pixels.
int title_cells(const Shot &s) {
    int left = SCREEN_W, right = -1;
    for (int y = TITLE_Y1; y <= TITLE_Y2; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if (s.at(x, y) == GREEN) left = std::min(left, x), right = std::max(right, x);
    return right < 0 ? 0 : (right - left + 8) / 8;
}

// The name field of the selector, from its label to its end.
bool name_field_differs(const Shot &a, const Shot &b) {
    for (int y = NAME_FIELD_Y1; y <= NAME_FIELD_Y2; y++)
        for (int x = NAME_FIELD_X1; x <= NAME_FIELD_X2; x++)
            if (a.at(x, y) != b.at(x, y)) return true;
    return false;
}

// The " File" menu's box below the bar: its white frame left of it.
bool menu_open(const Shot &s) {
    const int frame = FILE_MENU_X - 1;
    return count(s, frame, FILE_MENU_Y, frame, FILE_MENU_Y + FILE_MENU_H - 1, WHITE) == FILE_MENU_H;
}

// A highlighted item of the open menu is drawn white on black the other way
// round: most of its row is white.
bool item_highlighted(const Shot &s, int item_y) {
    const int top = FILE_MENU_Y + MENU_ITEM_H * ((item_y - FILE_MENU_Y) / MENU_ITEM_H);
    return count(s, FILE_MENU_X, top, FILE_MENU_X + FILE_MENU_W - 1, top + MENU_ITEM_H - 1, WHITE) >
           FILE_MENU_W * MENU_ITEM_H / 2;
}

// The number dialog, by its top edge and its red title "Palette Length".
bool number_dialog_up(const Shot &s) {
    return !selector_up(s) && white_row(s, NUMBER_X, NUMBER_X + NUMBER_W - 1, NUMBER_Y) &&
           count(s, NUMBER_X + 12, NUMBER_Y + 6, NUMBER_X + 123, NUMBER_Y + 21, RED) > 40;
}

// An alert with a line of n characters, by its top edge and its icon word.
bool alert_up(const Shot &s, int n, int lines) {
    const int x = alert_x(n), w = alert_w(n), icon_x = x + (w - ALERT_ICON_W) / 2;
    const int y = alert_y(lines);
    return !selector_up(s) && white_row(s, x, x + w - 1, y) &&
           count(s, icon_x, y + ALERT_ICON_Y, icon_x + 39, y + ALERT_ICON_Y + 15, RED) > 40;
}

// Expects the line of an alert of n characters to be drawn in its cells but
// the given blanks, and nothing to stand behind it.
void expect_alert_letters(const Shot &s, int n, const std::vector<int> &blanks, int line_y) {
    for (int c = 0; c <= n; c++) {
        const int x = alert_cell_x(n, c);
        const int right = c == n ? x + 6 : x + 7; // the frame stands in the last column
        const int white = count(s, x, line_y, right, line_y + 7, WHITE);
        const bool blank = c == n || std::find(blanks.begin(), blanks.end(), c) != blanks.end();
        if (blank)
            EXPECT_EQ(white, 0) << "cell " << c;
        else
            EXPECT_GT(white, 4) << "cell " << c;
    }
}

// NOTE: the text line's last two rows are looked at from column 24 on, clear
// of the pointer parked at the bottom left (from row 196 down).
int work_text_cells(const Shot &s, int cell) {
    int left = SCREEN_W, right = -1;
    for (int y = WORK_TEXT_Y; y < WORK_TEXT_Y + 8; y++)
        for (int x = y < WORK_TEXT_Y + 6 ? 0 : 24; x < SCREEN_W; x++)
            if (s.at(x, y) == WHITE) left = std::min(left, x), right = std::max(right, x);
    return right < 0 ? 0 : (right - left + cell) / cell;
}

bool main_loop_up(const Shot &s, const Shot &start) {
    for (int y = 0; y < BAR_ROWS; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if (s.at(x, y) != start.at(x, y)) return false;
    if (selector_up(s) || number_dialog_up(s)) return false;
    return s.rgb == start.rgb || work_text_cells(s, 8) > 0;
}

std::string read_bytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The files of a folder that are not hidden, by name, with their contents.
std::map<std::string, std::string> files_of(const fs::path &folder) {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files[entry.path().filename().string()] = read_bytes(entry.path());
    return files;
}

// Runs a program to its end in folder, its error output going to a file;
// returns its wait status, -1 when it could not be started.
int run_in(const fs::path &folder, const fs::path &errors, const std::string &program,
           const std::vector<std::string> &args) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = errors.string();
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

std::string sample(const char *name) {
    return std::string(HS_SOURCE_DIR) + "/samples/" + name;
}
