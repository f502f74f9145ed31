// The interactive operations driven by scripted mouse and keys through the
// real file selector, number dialog and alerts, on a memory screen: they
// write what the batch command writes for the same choices, stop silently on
// cancel, and tell about a refused file.
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>

#include "data/system_resource.hpp"
#include "filesel/selector.hpp"
#include "gfx/cursor.hpp"
#include "palette/interactive.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/unit/filesel_fixture.hpp"
#include "tests/unit/pal_test_images.hpp"
#include "ui/alert.hpp"
#include "ui/input_dialog.hpp"
#include "ui/resource.hpp"

namespace {

using namespace pal_test;

const std::string BATCH = std::string(HS_BINARY_DIR) + "/huesmith-batch";
const std::string SAMPLES = std::string(HS_SOURCE_DIR) + "/samples/";

class PalInteractive : public ::testing::Test {
  protected:
    void SetUp() override {
        pal_reset();
        test_screen_open(0);
        script_overrun_limit(4000);
        ASSERT_TRUE(selector.install());
        ASSERT_EQ(res_install(res_system_block()), 1); // other tests may have installed others
        ObjectTree tree = nullptr;
        ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_ALERT, &tree), 1);
        alert_tree = tree;
        alert_saved.assign(tree, tree + 10);
        ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_INPUT, &tree), 1);
        dlg_input_tree = tree;
        input_saved.assign(tree, tree + 4);
        field_spec = *tree[INPUT_OBJ_FIELD].spec.text;
        std::snprintf(pal_path, sizeof pal_path, "%s", files.root.c_str());
    }
    void TearDown() override {
        if (input_saved.empty()) return; // SetUp failed
        std::copy(alert_saved.begin(), alert_saved.end(), alert_tree);
        *dlg_input_tree[INPUT_OBJ_FIELD].spec.text = field_spec;
        std::copy(input_saved.begin(), input_saved.end(), dlg_input_tree);
        // The last click's release may be left: a dialog ends on the press.
        EXPECT_LE(script_remaining(), 1) << "the operation asked less than the script answers";
        pal_reset();
    }

    void copy_sample(const char *sample, const char *name) {
        write_file(files.root + name, read_file(SAMPLES + sample));
    }
    static void click(int x, int y) {
        script_move(x, y);
        script_buttons(1);
        script_idle(1);
        script_buttons(0);
    }
    // Chooses the file in slot s of the selector (a second click chooses).
    static void choose_slot(int s) {
        click(8 + 160 * (s / 16) + 20, 44 + 8 * (s % 16) + 8);
        click(8 + 160 * (s / 16) + 20, 44 + 8 * (s % 16) + 8);
    }
    static void select() { click(100, 190); } // takes the proposed name
    // The selector's extension button b (0 to 4, left to right) as the filter.
    static void extension_button(int b) { click(92 + 32 * b + 12, 22 + 4); }
    static std::string extension_buttons() {
        std::string s;
        for (int o = FILESEL_OBJ_EXT_FIRST; o <= FILESEL_OBJ_EXT_LAST; o++)
            s += std::string(o > FILESEL_OBJ_EXT_FIRST ? "," : "") + filesel_tree[o].spec.string;
        return s;
    }
    static void cancel() { click(210, 190); }
    static void answer_number(const char *digits) {
        script_key(KEY_ESC, 27);
        for (const char *c = digits; *c; c++)
            script_key(0, *c);
        script_key(KEY_ENTER, 13);
    }
    static void acknowledge() { script_key(KEY_ENTER, 13); }

    int batch(const std::string &folder, const std::string &arguments) {
        const int raw = std::system(
            ("cd '" + folder + "' && '" + BATCH + "' " + arguments + " 2>/dev/null").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    bool has(const char *name) const { return exists(files.root + name); }

    filesel_test::SelectorTree selector;
    filesel_test::FileTree files;
    std::vector<TreeObject> alert_saved, input_saved;
    TextSpec field_spec;
};

TEST_F(PalInteractive, SqueezeWritesWhatTheBatchCommandWrites) {
    copy_sample("photo1.pcx", "photo1.pcx");
    choose_slot(0);
    answer_number("200");
    select(); // S1.pcx
    pal_squeeze();
    ASSERT_TRUE(has("S1.pcx") && has("S1.pal"));
    TempFolder reference;
    ASSERT_EQ(batch(reference.path, "squeeze -n 200 '" + files.root + "photo1.pcx'"), 0);
    EXPECT_EQ(read_file(files.root + "S1.pcx"), read_file(reference.file("S1.pcx")));
    EXPECT_EQ(read_file(files.root + "S1.pal"), read_file(reference.file("S1.pal")));
}

TEST_F(PalInteractive, BlendWritesWhatTheBatchCommandWritesAndEndsWithTheArrow) {
    copy_sample("photo1.pcx", "a.pcx");
    copy_sample("photo2.pcx", "b.pcx");
    choose_slot(0);
    choose_slot(1);
    cancel();
    answer_number("50");
    select(); // B1.pcx
    select(); // B2.pcx
    pal_blend();
    EXPECT_EQ(gfx_cursor_kind, GFX_CURSOR_ARROW);
    TempFolder reference;
    ASSERT_EQ(
        batch(reference.path, "blend -n 50 '" + files.root + "a.pcx' '" + files.root + "b.pcx'"),
        0);
    for (const char *name : {"B1.pcx", "B2.pcx", "B1.pal"})
        EXPECT_EQ(read_file(files.root + name), read_file(reference.file(name))) << name;
    EXPECT_FALSE(has("B2.pal"));
}

TEST_F(PalInteractive, BlendWithOneImageAsksNothingMoreAndWritesNothing) {
    copy_sample("photo1.pcx", "photo1.pcx");
    choose_slot(0);
    cancel();
    pal_blend();
    EXPECT_FALSE(has("B1.pcx") || has("B1.pal"));
}

TEST_F(PalInteractive, CancelledFirstOutputPutsThePaletteFileNextToTheNextOne) {
    copy_sample("photo1.pcx", "a.pcx");
    copy_sample("photo2.pcx", "b.pcx");
    choose_slot(0);
    choose_slot(1);
    cancel();             // the list ends with two images
    answer_number("999"); // counts as 256
    cancel();             // no B1.pcx
    select();             // B2.pcx
    pal_blend();
    EXPECT_FALSE(has("B1.pcx"));
    EXPECT_FALSE(has("B1.pal"));
    EXPECT_TRUE(has("B2.pcx"));
    EXPECT_TRUE(has("B2.pal"));
    EXPECT_EQ(pal_engine.target_length, 256);
}

TEST_F(PalInteractive, RefusedImageIsToldAndEndsTheOperation) {
    Bytes bad = pcx(literals({1, 2, 3}), {});
    bad[3] = 4;
    write_file(files.root + "bad.pcx", bad);
    choose_slot(0);
    acknowledge(); // "Not a 256 color pcx"
    pal_squeeze();
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1].spec.string, "Not a 256 color pcx");
    EXPECT_FALSE(has("S1.pcx"));
}

TEST_F(PalInteractive, UnreadableImageIsToldByNameAndReason) {
    ASSERT_EQ(mkfifo((files.root + "pipe.pcx").c_str(), 0644), 0);
    choose_slot(0);
    acknowledge();
    pal_squeeze();
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1].spec.string, "Can't read");
    const std::string shown = alert_tree[ALERT_OBJ_LINE1 + 1].spec.string;
    EXPECT_EQ(shown.size(), std::min<size_t>(32, (files.root + "pipe.pcx").size()));
    EXPECT_EQ((files.root + "pipe.pcx").substr((files.root + "pipe.pcx").size() - shown.size()),
              shown);
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1 + 2].spec.string, "Not a regular file");
    EXPECT_FALSE(has("S1.pcx"));
}

TEST_F(PalInteractive, ForceWithCancelledPaletteStopsAtOnce) {
    cancel();
    pal_force();
    EXPECT_EQ(pal_engine.images.count, 0);
}

TEST_F(PalInteractive, DefaultPaletteSelectorOffersTheOtherToolsFormats) {
    cancel();
    pal_augment();
    EXPECT_EQ(extension_buttons(), "pal,pcx,gpl,act,hex");
    EXPECT_STREQ(filesel_filter, "*.pal");
}

TEST_F(PalInteractive, ForceWithAGimpPaletteFromItsQuickFilterWritesWhatTheBatchCommandWrites) {
    copy_sample("photo1.pcx", "photo1.pcx");
    write_file(files.root + "harbour.gpl",
               read_file(std::string(HS_SOURCE_DIR) + "/tests/fixtures/palettes/harbour.gpl"));
    extension_button(2); // "gpl"
    choose_slot(0);      // harbour.gpl, the only one listed
    choose_slot(0);      // photo1.pcx, under the filter "*.pcx" again
    cancel();
    select(); // F1.pcx
    pal_force();
    ASSERT_TRUE(has("F1.pcx"));
    EXPECT_EQ(pal_engine.default_palette.length, 16);
    TempFolder reference;
    ASSERT_EQ(batch(reference.path,
                    "force -p '" + files.root + "harbour.gpl' '" + files.root + "photo1.pcx'"),
              0);
    EXPECT_EQ(read_file(files.root + "F1.pcx"), read_file(reference.file("F1.pcx")));
}

TEST_F(PalInteractive, BadPaletteFileIsToldWithItsLineAndStopsTheOperation) {
    copy_sample("photo1.pcx", "photo1.pcx");
    write_text(files.root + "bad.gpl", "GIMP Palette\n1 2 3\n4 256 6\n");
    pal_engine.default_palette.length = 7;
    extension_button(2); // "gpl"
    choose_slot(0);
    acknowledge();
    pal_force();
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1].spec.string, "Bad palette file");
    const std::string path = files.root + "bad.gpl";
    const std::string shown = alert_tree[ALERT_OBJ_LINE1 + 1].spec.string;
    EXPECT_EQ(shown, path.substr(path.size() - std::min<size_t>(32, path.size())));
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1 + 2].spec.string, "line 3: value above 255");
    EXPECT_EQ(pal_engine.images.count, 0);
    EXPECT_EQ(pal_engine.default_palette.length, 7);
    EXPECT_FALSE(has("F1.pcx"));
}

} // namespace
