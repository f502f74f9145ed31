// The four palette operations as a user runs them in the real program: the
// file selector, the number dialog and the alerts worked by keyboard and
// mouse, and every output file compared byte for byte with what the batch
// command writes from the same inputs and numbers. With HS_SCREENSHOT_DIR
// set, the selector, the number dialog and the alert are also written there
// as PNG files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/layout.hpp"
#include "tests/e2e/probes.hpp"
#include "tests/support/watch.hpp"

extern char **environ;

namespace {

namespace fs = std::filesystem;

// Where the pointer waits while the screen is looked at: below every button.
constexpr int PARK_X = 2, PARK_Y = 197;

// The alerts' lines, in characters; the icon word is "Stop!".
constexpr int NOT_256_CHARS = 19; // "Not a 256 color pcx"
constexpr int REACHED_CHARS = 17; // "13 colours, not 8", under "Well; I tried:"
// The failure alerts have three lines (what, the file, the reason): the box
// is 24 pixels taller, and its lines stand 12 apart.
constexpr int ALERT3_Y = ALERT_Y - 12, ALERT3_REASON_Y = ALERT3_Y + 24 + 2 * 12;
bool alert3_up(const Shot &s, int n) {
    const int x = alert_x(n), w = alert_w(n), icon_x = x + (w - ALERT_ICON_W) / 2;
    return !selector_up(s) && white_row(s, x, x + w - 1, ALERT3_Y) &&
           white_row(s, x, x + w - 1, ALERT3_Y + 79) &&
           count(s, icon_x, ALERT3_Y + ALERT_ICON_Y, icon_x + 39, ALERT3_Y + ALERT_ICON_Y + 15,
                 RED) > 40;
}

// The program in a folder of inputs, driven through its dialogs. On a larger
// desktop the window is viewed in screen pixels, so that every position and
// picture below holds as on the 320 by 200 desktop.
class Operation : public E2eFolderTest {
  protected:
    Operation() : Operation(SCREEN_W, SCREEN_H) {}
    Operation(int desktop_w, int desktop_h) : E2eFolderTest(desktop_w, desktop_h) {}
    void start() { start_viewed(PARK_X, PARK_Y, &main_screen); }
    // Waits for a file selector whose prompt differs from the last one's
    // (one selector follows another without a pause between them), with a
    // prompt of the given number of characters.
    Shot wait_selector(int prompt_cells) {
        const Shot s = wait_for(
            [&](const Shot &now) { return selector_up(now) && title_row(now) != last_title; });
        if (s.valid()) {
            last_title = title_row(s);
            EXPECT_EQ(title_cells(s), prompt_cells);
        }
        return s;
    }
    Shot wait_number_dialog() {
        last_title.clear();
        return wait_for(number_dialog_up);
    }
    // Waits until every dialog is gone, with the pointer parked; the work
    // area then shows the keys or what the operation wrote.
    bool back_at_main_loop() {
        x.move(PARK_X, PARK_Y);
        last_title.clear();
        return wait_for([&](const Shot &s) { return main_loop_up(s, main_screen); }).valid();
    }
    // Whether the selector has gone, or shows another prompt.
    bool selector_left(const Shot &now) const {
        return !selector_up(now) || title_row(now) != last_title;
    }
    // Presses a selector's button or slot until the selector has gone.
    void press_to_leave(int px, int py, int number = 1) {
        EXPECT_TRUE(press_until(
            px, py, [&](const Shot &now) { return selector_left(now); }, number))
            << "the selector stayed after a press at " << px << ", " << py;
    }
    // Clicks slot s once, until its name shows in the name field.
    void click_slot(int s) {
        x.move(slot_x(s), slot_y(s));
        const Shot before = x.capture_stable();
        EXPECT_TRUE(press_until(slot_x(s), slot_y(s),
                                [&](const Shot &now) { return name_field_differs(now, before); }))
            << "slot " << s << " did not fill the name field";
    }
    // Chooses slot s with two clicks.
    void double_click(int s) {
        click_slot(s);
        press_to_leave(slot_x(s), slot_y(s));
    }
    // Opens the " File" menu and chooses the item in row y.
    void menu(int item_y) {
        x.move(MENU_X, MENU_TITLE_Y);
        const Shot open = wait_for(menu_open);
        ASSERT_TRUE(open.valid()) << "the menu did not open";
        EXPECT_FALSE(item_highlighted(open, item_y));
        x.move(MENU_X, item_y);
        ASSERT_TRUE(
            wait_for([&](const Shot &now) { return item_highlighted(now, item_y); }).valid())
            << "the item in row " << item_y << " was not highlighted";
        EXPECT_TRUE(press_until(MENU_X, item_y, [](const Shot &now) { return !menu_open(now); }));
    }
    // Quits at the main loop; after the program's end every output is complete.
    void quit() {
        ASSERT_TRUE(back_at_main_loop());
        quit_program();
    }
    // The files the program wrote: everything in the folder but the inputs.
    std::map<std::string, std::string> outputs(const std::vector<std::string> &inputs) {
        std::map<std::string, std::string> files = files_of(folder);
        for (const std::string &name : inputs)
            files.erase(name);
        return files;
    }
    // Runs the batch command on the same inputs into a folder of its own and
    // returns what it wrote.
    std::map<std::string, std::string> batch(const std::vector<std::string> &args) {
        const fs::path out = fs::path(folder) / ("batch-" + args[0]);
        return batch_into(out, args);
    }
    void expect_same_files(const std::map<std::string, std::string> &program,
                           const std::map<std::string, std::string> &batch,
                           const std::vector<std::string> &names) {
        std::vector<std::string> got, want;
        for (const auto &f : program)
            got.push_back(f.first);
        for (const auto &f : batch)
            want.push_back(f.first);
        EXPECT_EQ(got, names);
        EXPECT_EQ(want, names);
        for (const auto &f : batch) {
            const auto it = program.find(f.first);
            if (it == program.end()) continue;
            EXPECT_TRUE(it->second == f.second) << f.first << " differs from the batch output";
        }
        // And another program reads the images the user got.
        for (const auto &f : program) {
            if (fs::path(f.first).extension() != ".pcx") continue;
            const std::string command =
                "identify -quiet '" + folder + "/" + f.first + "' >/dev/null 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0) << "ImageMagick cannot read " << f.first;
        }
    }

    Shot main_screen;
    std::vector<uint32_t> last_title;
};

TEST_F(Operation, SqueezeByKeyboardAloneWritesWhatTheBatchCommandWrites) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    ASSERT_TRUE(x.copy_in(sample("shapes.pcx")));
    start();
    x.key("s");
    const Shot load = wait_selector(9); // "Squeeze 1"
    ASSERT_TRUE(load.valid()) << "no file selector";
    e2e_save_if_asked(load, "ops-selector.png");
    x.key("Escape");
    x.type("photo1.pcx");
    x.key("Return"); // the typed name becomes the filter
    x.key("Return"); // and is chosen
    const Shot number = wait_number_dialog();
    ASSERT_TRUE(number.valid()) << "no number dialog";
    e2e_save_if_asked(number, "ops-number.png");
    x.key("Escape");
    x.type("100");
    x.key("Return");
    ASSERT_TRUE(wait_selector(8).valid()); // "Squoze 1", proposing S1.pcx
    x.key("Return");
    quit();
    expect_same_files(outputs({"photo1.pcx", "shapes.pcx"}),
                      batch({"squeeze", "-n", "100", "photo1.pcx"}), {"S1.pal", "S1.pcx"});
}

// A batch run holds the folder's writing lock (here the test, as the batch
// command takes it: flock on the folder): the program writes nothing there
// until the lock is given back, then writes what the batch command writes.
TEST_F(Operation, SqueezeWaitsForAnotherWriterOfTheFolder) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    const int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    start();
    x.key("s");
    ASSERT_TRUE(wait_selector(9).valid()) << "no file selector";
    x.key("Escape");
    x.type("photo1.pcx");
    x.key("Return");
    x.key("Return");
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.key("Escape");
    x.type("100");
    x.key("Return");
    ASSERT_TRUE(wait_selector(8).valid()); // "Squoze 1", proposing S1.pcx
    x.key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "S1.pcx")) << "written while the folder was held";
    close(held);
    quit();
    expect_same_files(outputs({"photo1.pcx"}), batch({"squeeze", "-n", "100", "photo1.pcx"}),
                      {"S1.pal", "S1.pcx"});
}

// The number dialog opens with its number selected: "32" typed over it is
// 32; 0 is refused, the dialog staying with a message for a title.
TEST_F(Operation, NumberTypedOverTheProposedOneReplacesItAndZeroIsRefused) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    start();
    x.key("s");
    ASSERT_TRUE(wait_selector(9).valid()) << "no file selector";
    double_click(0); // photo1.pcx
    const Shot number = wait_number_dialog();
    ASSERT_TRUE(number.valid()) << "no number dialog";
    auto title_differs = [&](const Shot &s) {
        return number_dialog_up(s) &&
               count(s, NUMBER_X + 12, NUMBER_Y + 6, NUMBER_X + 123, NUMBER_Y + 21, RED) !=
                   count(number, NUMBER_X + 12, NUMBER_Y + 6, NUMBER_X + 123, NUMBER_Y + 21, RED);
    };
    x.type("0");
    x.key("Return");
    const Shot refused = wait_for(title_differs);
    ASSERT_TRUE(refused.valid()) << "0 was not refused with a message";
    e2e_save_if_asked(refused, "ops-number-refused.png");
    x.type("32");
    x.key("Return");
    ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Squoze 1";
    x.key("Return"); // S1.pcx as proposed
    quit();
    expect_same_files(outputs({"photo1.pcx"}), batch({"squeeze", "-n", "32", "photo1.pcx"}),
                      {"S1.pal", "S1.pcx"});
}

// Ctrl+C typed into an output's name is not part of the name written.
TEST_F(Operation, ControlCharactersAreKeptOutOfAnOutputsName) {
    ASSERT_TRUE(x.copy_in(sample("shapes.pcx")));
    start();
    x.key("s");
    ASSERT_TRUE(wait_selector(9).valid()) << "no file selector";
    double_click(0); // shapes.pcx
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.type("13");
    x.key("Return");
    ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Squoze 1";
    x.key("Escape");
    x.type("x");
    x.chord("Control_L", "c");
    x.type(".pcx");
    x.key("Return"); // the typed name filters
    x.key("Return"); // and is chosen
    quit();
    std::map<std::string, std::string> got = outputs({"shapes.pcx"});
    std::map<std::string, std::string> want = batch({"squeeze", "-n", "13", "shapes.pcx"});
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got.count("x.pcx") && got.count("x.pal"));
    EXPECT_TRUE(got["x.pcx"] == want["S1.pcx"]);
    EXPECT_TRUE(got["x.pal"] == want["S1.pal"]);
}

// On a desktop of 1920 by 1080 the window is five times as large; the menu,
// the selector and the number dialog are worked there with mouse and keyboard.
class LargeDesktopOperation : public Operation {
  protected:
    LargeDesktopOperation() : Operation(1920, 1080) {}
};

TEST_F(LargeDesktopOperation, SqueezeByMouseAndKeyboardWritesWhatTheBatchCommandWrites) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    ASSERT_TRUE(x.copy_in(sample("shapes.pcx")));
    start();
    int wx, wy, ww, wh;
    ASSERT_TRUE(x.window_geometry(&wx, &wy, &ww, &wh));
    ASSERT_EQ(ww, 5 * SCREEN_W);
    menu(MENU_SQUEEZE_Y);
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Squeeze 1";
    double_click(0); // photo1.pcx
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.key("Escape");
    x.type("100");
    EXPECT_TRUE(
        press_until(RETURN_X, RETURN_Y, [](const Shot &s) { return !number_dialog_up(s); }));
    ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Squoze 1";
    x.key("Return"); // S1.pcx as proposed
    quit();
    expect_same_files(outputs({"photo1.pcx", "shapes.pcx"}),
                      batch({"squeeze", "-n", "100", "photo1.pcx"}), {"S1.pal", "S1.pcx"});
}

TEST_F(Operation, BlendOfThreeImagesChosenWithTheMouseWritesWhatTheBatchCommandWrites) {
    for (const char *name : {"photo1.pcx", "photo2.pcx", "shapes.pcx"})
        ASSERT_TRUE(x.copy_in(sample(name)));
    start();
    menu(MENU_BLEND_Y);
    // Listed: photo1.pcx, photo2.pcx, shapes.pcx. The first image is shapes.pcx.
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender 1";
    double_click(2);
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender 2";
    press_to_leave(slot_x(0), slot_y(0), 3); // the right button chooses at once
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender 3";
    click_slot(1);
    press_to_leave(SELECT_X, SELECT_Y);
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender 4";
    press_to_leave(CANCEL_X, CANCEL_Y); // the end of the list
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.key("Escape");
    x.type("64");
    EXPECT_TRUE(
        press_until(RETURN_X, RETURN_Y, [](const Shot &s) { return !number_dialog_up(s); }));
    for (int slot = 1; slot <= 3; slot++) {
        ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blended " << slot;
        press_to_leave(SELECT_X, SELECT_Y); // B1.pcx, B2.pcx, B3.pcx as proposed
    }
    quit();
    expect_same_files(outputs({"photo1.pcx", "photo2.pcx", "shapes.pcx"}),
                      batch({"blend", "-n", "64", "shapes.pcx", "photo1.pcx", "photo2.pcx"}),
                      {"B1.pal", "B1.pcx", "B2.pcx", "B3.pcx"});
}

TEST_F(Operation, BlendOfOneImageEndsWithoutAskingForALengthOrWriting) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    start();
    x.key("b");
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender 1";
    double_click(0);
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender 2";
    press_to_leave(CANCEL_X, CANCEL_Y);
    quit(); // no number dialog stands in the way
    EXPECT_TRUE(outputs({"photo1.pcx"}).empty());
}

// Force, then Augment in the same run, both from a palette file of 16
// colours. Force's list of images ends at a refused file, Augment's at Cancel.
TEST_F(Operation, ForceAndAugmentWithAPaletteFileWriteWhatTheBatchCommandWrites) {
    const std::vector<std::string> inputs = {"four.pcx",   "photo1.pcx", "photo2.pcx",
                                             "shapes.pcx", "twins.pcx",  "sixteen.pal"};
    for (int i = 1; i <= 4; i++)
        ASSERT_TRUE(x.copy_in(sample(inputs[i].c_str())));
    std::string bytes = read_bytes(sample("twins.pcx"));
    bytes[3] = 4;
    std::ofstream(fs::path(folder) / "four.pcx", std::ios::binary) << bytes;
    {
        std::ofstream pal(fs::path(folder) / "sixteen.pal", std::ios::binary);
        for (int i = 0; i < 16; i++)
            pal << 16 * i << ' ' << 252 - 12 * i << ' ' << (i % 4) * 64 << '\n';
        pal << "255 0 255";
    }
    start();
    menu(MENU_FORCE_Y);
    ASSERT_TRUE(wait_selector(20).valid()) << "no selector for the default palette";
    double_click(0); // sixteen.pal, the only palette file
    // Listed: four.pcx, photo1.pcx, photo2.pcx, shapes.pcx, twins.pcx.
    ASSERT_TRUE(wait_selector(14).valid()) << "no selector for To be forced 1";
    double_click(4);
    ASSERT_TRUE(wait_selector(14).valid()) << "no selector for To be forced 2";
    double_click(2);
    ASSERT_TRUE(wait_selector(14).valid()) << "no selector for To be forced 3";
    double_click(0);
    ASSERT_TRUE(wait_for([](const Shot &s) { return alert_up(s, NOT_256_CHARS); }).valid())
        << "no alert for four.pcx";
    x.key("Return");
    for (int slot = 1; slot <= 2; slot++) {
        ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Forced " << slot;
        x.key("Return");
    }
    ASSERT_TRUE(back_at_main_loop());
    x.key("a");
    ASSERT_TRUE(wait_selector(20).valid()) << "no selector for the default palette";
    double_click(0);
    // Listed now: F1.pcx, F2.pcx, four.pcx, photo1.pcx, photo2.pcx, shapes.pcx, twins.pcx.
    ASSERT_TRUE(wait_selector(17).valid()) << "no selector for To be augmented 1";
    double_click(3);
    ASSERT_TRUE(wait_selector(17).valid()) << "no selector for To be augmented 2";
    double_click(5);
    ASSERT_TRUE(wait_selector(17).valid()) << "no selector for To be augmented 3";
    press_to_leave(CANCEL_X, CANCEL_Y);
    for (int slot = 1; slot <= 2; slot++) {
        ASSERT_TRUE(wait_selector(11).valid()) << "no selector for Augmented " << slot;
        press_to_leave(SELECT_X, SELECT_Y);
    }
    quit();
    std::map<std::string, std::string> forced, augmented;
    for (const auto &f : outputs(inputs))
        (f.first[0] == 'F' ? forced : augmented).insert(f);
    expect_same_files(forced, batch({"force", "-p", "sixteen.pal", "twins.pcx", "photo2.pcx"}),
                      {"F1.pcx", "F2.pcx"});
    expect_same_files(augmented,
                      batch({"augment", "-p", "sixteen.pal", "photo1.pcx", "shapes.pcx"}),
                      {"A1.pal", "A1.pcx", "A2.pcx"});
}

// The selector for the default palette lists palette files; its extension
// button "pcx" (the second, after "pal") lists the PCX files instead.
TEST_F(Operation, ForceWithThePaletteOfAPcxFileListedByItsExtensionButton) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    ASSERT_TRUE(x.copy_in(sample("twins.pcx")));
    start();
    x.key("f");
    ASSERT_TRUE(wait_selector(20).valid()) << "no selector for the default palette";
    // Listed after the button: photo1.pcx, twins.pcx.
    x.move(PCX_BUTTON_X, PCX_BUTTON_Y);
    const Shot before = x.capture_stable();
    EXPECT_TRUE(press_until(PCX_BUTTON_X, PCX_BUTTON_Y, [&](const Shot &now) {
        return name_field_differs(now, before);
    })) << "the button pcx did not change the filter";
    double_click(1);
    ASSERT_TRUE(wait_selector(14).valid()) << "no selector for To be forced 1";
    double_click(0);
    ASSERT_TRUE(wait_selector(14).valid()) << "no selector for To be forced 2";
    press_to_leave(CANCEL_X, CANCEL_Y);
    ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Forced 1";
    x.key("Return");
    quit();
    expect_same_files(outputs({"photo1.pcx", "twins.pcx"}),
                      batch({"force", "-p", "twins.pcx", "photo1.pcx"}), {"F1.pcx"});
}

// Cancel at the first output skips that image; the others are written, and
// the palette file takes the name of the first output written.
TEST_F(Operation, BlendWithItsFirstOutputCancelledWritesTheOthers) {
    ASSERT_TRUE(x.copy_in(sample("photo2.pcx")));
    ASSERT_TRUE(x.copy_in(sample("twins.pcx")));
    start();
    x.key("b");
    for (int slot = 0; slot < 2; slot++) {
        ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender " << slot + 1;
        double_click(1 - slot); // twins.pcx, then photo2.pcx
    }
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender 3";
    press_to_leave(CANCEL_X, CANCEL_Y);
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.key("Escape");
    x.type("64");
    x.key("Return");
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blended 1";
    press_to_leave(CANCEL_X, CANCEL_Y);
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blended 2";
    x.key("Return");
    quit();
    std::map<std::string, std::string> got = outputs({"photo2.pcx", "twins.pcx"});
    std::map<std::string, std::string> want =
        batch({"blend", "-n", "64", "twins.pcx", "photo2.pcx"});
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got.count("B2.pcx") && got.count("B2.pal"));
    EXPECT_TRUE(got["B2.pcx"] == want["B2.pcx"]);
    EXPECT_TRUE(got["B2.pal"] == want["B1.pal"]);
}

TEST_F(Operation, RefusedImageShowsNotA256ColorPcxAndTheProgramGoesOn) {
    // A copy of a sample that says 4 bits per pixel.
    std::string bytes = read_bytes(sample("photo1.pcx"));
    bytes[3] = 4;
    std::ofstream(fs::path(folder) / "four.pcx", std::ios::binary) << bytes;
    start();
    x.key("s");
    ASSERT_TRUE(wait_selector(9).valid());
    double_click(0);
    const Shot alert = wait_for([](const Shot &s) { return alert_up(s, NOT_256_CHARS); });
    ASSERT_TRUE(alert.valid()) << "no alert";
    e2e_save_if_asked(alert, "ops-alert.png");
    // "Not a 256 color pcx", one cell per character: the o of cells 1, 11
    // and 13 and the c of cells 10 and 17 repeat, blanks stand between the words.
    auto cell = [](int c) { return alert_cell_x(NOT_256_CHARS, c); };
    const int y = ALERT_LINE_Y;
    EXPECT_TRUE(e2e_same_cell(alert, cell(1), cell(11), y));
    EXPECT_TRUE(e2e_same_cell(alert, cell(1), cell(13), y));
    EXPECT_TRUE(e2e_same_cell(alert, cell(10), cell(17), y));
    EXPECT_FALSE(e2e_same_cell(alert, cell(1), cell(10), y));
    EXPECT_FALSE(e2e_same_cell(alert, cell(6), cell(7), y));
    expect_alert_letters(alert, NOT_256_CHARS, {3, 5, 9, 15});
    x.key("Return"); // OK
    ASSERT_TRUE(back_at_main_loop()) << "the alert did not close";
    quit();
    EXPECT_TRUE(outputs({"four.pcx"}).empty());
}

// A default palette that gives no colour: Force and Augment show the alert
// "Bad palette file", the file and "no colours", and write nothing; a
// Huesmith text whose first entry is the end marker ends the operation as a
// cancel does, without an alert.
TEST_F(Operation, PalettesThatGiveNoColourShowTheBadPaletteAlert) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    const std::string riff_empty("RIFF\x10\0\0\0PAL data\x04\0\0\0\0\x03\0\0", 24);
    const struct {
        const char *what;
        std::string bytes;
        bool alert;
    } cases[] = {
        {"an empty file", "", true},
        {"a text without a colour line", "a palette of sunsets\n", true},
        {"a RIFF palette of no entry", riff_empty, true},
        {"a GIMP palette of no colour", "GIMP Palette\nName: none\n", true},
        {"the end marker first", "255 0 255\n10 20 30\n", false},
    };
    const std::string path = (fs::path(folder) / "x.pal").string();
    // "Bad palette file", the palette's full path (up to its last 32
    // characters), "no colours".
    const int n = std::max<int>(16, std::min<int>(32, static_cast<int>(path.size())));
    start();
    for (const auto &c : cases) {
        for (const char *key : {"f", "a"}) {
            SCOPED_TRACE(std::string(key) + ": " + c.what);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
            ASSERT_TRUE(back_at_main_loop());
            x.key(key);
            ASSERT_TRUE(wait_selector(20).valid()) << "no selector for the default palette";
            double_click(0);        // x.pal, the only palette file
            if (!c.alert) continue; // back_at_main_loop above: no alert stands in the way
            x.move(PARK_X, PARK_Y); // off the alert's frame
            const Shot alert = wait_for([&](const Shot &s) { return alert3_up(s, n); });
            ASSERT_TRUE(alert.valid()) << "no Bad palette file alert";
            e2e_save_if_asked(alert, "ops-no-colours-alert.png");
            // "no colours": the o of cells 1, 4 and 6 repeat, a blank at 2.
            auto cell = [&](int i) { return alert_cell_x(n, i); };
            const int y = ALERT3_REASON_Y;
            EXPECT_TRUE(e2e_same_cell(alert, cell(1), cell(4), y));
            EXPECT_TRUE(e2e_same_cell(alert, cell(1), cell(6), y));
            EXPECT_FALSE(e2e_same_cell(alert, cell(0), cell(1), y));
            EXPECT_EQ(count(alert, cell(2), y, cell(2) + 7, y + 7, WHITE), 0);
            x.key("Return"); // OK
        }
    }
    quit();
    EXPECT_TRUE(outputs({"photo1.pcx", "x.pal"}).empty());
}

// A DOS game's palette (768 bytes of 0 to 63), listed among the *.pal files,
// is taken by its content: Force writes what the batch command writes.
TEST_F(Operation, ForceWithARawDosPaletteWritesWhatTheBatchCommandWrites) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    {
        std::ofstream pal(fs::path(folder) / "game.pal", std::ios::binary);
        for (int i = 0; i < 768; i++)
            pal.put(static_cast<char>((i * 7 + i / 3) % 64));
    }
    start();
    x.key("f");
    ASSERT_TRUE(wait_selector(20).valid()) << "no selector for the default palette";
    double_click(0); // game.pal
    ASSERT_TRUE(wait_selector(14).valid()) << "no selector for To be forced 1";
    double_click(0); // photo1.pcx
    ASSERT_TRUE(wait_selector(14).valid()) << "no selector for To be forced 2";
    press_to_leave(CANCEL_X, CANCEL_Y);
    ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Forced 1";
    x.key("Return");
    quit();
    const std::map<std::string, std::string> got = outputs({"photo1.pcx", "game.pal"});
    expect_same_files(got, batch({"force", "-p", "game.pal", "photo1.pcx"}), {"F1.pcx"});
    // Entry 1 is (22, 29, 36) in 6 bits: (89, 117, 146), (88, 116, 144) with
    // the low bits cleared.
    ASSERT_EQ(got.count("F1.pcx"), 1u);
    const std::string &f1 = got.at("F1.pcx");
    EXPECT_EQ(f1.substr(f1.size() - 765, 3), std::string("\x58\x74\x90"));
}

// shapes.pcx has 13 colours too far apart to merge down to 8.
TEST_F(Operation, SqueezeThatFallsShortSaysWellITriedAndWritesUnderTheTypedName) {
    ASSERT_TRUE(x.copy_in(sample("shapes.pcx")));
    start();
    x.key("s");
    ASSERT_TRUE(wait_selector(9).valid()) << "no file selector";
    double_click(0);
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.key("Escape");
    x.type("8");
    x.key("Return");
    const Shot alert = wait_for([](const Shot &s) { return alert_up(s, REACHED_CHARS, 2); });
    ASSERT_TRUE(alert.valid()) << "no alert";
    // "Well; I tried:": the l of cells 2 and 3 and the e of cells 1 and 11 repeat.
    auto cell = [](int c) { return alert_cell_x(REACHED_CHARS, c); };
    const int first = alert_line_y(2, 0), second = alert_line_y(2, 1);
    EXPECT_TRUE(e2e_same_cell(alert, cell(2), cell(3), first));
    EXPECT_TRUE(e2e_same_cell(alert, cell(1), cell(11), first));
    EXPECT_FALSE(e2e_same_cell(alert, cell(1), cell(2), first));
    // "13 colours, not 8", the batch command's figures: the o of cells 4, 6 and 13 repeat.
    EXPECT_TRUE(e2e_same_cell(alert, cell(4), cell(6), second));
    EXPECT_TRUE(e2e_same_cell(alert, cell(4), cell(13), second));
    EXPECT_FALSE(e2e_same_cell(alert, cell(0), cell(1), second));
    expect_alert_letters(alert, REACHED_CHARS, {5, 7, 14, 15, 16}, first);
    expect_alert_letters(alert, REACHED_CHARS, {2, 11, 15}, second);
    x.key("Return"); // OK; the outputs are asked for all the same
    ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Squoze 1";
    x.key("Escape");
    x.type("small.pcx");
    x.key("Return");
    x.key("Return");
    quit();
    std::map<std::string, std::string> got = outputs({"shapes.pcx"});
    std::map<std::string, std::string> want = batch({"squeeze", "-n", "8", "shapes.pcx"});
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got.count("small.pcx") && got.count("small.pal"));
    EXPECT_TRUE(got["small.pcx"] == want["S1.pcx"]);
    EXPECT_TRUE(got["small.pal"] == want["S1.pal"]);
}

// An output name that is a link to a pipe: the write alert names the file
// and the reason, nothing is written, and the program goes on.
TEST_F(Operation, OutputLinkToAPipeIsRefusedWithTheWriteAlert) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    ASSERT_EQ(mkfifo((fs::path(folder) / "pipe").c_str(), 0644), 0);
    fs::create_symlink("pipe", fs::path(folder) / "S1.pcx");
    start();
    x.key("s");
    ASSERT_TRUE(wait_selector(9).valid()) << "no file selector";
    x.key("Escape");
    x.type("photo1.pcx");
    x.key("Return");
    x.key("Return");
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.key("Return");
    ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Squoze 1";
    x.key("Return"); // S1.pcx
    // "Can't write", the output's full path (up to its last 32 characters),
    // "Not a regular file".
    const int n = std::min<int>(32, static_cast<int>(folder.size() + 7));
    const Shot alert = wait_for([&](const Shot &s) { return alert3_up(s, n); });
    ASSERT_TRUE(alert.valid()) << "no write alert";
    e2e_save_if_asked(alert, "ops-write-alert.png");
    // The reason: the a of cells 4 and 11, the r of 6 and 12, the e of 7 and
    // 17, the l of 10 and 16 repeat; blanks stand at 3, 5 and 13.
    auto cell = [&](int c) { return alert_cell_x(n, c); };
    const int y = ALERT3_REASON_Y;
    for (const auto &[a, b] : {std::pair{4, 11}, {6, 12}, {7, 17}, {10, 16}})
        EXPECT_TRUE(e2e_same_cell(alert, cell(a), cell(b), y)) << a << " and " << b;
    EXPECT_FALSE(e2e_same_cell(alert, cell(4), cell(6), y));
    for (int blank : {3, 5, 13})
        EXPECT_EQ(count(alert, cell(blank), y, cell(blank) + 7, y + 7, WHITE), 0) << blank;
    x.key("Return"); // OK
    quit();
    EXPECT_TRUE(fs::is_fifo(fs::path(folder) / "pipe"));
    EXPECT_TRUE(fs::is_symlink(fs::path(folder) / "S1.pcx"));
    EXPECT_FALSE(fs::exists(fs::path(folder) / "S1.pal"));
}

// A black image of 96 MiB literal pixels, squeezed to itself: its write is
// signalled while the temporary file is being written. The program leaves no
// temporary file, ends as on any quit signal, and the file it was to replace
// keeps its bytes.
class QuitSignalDuringAWrite : public Operation, public ::testing::WithParamInterface<int> {};

TEST_P(QuitSignalDuringAWrite, RemovesTheTemporaryFileAndKeepsTheTarget) {
    constexpr int64_t pixels = int64_t(96) << 20;
    {
        std::ofstream big(fs::path(folder) / "big.pcx", std::ios::binary);
        std::string head(128, '\0');
        head[0] = 10, head[1] = 5, head[2] = 1, head[3] = 8, head[65] = 1;
        big << head;
    }
    fs::resize_file(fs::path(folder) / "big.pcx", 128 + pixels + 769); // a hole: black literals
    {
        std::fstream big(fs::path(folder) / "big.pcx",
                         std::ios::in | std::ios::out | std::ios::binary);
        big.seekp(128 + pixels);
        big.put(12);
    }
    std::ofstream(fs::path(folder) / "S1.pcx", std::ios::binary) << "precious";
    start();
    x.key("s");
    ASSERT_TRUE(wait_selector(9).valid()) << "no file selector";
    x.key("Escape");
    x.type("big.pcx");
    x.key("Return");
    x.key("Return");
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.key("Return");
    ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Squoze 1";
    x.key("Return"); // S1.pcx, which is there: the alert asks whether to replace it
    ASSERT_TRUE(wait_for([](const Shot &s) { return !selector_up(s); }).valid());
    std::thread press([&] { x.key("Return"); }); // Replace
    const int writing = wait_nameless_writes(x.pid(), folder, 1, DIALOG_MS);
    if (writing) x.signal(GetParam());
    press.join();
    ASSERT_TRUE(writing) << "no temporary file was written";
    const int status = x.wait_exit(DIALOG_MS);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << x.program_stderr();
    EXPECT_TRUE(read_bytes(fs::path(folder) / "S1.pcx") == "precious") << "S1.pcx was replaced";
    for (const auto &entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".S1.pcx.", 0), 0u) << entry.path();
    EXPECT_FALSE(fs::exists(fs::path(folder) / "S1.pal"));
}

INSTANTIATE_TEST_SUITE_P(IntTermAndHup, QuitSignalDuringAWrite,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP));

} // namespace

// Images of other formats, chosen through the image selectors' quick-filter
// buttons (pcx, png, gif, bmp, lbm): the outputs in the inputs' formats are
// the batch command's bytes.
constexpr int PNG_BUTTON = 1, GIF_BUTTON = 2, BMP_BUTTON = 3;

class OtherFormats : public Operation {
  protected:
    // Makes name from a sample with ImageMagick, indexed.
    void convert(const char *sample_name, const std::string &name) {
        ASSERT_TRUE(x.copy_in(sample(sample_name)));
        const std::string command = "cd '" + folder + "' && convert " + sample_name +
                                    " -colors 120 '" + name + "' 2>/dev/null && rm " + sample_name;
        ASSERT_EQ(std::system(command.c_str()), 0) << name;
    }
    // Presses the extension button until the name field shows its filter.
    void filter_button(int b) {
        x.move(ext_button_x(b), EXT_BUTTON_Y);
        const Shot before = x.capture_stable();
        EXPECT_TRUE(press_until(ext_button_x(b), EXT_BUTTON_Y,
                                [&](const Shot &now) { return name_field_differs(now, before); }))
            << "the extension button " << b << " did not change the filter";
    }
};

TEST_F(OtherFormats, SqueezeOfAPngFromItsQuickFilterWritesWhatTheBatchCommandWrites) {
    ASSERT_TRUE(x.copy_in(sample("shapes.pcx"))); // listed under *.pcx, not chosen
    convert("photo1.pcx", "PNG8:photo.png");
    start();
    x.key("s");
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Squeeze 1";
    filter_button(PNG_BUTTON); // *.png: photo.png alone
    double_click(0);
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.key("Escape");
    x.type("40");
    x.key("Return");
    ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Squoze 1"; // S1.png proposed
    x.key("Return");
    quit();
    expect_same_files(outputs({"photo.png", "shapes.pcx"}),
                      batch({"squeeze", "-n", "40", "photo.png"}), {"S1.pal", "S1.png"});
}

TEST_F(OtherFormats, BlendOfGifAndBmpFilesFromTheirQuickFiltersWritesWhatTheBatchCommandWrites) {
    convert("photo1.pcx", "GIF:a.gif");
    convert("photo2.pcx", "GIF:b.gif");
    convert("shapes.pcx", "BMP3:c.bmp");
    start();
    menu(MENU_BLEND_Y);
    const int buttons[] = {GIF_BUTTON, GIF_BUTTON, BMP_BUTTON};
    const int slots[] = {1, 0, 0}; // b.gif, a.gif, c.bmp
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender " << i + 1;
        filter_button(buttons[i]);
        double_click(slots[i]);
    }
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender 4";
    press_to_leave(CANCEL_X, CANCEL_Y); // the end of the list
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.key("Escape");
    x.type("64");
    x.key("Return");
    for (int slot = 1; slot <= 3; slot++) {
        ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blended " << slot;
        press_to_leave(SELECT_X, SELECT_Y); // B1.gif, B2.gif, B3.bmp as proposed
    }
    quit();
    expect_same_files(outputs({"a.gif", "b.gif", "c.bmp"}),
                      batch({"blend", "-n", "64", "b.gif", "a.gif", "c.bmp"}),
                      {"B1.gif", "B1.pal", "B2.gif", "B3.bmp"});
}

TEST_F(OtherFormats, BlendOfOneAnimatedGifWritesOneAnimationAsTheBatchCommandDoes) {
    // Three frames of their own palettes, one file: its frames are the
    // Blend's images, and they come back as one animated GIF.
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    ASSERT_TRUE(x.copy_in(sample("photo2.pcx")));
    ASSERT_TRUE(x.copy_in(sample("shapes.pcx")));
    const std::string command = "cd '" + folder +
                                "' && convert -delay 20 photo1.pcx photo2.pcx shapes.pcx -loop 0 "
                                "anim.gif 2>/dev/null && rm photo1.pcx photo2.pcx shapes.pcx";
    ASSERT_EQ(std::system(command.c_str()), 0);
    start();
    menu(MENU_BLEND_Y);
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender 1";
    filter_button(GIF_BUTTON);
    double_click(0);
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blender 2";
    press_to_leave(CANCEL_X, CANCEL_Y); // the end of the list: three frames
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.key("Escape");
    x.type("64");
    x.key("Return");
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Blended 1";
    press_to_leave(SELECT_X, SELECT_Y); // B1.gif as proposed, the only output
    quit();
    expect_same_files(outputs({"anim.gif"}), batch({"blend", "-n", "64", "anim.gif"}),
                      {"B1.gif", "B1.pal"});
}

TEST_F(OtherFormats, SqueezeOfATransparentPngKeepsItsTransparentEntryAsTheBatchCommandDoes) {
    // Pillow's PNG of 15 pairs of colours one VGA step apart, entry 4
    // transparent beside its pair (5): squeezed to 16, the pairs merge and
    // the transparent pixels stay one entry, 4, of their own colour.
    const std::string make =
        "cd '" + folder +
        "' && /usr/bin/python3 -c \"from PIL import Image\n"
        "im = Image.new('P', (30, 12))\n"
        "pal = []\n"
        "for i in range(30): pal += [(i // 2) * 16 + (i % 2) * 4, 40, 200 - (i // 2) * 12]\n"
        "im.putpalette(pal)\n"
        "im.putdata([(x * 7 + x // 30) % 30 for x in range(360)])\n"
        "im.save('sprite.png', transparency=4, bits=8)\"";
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Pillow is not installed";
    ASSERT_EQ(std::system(make.c_str()), 0);
    start();
    x.key("s");
    ASSERT_TRUE(wait_selector(9).valid()) << "no selector for Squeeze 1";
    filter_button(PNG_BUTTON);
    double_click(0);
    ASSERT_TRUE(wait_number_dialog().valid()) << "no number dialog";
    x.key("Escape");
    x.type("16");
    x.key("Return");
    ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Squoze 1";
    x.key("Return");
    quit();
    expect_same_files(outputs({"sprite.png"}), batch({"squeeze", "-n", "16", "sprite.png"}),
                      {"S1.pal", "S1.png"});
    const std::string check =
        "cd '" + folder +
        "' && /usr/bin/python3 -c \"from PIL import Image\n"
        "a = Image.open('sprite.png'); b = Image.open('S1.png')\n"
        "assert b.info.get('transparency') == 4, b.info\n"
        "assert b.getpalette()[12:15] == [32, 40, 176]\n"
        "assert [p == 4 for p in a.getdata()] == [p == 4 for p in b.getdata()]\"";
    EXPECT_EQ(std::system(check.c_str()), 0) << "S1.png lost its transparent entry";
}

TEST_F(OtherFormats, ForceOfAnRgbaPngAndABmpOfManyColoursWritesWhatTheBatchCommandWrites) {
    // A truecolour PNG with a transparent left quarter and a 24-bit BMP of
    // more than 256 colours, read as the batch command reads them.
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    ASSERT_TRUE(x.copy_in(sample("photo2.pcx")));
    const std::string command =
        "cd '" + folder +
        "' && convert photo1.pcx -alpha set -channel A -fx 'i<w/4?0:1' +channel PNG32:sprite.png"
        " && convert photo2.pcx -blur 0x2 BMP3:wide.bmp && rm photo1.pcx photo2.pcx";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Eight colours, one of them (cyan) far from every colour of the photos.
    std::ofstream(fs::path(folder) / "game.pal", std::ios::binary)
        << "0 0 0\n252 252 252\n124 0 0\n0 124 0\n0 0 124\n124 124 124\n200 160 120\n"
           "0 252 252\n255 0 255";
    start();
    x.key("f");
    ASSERT_TRUE(wait_selector(20).valid()) << "no selector for the default palette";
    double_click(0); // game.pal
    ASSERT_TRUE(wait_selector(14).valid()) << "no selector for To be forced 1";
    filter_button(PNG_BUTTON);
    double_click(0); // sprite.png
    ASSERT_TRUE(wait_selector(14).valid()) << "no selector for To be forced 2";
    filter_button(BMP_BUTTON);
    double_click(0); // wide.bmp
    ASSERT_TRUE(wait_selector(14).valid()) << "no selector for To be forced 3";
    press_to_leave(CANCEL_X, CANCEL_Y); // the end of the list
    for (int slot = 1; slot <= 2; slot++) {
        ASSERT_TRUE(wait_selector(8).valid()) << "no selector for Forced " << slot;
        press_to_leave(SELECT_X, SELECT_Y); // F1.png, F2.bmp as proposed
    }
    quit();
    expect_same_files(outputs({"game.pal", "sprite.png", "wide.bmp"}),
                      batch({"force", "-p", "game.pal", "sprite.png", "wide.bmp"}),
                      {"F1.png", "F2.bmp"});
    // The left quarter of the sprite is the transparent entry in the output.
    const std::string check =
        "cd '" + folder + "' && test \"$(identify -format '%[channels]' F1.png)\" = srgba";
    EXPECT_EQ(std::system(check.c_str()), 0) << "F1.png has no transparency";
}
