// Replacing files, undo and the Options menu as a user meets them: the alert
// "Replace NAME?" and its three answers by mouse and by keyboard, undo of a Force written over its
// own input and from the Edit menu, the Options menu's Best quality and
// dither against the batch command's -q, every dither kind in both modes
// and the distance against the batch command's bytes, the settings kept
// and read at the next start, Keep names with a chosen format, and a damaged settings file.
// With HS_SCREENSHOT_DIR set, the alert and the Options menu are also
// written there as PNG files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/layout.hpp"
#include "tests/e2e/probes.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int PARK_X = 2, PARK_Y = 197;

// The " Edit" and " Options" titles, and the Options menu's items: 176 wide
// at x 136 below the bar, one row of 8 each.
constexpr int EDIT_TITLE_X = 16 + 80 + 20, OPTIONS_TITLE_X = 16 + 128 + 30;
constexpr int EDIT_MENU_X = 96, OPTIONS_MENU_X = 136, OPTIONS_MENU_W = 176;
constexpr int OPTION_BEST_QUALITY = 0, OPTION_DITHER_FS = 2, OPTION_KEEP_NAMES = 9;
constexpr int OPTION_FORMAT_PNG = 12, OPTION_FORMAT_LBM = 15;
constexpr int OPTION_DISTANCE_RGB = 16;
inline int option_y(int row) {
    return BAR_ROWS + 8 * row + 4;
}

// The replace alert: one line, "Replace NAME?", centred as wide as its line
// asks; "What?" in red at its top; the buttons Replace (the default, at the
// left), All (centred) and Skip (at the right) in its bottom row.
constexpr int REPLACE_Y1 = 72, REPLACE_Y2 = 127;
constexpr int REPLACE_BUTTON_Y = 118;
constexpr int ALL_BUTTON_X = 160, SKIP_FROM_RIGHT = 23;
bool replace_alert_up(const Shot &s) {
    return !selector_up(s) && s.at(SCREEN_CENTRE_X, REPLACE_Y1) == WHITE &&
           s.at(SCREEN_CENTRE_X, REPLACE_Y2) == WHITE &&
           count(s, 135, REPLACE_Y1 + 4, 185, REPLACE_Y1 + 19, RED) > 40;
}
// The centre of the alert's Skip button, from the alert's right edge.
int skip_button_x(const Shot &s) {
    int right = SCREEN_CENTRE_X;
    while (right + 1 < SCREEN_W && s.at(right + 1, REPLACE_Y1) == WHITE)
        right++;
    return right - SKIP_FROM_RIGHT;
}
// The alert "Nothing to undo" (15 characters, "Stop!").
constexpr int NOTHING_CHARS = 15;

class Replacing : public E2eFolderTest {
  protected:
    void start() {
        last_title.clear();
        start_viewed(PARK_X, PARK_Y, &main_screen);
    }
    Shot wait_selector() {
        const Shot s = wait_for(
            [&](const Shot &now) { return selector_up(now) && title_row(now) != last_title; });
        if (s.valid()) last_title = title_row(s);
        return s;
    }
    // In the selector: the name typed over the proposed one, then chosen.
    void choose(const std::string &name) {
        ASSERT_TRUE(wait_selector().valid()) << "no selector for " << name;
        x.key("Escape");
        x.type(name);
        x.key("Return");
        x.key("Return");
    }
    // The proposed name, chosen as it is.
    void choose_proposed() {
        ASSERT_TRUE(wait_selector().valid()) << "no selector for an output";
        x.key("Return");
    }
    // Squeeze by its key of photo1.pcx to `length` colours, the output
    // under the name proposed.
    void squeeze_photo1(const char *length) {
        x.key("s");
        choose("photo1.pcx");
        number(length);
        choose_proposed();
    }
    void cancel_selector() {
        ASSERT_TRUE(wait_selector().valid()) << "no selector to cancel";
        x.move(CANCEL_X, CANCEL_Y);
        x.button(1, true);
        e2e_wait_until([&] { return !selector_up(x.capture()); }, DIALOG_MS);
        x.button(1, false);
    }
    void number(const char *n) {
        last_title.clear();
        ASSERT_TRUE(wait_for(number_dialog_up).valid()) << "no number dialog";
        x.key("Escape");
        x.type(n);
        x.key("Return");
    }
    bool back_at_main_loop() {
        x.move(PARK_X, PARK_Y);
        last_title.clear();
        return wait_for([&](const Shot &s) { return main_loop_up(s, main_screen); }).valid();
    }
    void quit() {
        ASSERT_TRUE(back_at_main_loop());
        quit_program();
    }
    // What the batch command writes from the same inputs, into a folder of its own.
    std::map<std::string, std::string> batch(const std::vector<std::string> &args,
                                             const std::string &name = "") {
        const fs::path out = fs::path(folder) / ("batch-" + (name.empty() ? args[0] : name));
        return batch_into(out, args);
    }
    std::string file(const std::string &name) { return read_bytes(fs::path(folder) / name); }
    void menu_item(int title_x, int item_x, int item_y);

    Shot main_screen;
    std::vector<uint32_t> last_title;
};

// Clicks a menu's title, then its item at (item_x, item_y), until the menu has gone.
void Replacing::menu_item(int title_x, int item_x, int item_y) {
    x.move(title_x, MENU_TITLE_Y);
    x.capture_stable();
    x.move(item_x, item_y);
    x.capture_stable();
    x.click(item_x, item_y);
    x.move(PARK_X, PARK_Y);
}

// The three answers: Skip keeps the file (and without an output written no
// palette file follows), Replace writes it and asks again for the palette
// file, All replaces the rest of the operation's files without asking.
TEST_F(Replacing, TheReplaceAlertsThreeAnswers) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    std::ofstream(fs::path(folder) / "S1.pcx", std::ios::binary) << "old image";
    std::ofstream(fs::path(folder) / "S1.pal", std::ios::binary) << "old palette";
    const std::map<std::string, std::string> want = batch({"squeeze", "-n", "100", "photo1.pcx"});
    start();
    auto squeeze = [&] {
        squeeze_photo1("100"); // S1.pcx
    };
    squeeze();
    const Shot alert = wait_for(replace_alert_up);
    ASSERT_TRUE(alert.valid()) << "no replace alert";
    e2e_save_if_asked(alert, "replace-alert.png");
    x.click(skip_button_x(alert), REPLACE_BUTTON_Y);
    ASSERT_TRUE(back_at_main_loop());
    EXPECT_EQ(file("S1.pcx"), "old image");
    EXPECT_EQ(file("S1.pal"), "old palette");

    squeeze();
    const Shot image_alert = wait_for(replace_alert_up);
    ASSERT_TRUE(image_alert.valid()) << "no replace alert for S1.pcx";
    x.key("Return"); // Replace
    last_title.clear();
    // The next alert asks for S1.pal in the same place: only its line differs.
    const Shot palette_alert =
        wait_for([&](const Shot &s) { return replace_alert_up(s) && s.rgb != image_alert.rgb; });
    ASSERT_TRUE(palette_alert.valid()) << "no replace alert for S1.pal";
    x.click(skip_button_x(palette_alert), REPLACE_BUTTON_Y);
    ASSERT_TRUE(back_at_main_loop());
    EXPECT_TRUE(file("S1.pcx") == want.at("S1.pcx"));
    EXPECT_EQ(file("S1.pal"), "old palette");

    std::ofstream(fs::path(folder) / "S1.pcx", std::ios::binary) << "old image";
    squeeze();
    ASSERT_TRUE(wait_for(replace_alert_up).valid()) << "no replace alert";
    x.click(ALL_BUTTON_X, REPLACE_BUTTON_Y);
    ASSERT_TRUE(back_at_main_loop()) << "asked again after All";
    EXPECT_TRUE(file("S1.pcx") == want.at("S1.pcx"));
    EXPECT_TRUE(file("S1.pal") == want.at("S1.pal"));
    quit();
}

// The same three answers by keyboard: s skips, r replaces (then Escape
// skips the palette file), a replaces all. Another alert keeps its keys:
// "Nothing to undo" is not ended by s.
TEST_F(Replacing, TheReplaceAlertsAnswersByKeyboard) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    std::ofstream(fs::path(folder) / "S1.pcx", std::ios::binary) << "old image";
    std::ofstream(fs::path(folder) / "S1.pal", std::ios::binary) << "old palette";
    const std::map<std::string, std::string> want = batch({"squeeze", "-n", "100", "photo1.pcx"});
    start();
    x.key("u");
    ASSERT_TRUE(wait_for([](const Shot &s) { return alert_up(s, NOTHING_CHARS); }).valid())
        << "no alert for nothing to undo";
    x.key("s");
    EXPECT_TRUE(alert_up(x.capture_stable(), NOTHING_CHARS)) << "s ended another alert";
    x.key("Return");
    ASSERT_TRUE(back_at_main_loop());
    auto squeeze = [&] {
        x.key("s");
        choose("photo1.pcx");
        number("100");
        choose_proposed(); // S1.pcx
    };
    squeeze();
    ASSERT_TRUE(wait_for(replace_alert_up).valid()) << "no replace alert";
    x.key("s"); // Skip
    ASSERT_TRUE(back_at_main_loop());
    EXPECT_EQ(file("S1.pcx"), "old image");
    EXPECT_EQ(file("S1.pal"), "old palette");

    squeeze();
    const Shot image_alert = wait_for(replace_alert_up);
    ASSERT_TRUE(image_alert.valid()) << "no replace alert for S1.pcx";
    x.key("r"); // Replace
    last_title.clear();
    const Shot palette_alert =
        wait_for([&](const Shot &s) { return replace_alert_up(s) && s.rgb != image_alert.rgb; });
    ASSERT_TRUE(palette_alert.valid()) << "no replace alert for S1.pal";
    x.key("Escape"); // Skip
    ASSERT_TRUE(back_at_main_loop());
    EXPECT_TRUE(file("S1.pcx") == want.at("S1.pcx"));
    EXPECT_EQ(file("S1.pal"), "old palette");

    std::ofstream(fs::path(folder) / "S1.pcx", std::ios::binary) << "old image";
    squeeze();
    ASSERT_TRUE(wait_for(replace_alert_up).valid()) << "no replace alert";
    x.key("a"); // All
    ASSERT_TRUE(back_at_main_loop()) << "asked again after All";
    EXPECT_TRUE(file("S1.pcx") == want.at("S1.pcx"));
    EXPECT_TRUE(file("S1.pal") == want.at("S1.pal"));
    quit();
}

// Force written over its own input, then undone by its key: the input has
// its bytes back; a second undo has nothing to undo. The copy kept in the
// cache folder goes at the end, and the folder with it.
TEST_F(Replacing, UndoAfterAForceOverItsInputRestoresTheInput) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    {
        std::ofstream pal(fs::path(folder) / "sixteen.pal", std::ios::binary);
        for (int i = 0; i < 16; i++)
            pal << 16 * i << ' ' << 252 - 12 * i << ' ' << (i % 4) * 64 << '\n';
    }
    const std::string original = file("photo1.pcx");
    const std::map<std::string, std::string> want =
        batch({"force", "-p", "sixteen.pal", "photo1.pcx"});
    start();
    x.key("f");
    choose("sixteen.pal");
    choose("photo1.pcx");
    cancel_selector();    // no second image
    choose("photo1.pcx"); // the output over its input
    ASSERT_TRUE(wait_for(replace_alert_up).valid()) << "no replace alert";
    x.key("Return");
    ASSERT_TRUE(back_at_main_loop());
    EXPECT_TRUE(file("photo1.pcx") == want.at("F1.pcx")) << "the input was not replaced";
    const fs::path cache = fs::path(x.xdg_folder()) / "cache" / "huesmith";
    EXPECT_EQ(std::distance(fs::directory_iterator(cache), {}), 1) << "no copy kept";
    x.key("u");
    ASSERT_TRUE(back_at_main_loop());
    EXPECT_TRUE(file("photo1.pcx") == original) << "the input did not get its bytes back";
    EXPECT_FALSE(fs::exists(fs::path(folder) / "photo1.pal"));
    x.key("u");
    ASSERT_TRUE(wait_for([](const Shot &s) { return alert_up(s, NOTHING_CHARS); }).valid())
        << "no alert for nothing to undo";
    x.key("Return");
    quit();
    EXPECT_FALSE(fs::exists(cache)) << "the cache folder stayed";
}

// Undo from the " Edit" menu removes the files the operation created.
TEST_F(Replacing, UndoFromTheEditMenuRemovesTheCreatedFiles) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    start();
    squeeze_photo1("64");
    ASSERT_TRUE(back_at_main_loop());
    EXPECT_TRUE(fs::exists(fs::path(folder) / "S1.pcx"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "S1.pal"));
    menu_item(EDIT_TITLE_X, EDIT_TITLE_X, BAR_ROWS + 4);
    ASSERT_TRUE(back_at_main_loop());
    EXPECT_EQ(files_of(folder).size(), 1u) << "S1.pcx or S1.pal stayed";
    quit();
}

// A file the undo cannot put back is named with the reason; the rest is
// put back all the same.
TEST_F(Replacing, AnUndoThatCannotPutAFileBackNamesIt) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    start();
    squeeze_photo1("64");
    ASSERT_TRUE(back_at_main_loop());
    // S1.pcx became a folder with a file in it: it cannot be removed.
    fs::remove(fs::path(folder) / "S1.pcx");
    fs::create_directories(fs::path(folder) / "S1.pcx" / "inside");
    x.key("u");
    // "Can't undo:", "S1.pcx", "Is a directory": 14 characters at the widest.
    constexpr int widest = 14;
    const Shot alert = wait_for([](const Shot &s) { return alert_up(s, widest, 3); });
    ASSERT_TRUE(alert.valid()) << "no alert naming S1.pcx";
    // "S1.pcx": its cells 0 to 5 drawn, nothing behind them.
    const int y = alert_line_y(3, 1);
    for (int c = 0; c < 6; c++)
        EXPECT_GT(
            count(alert, alert_cell_x(widest, c), y, alert_cell_x(widest, c) + 7, y + 7, WHITE), 0)
            << c;
    EXPECT_EQ(
        count(alert, alert_cell_x(widest, 6), y, alert_cell_x(widest, widest) - 1, y + 7, WHITE),
        0);
    x.key("Return");
    quit();
    EXPECT_FALSE(fs::exists(fs::path(folder) / "S1.pal"));
    EXPECT_TRUE(fs::is_directory(fs::path(folder) / "S1.pcx"));
}

// A quit signal at the main loop ends the program as a quit does: the copies
// kept for undo go with the cache folder.
TEST_F(Replacing, AQuitSignalRemovesTheCopiesKeptForUndo) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    std::ofstream(fs::path(folder) / "S1.pcx", std::ios::binary) << "old image";
    start();
    squeeze_photo1("64");
    ASSERT_TRUE(wait_for(replace_alert_up).valid()) << "no replace alert";
    x.key("Return");
    ASSERT_TRUE(back_at_main_loop());
    const fs::path cache = fs::path(x.xdg_folder()) / "cache" / "huesmith";
    EXPECT_TRUE(fs::exists(cache));
    x.signal(SIGTERM);
    const int status = x.wait_exit();
    EXPECT_TRUE(exited_with(status, 0)) << status;
    EXPECT_FALSE(fs::exists(cache));
}

// Where no copy can be kept (a file stands where the cache folder should
// be), a file is not replaced: "Can't write" names it, and it keeps its bytes.
TEST_F(Replacing, AFileWithoutACopyForUndoIsNotReplaced) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    std::ofstream(fs::path(folder) / "S1.pcx", std::ios::binary) << "old image";
    fs::create_directories(fs::path(x.xdg_folder()) / "cache");
    std::ofstream(fs::path(x.xdg_folder()) / "cache" / "huesmith") << "not a folder";
    start();
    squeeze_photo1("64");
    ASSERT_TRUE(wait_for(replace_alert_up).valid()) << "no replace alert";
    x.key("Return"); // Replace: no copy can be made
    // "Can't write", the file's path (its last 32 characters at most), the reason.
    const int n = std::min<int>(32, static_cast<int>(folder.size() + 7));
    ASSERT_TRUE(wait_for([&](const Shot &s) { return alert_up(s, n, 3); }).valid())
        << "no alert naming S1.pcx";
    x.key("Return");
    quit();
    EXPECT_EQ(file("S1.pcx"), "old image");
    EXPECT_FALSE(fs::exists(fs::path(folder) / "S1.pal")); // no output written, no palette
}

// Best quality from the Options menu: the outputs are the batch command's
// -q bytes; Dither fs then gives those of -q --dither. The settings are kept:
// the next start has Best quality checked and gives -q's bytes again.
TEST_F(Replacing, BestQualityFromTheOptionsMenuWritesTheBatchCommandsQualityBytes) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    const std::map<std::string, std::string> plain = batch({"squeeze", "-n", "64", "photo1.pcx"});
    const std::map<std::string, std::string> quality =
        batch({"squeeze", "-n", "64", "-q", "photo1.pcx"}, "q");
    const std::map<std::string, std::string> dithered =
        batch({"squeeze", "-n", "64", "-q", "--dither", "photo1.pcx"}, "dither");
    start();
    menu_item(OPTIONS_TITLE_X, OPTIONS_TITLE_X, option_y(OPTION_BEST_QUALITY));
    ASSERT_TRUE(back_at_main_loop());
    auto squeeze_to = [&](const std::string &name) {
        x.key("s");
        choose("photo1.pcx");
        number("64");
        choose(name);
        ASSERT_TRUE(back_at_main_loop());
    };
    squeeze_to("best.pcx");
    x.key("1"); // Dither fs
    squeeze_to("fs.pcx");
    quit();
    EXPECT_TRUE(file("best.pcx") == quality.at("S1.pcx"));
    EXPECT_TRUE(file("best.pal") == quality.at("S1.pal"));
    EXPECT_FALSE(file("best.pcx") == plain.at("S1.pcx"));
    EXPECT_TRUE(file("fs.pcx") == dithered.at("S1.pcx"));
    EXPECT_FALSE(file("fs.pcx") == quality.at("S1.pcx"));
    const std::string settings = read_bytes(fs::path(x.xdg_folder()) / "config/huesmith/settings");
    EXPECT_NE(settings.find("quality 1\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("dither fs\n"), std::string::npos) << settings;
}

// The settings file is read at start-up: the Options menu's marks show it,
// and the outputs follow it.
TEST_F(Replacing, TheSettingsAreReadAtStartUp) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    const fs::path config = fs::path(x.xdg_folder()) / "config" / "huesmith";
    fs::create_directories(config);
    std::ofstream(config / "settings", std::ios::binary) << "quality 1\ndither fs\n";
    const std::map<std::string, std::string> dithered =
        batch({"squeeze", "-n", "64", "-q", "--dither", "photo1.pcx"});
    start();
    x.move(OPTIONS_TITLE_X, MENU_TITLE_Y);
    x.move(OPTIONS_TITLE_X, option_y(OPTION_FORMAT_LBM)); // highlighted, not looked at
    const Shot open = x.capture_stable();
    e2e_save_if_asked(open, "options-menu.png");
    auto checked = [&](int row) {
        return count(open, OPTIONS_MENU_X, option_y(row) - 4, OPTIONS_MENU_X + 7, option_y(row) + 3,
                     WHITE) > 0;
    };
    EXPECT_TRUE(checked(OPTION_BEST_QUALITY));
    EXPECT_TRUE(checked(OPTION_DITHER_FS));
    EXPECT_FALSE(checked(OPTION_DITHER_FS - 1)); // none
    EXPECT_TRUE(checked(OPTION_FORMAT_PNG - 2)); // as input
    EXPECT_FALSE(checked(OPTION_FORMAT_PNG));
    EXPECT_FALSE(checked(OPTION_KEEP_NAMES));
    x.move(PARK_X, PARK_Y);
    squeeze_photo1("64");
    quit();
    EXPECT_TRUE(file("S1.pcx") == dithered.at("S1.pcx"));
}

// Keep names and PNG by their keys: the output is proposed under its
// input's name with PNG's extension, and holds the batch command's
// --format png bytes.
TEST_F(Replacing, KeepNamesProposesTheInputsNameInTheChosenFormat) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    const std::map<std::string, std::string> want =
        batch({"squeeze", "-n", "64", "--format", "png", "photo1.pcx"});
    start();
    x.key("k");
    x.key("n");
    squeeze_photo1("64");
    quit();
    EXPECT_TRUE(file("photo1.png") == want.at("S1.png"));
    EXPECT_TRUE(file("photo1.pal") == want.at("S1.pal"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "S1.png"));
}

// Settings that cannot be saved (a file where the settings folder should
// be): an alert says so, and the setting holds for this run all the same.
TEST_F(Replacing, SettingsThatCannotBeSavedAreToldAndStillHold) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    fs::create_directories(fs::path(x.xdg_folder()) / "config");
    std::ofstream(fs::path(x.xdg_folder()) / "config" / "huesmith") << "not a folder";
    const std::map<std::string, std::string> quality =
        batch({"squeeze", "-n", "64", "-q", "photo1.pcx"});
    start();
    x.key("x");
    // "Can't save the settings" (23 characters) over the reason ("Not a directory").
    const Shot alert = wait_for([](const Shot &s) { return alert_up(s, 23, 2); });
    ASSERT_TRUE(alert.valid()) << "no alert";
    x.key("Return");
    squeeze_photo1("64");
    quit();
    EXPECT_TRUE(file("S1.pcx") == quality.at("S1.pcx"));
}

// A damaged settings file gives the defaults: the program's own bytes.
TEST_F(Replacing, ADamagedSettingsFileGivesTheDefaults) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    const fs::path config = fs::path(x.xdg_folder()) / "config" / "huesmith";
    fs::create_directories(config);
    std::ofstream(config / "settings", std::ios::binary) << "quality 1\nformat png\nwhat is this\n";
    const std::map<std::string, std::string> plain = batch({"squeeze", "-n", "64", "photo1.pcx"});
    start();
    squeeze_photo1("64");
    quit();
    EXPECT_TRUE(file("S1.pcx") == plain.at("S1.pcx"));
    EXPECT_TRUE(file("S1.pal") == plain.at("S1.pal"));
    EXPECT_EQ(read_bytes(config / "settings"), "quality 1\nformat png\nwhat is this\n");
}

// The dither kinds by their keys, with Best quality off and on: each
// output holds the batch command's bytes for --dither=KIND, with -q in the
// best-quality mode.
TEST_F(Replacing, EveryDitherRunsInBothModesAsTheBatchCommandRunsIt) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    const struct {
        const char *key, *name, *kind;
        bool quality;
    } runs[] = {
        {"5", "b4.pcx", "bayer4", false},
        {"3", "sl.pcx", "sierra-lite", false},
        {"2", "qa.pcx", "atkinson", true},
        {"6", "qb8.pcx", "bayer8", true},
    };
    std::map<std::string, std::map<std::string, std::string>> want;
    for (const auto &run : runs) {
        std::vector<std::string> args = {"squeeze", "-n", "64"};
        if (run.quality) args.push_back("-q");
        args.push_back(std::string("--dither=").append(run.kind));
        args.push_back("photo1.pcx");
        want[run.name] = batch(args, run.name);
    }
    start();
    bool quality = false;
    for (const auto &run : runs) {
        if (run.quality != quality) x.key("x");
        quality = run.quality;
        x.key(run.key);
        x.key("s");
        choose("photo1.pcx");
        number("64");
        choose(run.name);
        ASSERT_TRUE(back_at_main_loop()) << run.name;
    }
    quit();
    for (const auto &run : runs) {
        const std::string base = fs::path(run.name).stem().string();
        EXPECT_TRUE(file(run.name) == want[run.name].at("S1.pcx")) << run.name;
        EXPECT_TRUE(file(base + ".pal") == want[run.name].at("S1.pal")) << run.name;
    }
    EXPECT_FALSE(file("b4.pcx") == file("sl.pcx"));
    const std::string settings = read_bytes(fs::path(x.xdg_folder()) / "config/huesmith/settings");
    EXPECT_NE(settings.find("dither bayer8\n"), std::string::npos) << settings;
}

// The distance from the Options menu: oklab clicked in the menu gives the
// batch command's Force --distance oklab bytes (not rgb's); ciede2000 by its
// key with Best quality and Dither fs gives -q --dither=fs --distance
// ciede2000's. The marks and the settings file show the choice.
TEST_F(Replacing, TheDistanceFromTheOptionsMenuWritesTheBatchCommandsBytes) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    {
        std::ofstream pal(fs::path(folder) / "sixteen.pal", std::ios::binary);
        for (int i = 0; i < 16; i++)
            pal << 16 * i << ' ' << 252 - 12 * i << ' ' << (i % 4) * 64 << '\n';
    }
    const std::map<std::string, std::string> rgb =
        batch({"force", "-p", "sixteen.pal", "photo1.pcx"}, "rgb");
    const std::map<std::string, std::string> oklab =
        batch({"force", "-p", "sixteen.pal", "--distance", "oklab", "photo1.pcx"}, "oklab");
    const std::map<std::string, std::string> ciede =
        batch({"squeeze", "-n", "64", "-q", "--dither=fs", "--distance", "ciede2000", "photo1.pcx"},
              "ciede");
    start();
    menu_item(OPTIONS_TITLE_X, OPTIONS_TITLE_X, option_y(OPTION_DISTANCE_RGB + 1));
    ASSERT_TRUE(back_at_main_loop());
    x.move(OPTIONS_TITLE_X, MENU_TITLE_Y);
    x.move(OPTIONS_TITLE_X, option_y(OPTION_BEST_QUALITY));
    const Shot open = x.capture_stable();
    auto checked = [&](int row) {
        return count(open, OPTIONS_MENU_X, option_y(row) - 4, OPTIONS_MENU_X + 7, option_y(row) + 3,
                     WHITE) > 0;
    };
    EXPECT_FALSE(checked(OPTION_DISTANCE_RGB));
    EXPECT_TRUE(checked(OPTION_DISTANCE_RGB + 1));
    EXPECT_FALSE(checked(OPTION_DISTANCE_RGB + 2));
    x.move(PARK_X, PARK_Y);
    x.key("f");
    choose("sixteen.pal");
    choose("photo1.pcx");
    cancel_selector(); // no second image
    choose("ok.pcx");
    ASSERT_TRUE(back_at_main_loop());
    x.key("x");
    x.key("1");
    x.key("c");
    x.key("s");
    choose("photo1.pcx");
    number("64");
    choose("ciede.pcx");
    quit();
    EXPECT_TRUE(file("ok.pcx") == oklab.at("F1.pcx"));
    EXPECT_FALSE(file("ok.pcx") == rgb.at("F1.pcx"));
    EXPECT_TRUE(file("ciede.pcx") == ciede.at("S1.pcx"));
    EXPECT_TRUE(file("ciede.pal") == ciede.at("S1.pal"));
    const std::string settings = read_bytes(fs::path(x.xdg_folder()) / "config/huesmith/settings");
    EXPECT_NE(settings.find("distance ciede2000\n"), std::string::npos) << settings;
}

} // namespace
