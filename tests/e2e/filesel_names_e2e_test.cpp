// The names and folders the file selector hands back, as a user works it in
// a real window: an output name typed with '[' or '?' is written under that
// name by Squeeze (and equals what the batch command writes); Select on the
// untouched starting filter chooses nothing; a file clicked after the path
// field was edited is the file listed, in the folder it was listed in.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/layout.hpp"
#include "tests/e2e/probes.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int WAIT_MS = 20000; // the longest wait for a dialog to come or go
constexpr int PARK_X = 2, PARK_Y = 197;

// The pixels of a field's row of the capture.
std::vector<uint32_t> field(const Shot &s, int x, int y, int w) {
    std::vector<uint32_t> pixels;
    for (int row = y; row < y + FIELD_H; row++)
        for (int column = x; column < x + w; column++)
            pixels.push_back(s.at(column, row));
    return pixels;
}
std::vector<uint32_t> path_field(const Shot &s) {
    return field(s, PATH_X, PATH_Y, PATH_W);
}
std::vector<uint32_t> name_field(const Shot &s) {
    return field(s, NAME_X, NAME_Y, NAME_W);
}

void touch(const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    if (f) fclose(f);
}

bool is_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---------------------------------------------------------------------------
// The selector alone (huesmith-filesel), which prints what it hands back
// ---------------------------------------------------------------------------

// The folder holds pics/ with p100.pcx to p139.pcx (a full first page of
// slots) and other/ with another p103.pcx.
class FileselNames : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.server_ok()) << "Xvfb did not start";
        root = x.folder() + "/";
        mkdir((root + "pics").c_str(), 0755);
        mkdir((root + "other").c_str(), 0755);
        for (int i = 0; i < 40; i++)
            touch(root + "pics/p" + std::to_string(100 + i) + ".pcx");
        touch(root + "other/p103.pcx");
    }
    void open(const std::string &path, const std::string &name) {
        ASSERT_TRUE(x.start(e2e_program("tools/huesmith-filesel"), {path, name}));
        ASSERT_TRUE(x.wait_window()) << x.program_stderr();
        x.move(PARK_X, PARK_Y);
        ASSERT_TRUE(e2e_wait_until([&] { return selector_up(x.capture()); }, WAIT_MS))
            << "the selector was not drawn";
        start = x.capture_stable();
    }
    // Waits until cond holds for a capture, or the program has ended.
    bool seen(const std::function<bool(const Shot &)> &cond) {
        return e2e_wait_until([&] { return !x.running() || cond(x.capture()); }, WAIT_MS);
    }
    // Types a path into the path field, replacing its text.
    void edit_path(const std::string &path) {
        EXPECT_TRUE(x.click_seen(100, PATH_Y + 3)); // the text cursor moves there
        x.key("Escape");
        x.type(path);
        x.move(PARK_X, PARK_Y);
        EXPECT_TRUE(seen([&](const Shot &s) { return path_field(s) != path_field(start); }));
    }
    // Clicks slot s once, until its name shows in the name field.
    void click_slot(int s) {
        x.move(slot_x(s), slot_y(s));
        const Shot before = x.capture_stable();
        x.move(slot_x(s), slot_y(s));
        x.button(1, true);
        EXPECT_TRUE(seen([&](const Shot &now) { return name_field(now) != name_field(before); }))
            << "slot " << s << " did not fill the name field";
        x.button(1, false);
    }
    std::string printed(const std::string &key) const {
        const std::string out = x.program_stdout();
        const size_t at = out.find(key + "=");
        if (at == std::string::npos) return "<none>";
        const size_t end = out.find('\n', at);
        return out.substr(at + key.size() + 1, end - at - key.size() - 1);
    }
    void finish() {
        const int status = x.wait_exit();
        ASSERT_NE(status, -1) << "the selector did not close";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << x.program_stderr();
    }
    void TearDown() override {
        if (x.running()) x.signal(SIGTERM);
        x.wait_exit();
    }

    E2eSession x;
    std::string root;
    Shot start;
};

// Select twice on "*.pcx" as the caller gave it chooses nothing: the keys
// after it still edit the name field, and Cancel ends the selector.
TEST_F(FileselNames, SelectOnTheUntouchedStartingFilterChoosesNothing) {
    open(root + "pics", "*.pcx");
    x.key("Return");
    x.key("Return");
    x.key("Escape"); // clears the name field, once both are done
    EXPECT_TRUE(seen([&](const Shot &s) { return name_field(s) != name_field(start); }));
    EXPECT_TRUE(x.click_seen(CANCEL_X, CANCEL_Y));
    finish();
    EXPECT_EQ(printed("result"), "0");
    EXPECT_EQ(printed("name"), "");
}

// The program's own name for the 36th output of a Blend has an unclosed '[':
// no pattern, so Select takes it as proposed.
TEST_F(FileselNames, SelectChoosesTheCallersNameWithAnUnclosedBracket) {
    open(root + "pics", "B[.pcx");
    x.key("Return");
    finish();
    EXPECT_EQ(printed("result"), "1");
    EXPECT_EQ(printed("path"), root + "pics/");
    EXPECT_EQ(printed("name"), "B[.pcx");
}

// A path typed but not gone to, then a double click on p103.pcx of the
// listing: the path field shows pics/ again after the first click, and the
// file handed back is pics/p103.pcx, not the other p103.pcx.
TEST_F(FileselNames, DoubleClickAfterThePathWasEditedGivesTheListedFile) {
    open(root + "pics", "*.pcx");
    edit_path(root + "other/");
    click_slot(3);
    x.move(PARK_X, PARK_Y);
    EXPECT_TRUE(seen([&](const Shot &s) { return path_field(s) == path_field(start); }))
        << "the path field does not show the listed folder";
    EXPECT_TRUE(x.click_seen(slot_x(3), slot_y(3)));
    finish();
    EXPECT_EQ(printed("result"), "1");
    EXPECT_EQ(printed("path"), root + "pics/");
    EXPECT_EQ(printed("name"), "p103.pcx");
    EXPECT_TRUE(is_file(printed("path") + printed("name")));
}

// A path typed, then the button "*", then Select: Select goes to the typed
// folder, and the file double-clicked there is handed back from it.
TEST_F(FileselNames, SelectAfterAnotherObjectGoesToTheTypedPathAndItsFileIsGiven) {
    open(root + "pics", "*.pcx");
    edit_path(root + "other/");
    EXPECT_TRUE(x.click_seen(ALL_FILES_X, ALL_FILES_Y)); // the name field shows "*.*"
    EXPECT_TRUE(x.click_seen(SELECT_X, SELECT_Y));       // the listing shows other/
    click_slot(0);
    EXPECT_TRUE(x.click_seen(slot_x(0), slot_y(0)));
    finish();
    EXPECT_EQ(printed("result"), "1");
    EXPECT_EQ(printed("path"), root + "other/");
    EXPECT_EQ(printed("name"), "p103.pcx");
    EXPECT_TRUE(is_file(printed("path") + printed("name")));
}

// ---------------------------------------------------------------------------
// The program: Squeeze writing under typed names
// ---------------------------------------------------------------------------

class SqueezeNames : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(x.server_ok()) << "Xvfb did not start"; }
    void TearDown() override {
        if (x.running()) x.signal(SIGTERM);
        x.wait_exit();
    }
    Shot wait_for(const std::function<bool(const Shot &)> &cond) {
        Shot s;
        if (!e2e_wait_until([&] { return cond(s = x.capture()); }, WAIT_MS)) return Shot();
        s = x.capture_stable();
        return cond(s) ? s : Shot();
    }
    // Types a name into the selector's name field and confirms it with two
    // Returns: the first filters by it, the second chooses it.
    void choose_typed(const std::string &name) {
        x.key("Escape");
        x.type(name);
        x.key("Return");
        x.key("Return");
    }
    // One Squeeze of photo1.pcx to 100 colours, its output named `output`.
    void squeeze(const std::string &output) {
        x.key("s");
        ASSERT_TRUE(wait_for(selector_up).valid()) << "no selector for Squeeze 1";
        choose_typed("photo1.pcx");
        ASSERT_TRUE(wait_for(number_dialog_up).valid()) << "no number dialog";
        x.key("Escape");
        x.type("100");
        x.key("Return");
        ASSERT_TRUE(wait_for(selector_up).valid()) << "no selector for Squoze 1";
        choose_typed(output);
        x.move(PARK_X, PARK_Y);
        ASSERT_TRUE(wait_for([&](const Shot &s) { return main_loop_up(s, main_screen); }).valid())
            << "the selector did not take " << output;
    }

    E2eSession x;
    Shot main_screen;
};

TEST_F(SqueezeNames, OutputsNamedWithBracketsAndQuestionMarksAreWrittenUnderThoseNames) {
    const std::string folder = x.folder();
    ASSERT_TRUE(x.copy_in(std::string(HS_SOURCE_DIR) + "/samples/photo1.pcx"));
    ASSERT_TRUE(x.start(e2e_program("huesmith")));
    ASSERT_TRUE(x.wait_window()) << x.program_stderr();
    x.move(PARK_X, PARK_Y);
    main_screen = x.capture_stable();
    const std::vector<std::string> stems = {"img[1]", "what?"};
    for (const std::string &stem : stems)
        squeeze(stem + ".pcx");
    x.key("q");
    const int status = x.wait_exit();
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << x.program_stderr();

    const fs::path batch = fs::path(folder) / "batch";
    fs::create_directory(batch);
    const std::string command = "cd '" + folder + "' && '" + e2e_program("huesmith-batch") +
                                "' squeeze -n 100 -o '" + batch.string() + "' photo1.pcx";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string want_pcx = read_bytes(batch / "S1.pcx");
    const std::string want_pal = read_bytes(batch / "S1.pal");
    ASSERT_FALSE(want_pcx.empty());
    for (const std::string &stem : stems) {
        const fs::path pcx = fs::path(folder) / (stem + ".pcx");
        ASSERT_TRUE(fs::is_regular_file(pcx)) << pcx << " was not written";
        EXPECT_TRUE(read_bytes(pcx) == want_pcx) << pcx << " differs from the batch output";
        EXPECT_TRUE(read_bytes(fs::path(folder) / (stem + ".pal")) == want_pal) << stem << ".pal";
        // ImageMagick reads brackets in a name as a frame number: look at a copy.
        const fs::path copy = batch / "check.pcx";
        fs::copy_file(pcx, copy, fs::copy_options::overwrite_existing);
        const std::string identify = "identify -quiet '" + copy.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(identify.c_str()), 0) << "ImageMagick cannot read " << pcx;
    }
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> want = {"img[1].pal", "img[1].pcx", "photo1.pcx", "what?.pal",
                                           "what?.pcx"};
    EXPECT_EQ(names, want);
}

} // namespace
