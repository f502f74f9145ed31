// The Edit and Options menus: each item names what its key does (the dither
// kinds and the formats of their tables, in order), a click on an item gives
// the key it shows, the keys change the settings, their marks and the file,
// and every kind can be chosen with Best quality on or off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/mainloop.hpp"
#include "app/menu_options.hpp"
#include "app/settings.hpp"
#include "data/menu_resource.hpp"
#include "formats/images.hpp"
#include "tests/support/scratch.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/menubar.hpp"
#include "ui/resource.hpp"

namespace {

namespace fs = std::filesystem;

// The key an item shows: its last character.
char shown_key(const TreeObject &item) {
    // The label must not be empty, as back() on an empty string is undefined, and it must end with
    // the key itself: a trailing space would be taken for the key.
    const std::string text = item.spec.string;
    return text.back();
}

bool checked(const TreeObject &item) {
    return (item.flags & OBJ_FLAG_CHECKED) != 0;
}

bool disabled(const TreeObject &item) {
    return (item.flags & OBJ_FLAG_DISABLED) != 0;
}

// A fixture that runs the real menu tree against a settings file in a scratch folder. The tests
// press keys or click, then compare three things that must agree: the settings in memory, the
// check marks in the tree and the file.
class OptionsMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        test_install_fonts();
        script_overrun_limit(1000);
        root = test_scratch_file("options-menu");
        fs::remove_all(root);
        save("XDG_CONFIG_HOME", &config);
        save("XDG_CACHE_HOME", &cache);
        // The folders must be redirected before app_options_start below, because the start reads
        // the settings file. Set later, the test would begin with the user's own settings instead
        // of the defaults.
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        // The block is installed before its tree is looked up, and the address found is the one
        // every test reads flags and labels from.
        ASSERT_EQ(res_install(app_menu_block()), 1);
        ASSERT_EQ(res_get_address(RES_TREE, APP_MENU_TREE, &tree), 1);
        app_options_start(tree);
    }
    void TearDown() override {
        app_options_end();
        // Runs after every test, though only the click test shows the bar, so that no bar stays up
        // for the next test.
        menubar_show(tree, 0);
        restore("XDG_CONFIG_HOME", config);
        restore("XDG_CACHE_HOME", cache);
        fs::remove_all(root);
    }
    static void save(const char *name, std::string *out) {
        // A missing variable is stored as a single NUL, a value getenv can't return, which lets
        // restore unset it again instead of setting it to an empty string.
        const char *value = std::getenv(name);
        *out = value ? value : std::string(1, '\0');
    }
    static void restore(const char *name, const std::string &value) {
        if (value == std::string(1, '\0'))
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
    }
    // Follows the XDG_CONFIG_HOME set in SetUp. It has to be the path the program itself uses,
    // since the tests both look for the file here and plant one here.
    std::string settings_file() const { return root + "/config/huesmith/settings"; }
    TreeObject *tree = nullptr;
    std::string root, config, cache;
};

TEST_F(OptionsMenu, ItemsNameTheKindsAndFormatsOfTheirTablesInOrder) {
    // The item at offset k must stand for the dither kind of value k, as the marks are set by the
    // same offset. Its key is the digit k, so kind 5 is chosen with '5'; this holds for ten kinds
    // at most.
    for (int k = 0; k < APP_MENU_DITHER_COUNT; k++) {
        const std::string text = tree[APP_MENU_DITHER_FIRST + k].spec.string;
        const std::string name = pal_dither_name(static_cast<PalDitherKind>(k));
        // The spaces on both sides make the name match as a whole word, so a label holding it only
        // as part of a longer name fails.
        EXPECT_NE(text.find(" " + name + " "), std::string::npos) << text;
        EXPECT_EQ(shown_key(tree[APP_MENU_DITHER_FIRST + k]), '0' + k);
    }
    const auto formats = fmt_image_formats();
    // The menu has one format item more than the table: the first is the default, which the i key
    // selects. Table entry f therefore sits at item f + 1, and a new format needs a new menu item
    // too.
    ASSERT_EQ(static_cast<size_t>(APP_MENU_FORMAT_COUNT), formats.size() + 1);
    for (size_t f = 0; f < formats.size(); f++) {
        const std::string text = tree[APP_MENU_FORMAT_FIRST + 1 + f].spec.string;
        EXPECT_NE(text.find(std::string(" ") + formats[f].name + " "), std::string::npos) << text;
    }
    // One key for each distance, in the order of the enum: r for rgb, o for oklab, c for
    // ciede2000.
    const char distance_keys[] = "roc";
    for (int d = 0; d < APP_MENU_DISTANCE_COUNT; d++) {
        const std::string text = tree[APP_MENU_DISTANCE_FIRST + d].spec.string;
        const std::string name = pal_distance_name(static_cast<PalDistance>(d));
        EXPECT_NE(text.find(" " + name + " "), std::string::npos) << text;
        EXPECT_EQ(shown_key(tree[APP_MENU_DISTANCE_FIRST + d]), distance_keys[d]);
    }
    EXPECT_TRUE(checked(tree[APP_MENU_DISTANCE_FIRST]));
    // At start, without a settings file: the defaults are checked.
    EXPECT_FALSE(checked(tree[APP_MENU_BEST_QUALITY]));
    EXPECT_TRUE(checked(tree[APP_MENU_DITHER_FIRST]));
    EXPECT_TRUE(checked(tree[APP_MENU_FORMAT_FIRST]));
    EXPECT_FALSE(checked(tree[APP_MENU_KEEP_NAMES]));
    EXPECT_TRUE(disabled(tree[APP_MENU_UNDO])); // nothing to undo yet
    // Starting the options only reads; the file appears once a key has changed something.
    EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(OptionsMenu, AClickOnAnItemGivesTheKeyItShows) {
    // The click is turned into a key inside app_next_command, which is given no tree, so the tree
    // is set in this global first.
    app_menu_tree = tree;
    menubar_show(tree, 1);
    // The Options title at 144..215, its box of 176 at 136 below the bar.
    const int rows[] = {0, 1, 9, 10, 12, 15, 16, 17, 18};
    // Rows count from the Best quality item, and tree entries follow in the same order, so row 9
    // is entry APP_MENU_BEST_QUALITY + 9.
    for (const int row : rows) {
        script_reset();
        // No button is pressed on the title: moving over it opens the box, so this move has to
        // come before the one to the item.
        script_move(170, 5);
        // Rows are 8 pixels high and start at y 11; the 4 added aims at the middle of the row. Row
        // 10 gives 11 + 80 + 4 = 95.
        script_move(200, 11 + 8 * row + 4);
        script_buttons(1);
        script_idle(3);
        script_buttons(0);
        EXPECT_EQ(app_next_command(), shown_key(tree[APP_MENU_BEST_QUALITY + row])) << row;
    }
}

TEST_F(OptionsMenu, KeysChangeTheSettingsTheirMarksAndTheFile) {
    // The steps build on each other: each row holds all the settings expected after its key and
    // those before it. The keys x and k toggle, while the digits, r, o, c, n and i set one value
    // whatever was there. Formats are stored as kind + 1, as 0 is the default.
    const struct {
        int key;
        int16_t quality;
        PalDitherKind dither;
        int16_t keep_names, format;
        PalDistance distance;
    } steps[] = {
        {'1', 0, PalDitherKind::fs, 0, 0, PalDistance::rgb}, // fs without Best quality
        {'x', 1, PalDitherKind::fs, 0, 0, PalDistance::rgb},
        {'5', 1, PalDitherKind::bayer4, 0, 0, PalDistance::rgb},
        {'o', 1, PalDitherKind::bayer4, 0, 0, PalDistance::oklab},
        {'k', 1, PalDitherKind::bayer4, 1, 0, PalDistance::oklab},
        {'n', 1, PalDitherKind::bayer4, 1, static_cast<int>(FmtImageKind::png) + 1,
         PalDistance::oklab},
        {'x', 0, PalDitherKind::bayer4, 1, static_cast<int>(FmtImageKind::png) + 1,
         PalDistance::oklab}, // the dither holds without Best quality
        {'c', 0, PalDitherKind::bayer4, 1, static_cast<int>(FmtImageKind::png) + 1,
         PalDistance::ciede2000},
        {'7', 0, PalDitherKind::positional, 1, static_cast<int>(FmtImageKind::png) + 1,
         PalDistance::ciede2000},
        {'i', 0, PalDitherKind::positional, 1, 0, PalDistance::ciede2000},
        {'0', 0, PalDitherKind::none, 1, 0, PalDistance::ciede2000},
        {'r', 0, PalDitherKind::none, 1, 0, PalDistance::rgb},
        {'k', 0, PalDitherKind::none, 0, 0, PalDistance::rgb},
    };
    for (const auto &step : steps) {
        EXPECT_EQ(app_options_command(step.key), 1);
        const AppSettings &s = app_options_settings();
        EXPECT_EQ(s.quality, step.quality) << char(step.key);
        EXPECT_EQ(s.dither, step.dither) << char(step.key);
        EXPECT_EQ(s.keep_names, step.keep_names) << char(step.key);
        EXPECT_EQ(s.image_format, step.format) << char(step.key);
        EXPECT_EQ(s.distance, step.distance) << char(step.key);
        EXPECT_EQ(checked(tree[APP_MENU_BEST_QUALITY]), s.quality == 1);
        EXPECT_EQ(checked(tree[APP_MENU_KEEP_NAMES]), s.keep_names == 1);
        // Every item is looked at, not just the chosen one, so a mark left on the previous kind
        // fails: after '7' the mark of kind 5 must be gone.
        for (int k = 0; k < APP_MENU_DITHER_COUNT; k++)
            EXPECT_EQ(checked(tree[APP_MENU_DITHER_FIRST + k]), static_cast<int>(s.dither) == k);
        for (int f = 0; f < APP_MENU_FORMAT_COUNT; f++)
            EXPECT_EQ(checked(tree[APP_MENU_FORMAT_FIRST + f]), s.image_format == f);
        for (int d = 0; d < APP_MENU_DISTANCE_COUNT; d++)
            EXPECT_EQ(checked(tree[APP_MENU_DISTANCE_FIRST + d]),
                      static_cast<int>(s.distance) == d);
        for (int k = 0; k < APP_MENU_DITHER_COUNT; k++) // every kind runs in both modes
            EXPECT_FALSE(disabled(tree[APP_MENU_DITHER_FIRST + k])) << k;
        // Loading the file after each key shows that it keeps up with the settings in memory, not
        // just that it is right at the end.
        if (fs::exists(settings_file())) {
            const AppSettings read = app_settings_load(settings_file());
            EXPECT_EQ(read.quality, s.quality);
            EXPECT_EQ(read.dither, s.dither);
            EXPECT_EQ(read.keep_names, s.keep_names);
            EXPECT_EQ(read.image_format, s.image_format);
            EXPECT_EQ(read.distance, s.distance);
        }
    }
    EXPECT_TRUE(fs::exists(settings_file()));
    // Other keys are not the menus'.
    for (const int key : {int('s'), int('q'), int(' '), int('z'), 0, 0x4B00})
        EXPECT_EQ(app_options_command(key), 0) << key;
}

TEST_F(OptionsMenu, TheSettingsFileIsReadAtStart) {
    // SetUp has already started the options without a file, so they are ended and started again
    // once the file is written. TearDown ends this second start.
    app_options_end();
    fs::create_directories(root + "/config/huesmith");
    std::string reason;
    // Apart from quality, each value differs from its default, so a start that ignored the file
    // would fail the checks below.
    ASSERT_EQ(app_settings_save(settings_file(),
                                {.quality = 0,
                                 .dither = PalDitherKind::sierra_lite,
                                 .keep_names = 1,
                                 .image_format = static_cast<int>(FmtImageKind::gif) + 1,
                                 .distance = PalDistance::oklab},
                                &reason),
              1)
        << reason;
    app_options_start(tree);
    const AppSettings &s = app_options_settings();
    EXPECT_EQ(s.keep_names, 1);
    EXPECT_EQ(s.dither, PalDitherKind::sierra_lite);
    EXPECT_EQ(s.distance, PalDistance::oklab);
    EXPECT_EQ(s.image_format, static_cast<int>(FmtImageKind::gif) + 1);
    EXPECT_TRUE(
        checked(tree[APP_MENU_DITHER_FIRST + static_cast<int>(PalDitherKind::sierra_lite)]));
    // The distance item is found by the kind alone, while the format item needs 1 more for the
    // default item ahead of the table's formats.
    EXPECT_TRUE(checked(tree[APP_MENU_DISTANCE_FIRST + static_cast<int>(PalDistance::oklab)]));
    EXPECT_TRUE(checked(tree[APP_MENU_KEEP_NAMES]));
    EXPECT_TRUE(checked(tree[APP_MENU_FORMAT_FIRST + 1 + static_cast<int>(FmtImageKind::gif)]));
}

} // namespace
