// The file selector in a real window, as a user works it with the mouse:
// into a subdirectory by a click, a page on with the scroll button, a file
// chosen by a double click; and Cancel. By the keys: the highlight moved by
// the cursor keys and taken by Return, a typed folder name entered, Ctrl+C
// kept out of a name; the wheel scrolling by a column.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/layout.hpp"

namespace {

class FileselWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.server_ok()) << "Xvfb did not start";
        const std::string root = x.folder() + "/";
        mkdir((root + "pics").c_str(), 0755);
        for (int i = 0; i < 40; i++)
            touch(root + "pics/p" + std::to_string(100 + i) + ".pcx");
        touch(root + "pics/notes.txt");
        touch(root + "top.pcx");
    }
    static void touch(const std::string &path) {
        FILE *f = fopen(path.c_str(), "wb");
        if (f) fclose(f);
    }
    void open(const std::string &path) {
        ASSERT_TRUE(x.start(e2e_program("tools/huesmith-filesel"), {path, "*.pcx"}));
        ASSERT_TRUE(x.wait_window()) << x.program_stderr();
        // The window can be up before the selector runs; a click before then is lost.
        // The green Select button shows that the dialog is drawn and taking input.
        const bool drawn = e2e_wait_until(
            [&] {
                const Shot s = x.capture();
                return s.valid() && s.at(SELECT_GREEN_X, SELECT_GREEN_Y) == e2e_rgb6(0, 63, 0);
            },
            10000);
        ASSERT_TRUE(drawn) << "the selector was not drawn";
    }
    // The value of one "key=" line the program printed.
    std::string printed(const std::string &key) const {
        const std::string out = x.program_stdout();
        const size_t at = out.find(key + "=");
        if (at == std::string::npos) return "<none>";
        const size_t end = out.find('\n', at);
        return out.substr(at + key.size() + 1, end - at - key.size() - 1);
    }
    // Does what `act` does and waits for the screen to change.
    bool seen(const std::function<void()> &act) {
        const Shot before = x.capture_stable();
        act();
        return e2e_wait_until([&] { return !x.running() || x.capture().rgb != before.rgb; }, 5000);
    }
    void finish() {
        const int status = x.wait_exit();
        ASSERT_NE(status, -1) << "the selector did not close";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << x.program_stderr();
    }

    E2eSession x;
};

TEST_F(FileselWindow, BrowseScrollAndDoubleClickChoosesThatFile) {
    open("");
    EXPECT_TRUE(x.click_seen(slot_x(0), slot_y(0))); // pics, listed before top.pcx
    EXPECT_TRUE(x.click_seen(FORWARD_X, FORWARD_Y)); // one column on: the first slot shows p116.pcx
    EXPECT_TRUE(x.click_seen(slot_x(0), slot_y(0)));
    EXPECT_TRUE(x.click_seen(slot_x(0), slot_y(0)));
    finish();
    EXPECT_EQ(printed("result"), "1");
    EXPECT_EQ(printed("path"), x.folder() + "/pics/");
    EXPECT_EQ(printed("name"), "p116.pcx");
}

TEST_F(FileselWindow, CancelReportsNoChoice) {
    open(x.folder() + "/pics");
    EXPECT_TRUE(x.click_seen(slot_x(3), slot_y(3)));
    EXPECT_TRUE(x.click_seen(CANCEL_X, CANCEL_Y));
    finish();
    EXPECT_EQ(printed("result"), "0");
    EXPECT_EQ(printed("path"), x.folder() + "/pics/");
    EXPECT_EQ(printed("name"), "p103.pcx");
}

// pics, top.pcx; in pics p100.pcx to p139.pcx at positions 0 to 39.
TEST_F(FileselWindow, CursorKeysMoveAHighlightAndReturnTakesIt) {
    open("");
    EXPECT_TRUE(seen([&] { x.key("Down"); })) << "no highlight on pics";
    EXPECT_TRUE(seen([&] { x.key("Return"); })) << "Return did not enter pics";
    for (const char *key : {"Next", "Down", "Down", "End", "Home", "Next", "Next", "Up"})
        EXPECT_TRUE(seen([&] { x.key(key); })) << key;
    x.key("Return");
    finish();
    EXPECT_EQ(printed("result"), "1");
    EXPECT_EQ(printed("path"), x.folder() + "/pics/");
    EXPECT_EQ(printed("name"), "p131.pcx");
}

TEST_F(FileselWindow, TheWheelScrollsByAColumn) {
    open(x.folder() + "/pics");
    EXPECT_TRUE(seen([&] { x.press(5, 30); })) << "the wheel did not scroll on";
    EXPECT_TRUE(seen([&] { x.press(4, 30); })) << "the wheel did not scroll back";
    EXPECT_TRUE(seen([&] { x.press(5, 30); }));
    x.press(5, 30); // the last column is shown already: nothing moves
    EXPECT_TRUE(x.click_seen(slot_x(0), slot_y(0)));
    EXPECT_TRUE(x.click_seen(slot_x(0), slot_y(0)));
    finish();
    EXPECT_EQ(printed("result"), "1");
    EXPECT_EQ(printed("name"), "p116.pcx");
}

TEST_F(FileselWindow, ATypedFolderNameEntersTheFolderAndCtrlCIsNotTyped) {
    open("");
    x.key("Escape");
    x.type("pics");
    EXPECT_TRUE(seen([&] { x.key("Return"); })) << "the folder was not entered";
    x.key("Escape");
    x.type("x");
    x.chord("Control_L", "c");
    x.type("y.pcx");
    x.key("Return"); // the typed name filters
    x.key("Return"); // and is chosen
    finish();
    EXPECT_EQ(printed("result"), "1");
    EXPECT_EQ(printed("path"), x.folder() + "/pics/");
    EXPECT_EQ(printed("name"), "xy.pcx");
}

} // namespace
