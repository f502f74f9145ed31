// Shared by the tests of the interactive operations and of what the work
// area shows after them: the real file selector, number dialog and alerts on
// a memory screen, answered by scripted mouse and keys, in a folder of its
// own; the batch command for comparison.
#pragma once
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "data/system_resource.hpp"
#include "palette/interactive.hpp"
#include "palette/state.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/unit/filesel_fixture.hpp"
#include "tests/unit/pal_test_images.hpp"
#include "ui/alert.hpp"
#include "ui/input_dialog.hpp"
#include "ui/resource.hpp"

namespace pal_test {

inline const std::string BATCH = std::string(HS_BINARY_DIR) + "/huesmith-batch";
inline const std::string SAMPLES = std::string(HS_SOURCE_DIR) + "/samples/";

class PalInteractive : public ::testing::Test {
  protected:
    void SetUp() override {
        pal_reset(pal_engine);
        // The commands' way as at start, whatever a test of the menus chose.
        pal_set_choices(PalUiChoices{});
        test_screen_open(0);
        script_overrun_limit(4000);
        ASSERT_TRUE(selector.install());
        ObjectTree tree = nullptr;
        ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_ALERT, &tree), 1);
        alert_tree = tree;
        ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_INPUT, &tree), 1);
        dlg_input_tree = tree;
        std::snprintf(pal_path, sizeof pal_path, "%s", files.root.c_str());
        set_up = true;
    }
    void TearDown() override {
        if (!set_up) return;
        // The last click's release may be left: a dialog ends on the press.
        EXPECT_LE(script_remaining(), 1) << "the operation asked less than the script answers";
        pal_forget_written();
        pal_reset(pal_engine);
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
    bool set_up = false;
};

} // namespace pal_test
