// The application's menu at the main loop: each item gives the command of
// its key, the title is normal again before the command runs, the about box
// shows its date each time and leaves the screen as it was.
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/mainloop.hpp"
#include "data/app_resource.hpp"
#include "data/font_builtin.hpp"
#include "gfx/font.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/menubar.hpp"
#include "ui/place.hpp"
#include "ui/place_internal.hpp"
#include "ui/resource.hpp"

namespace {

class AppMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        test_install_fonts();
        script_overrun_limit(1000);
        ASSERT_EQ(res_install(app_resource_block()), 1);
        ASSERT_EQ(res_get_address(RES_TREE, APP_TREE_MENU, &app_menu_tree), 1);
        ASSERT_EQ(res_get_address(RES_TREE, APP_TREE_ABOUT, &app_about_tree), 1);
    }
    void TearDown() override { menubar_show(app_menu_tree, 0); }
};

TEST_F(AppMenu, EachItemGivesTheCommandOfItsKey) {
    const struct {
        int title_x, item_y, command;
    } cases[] = {
        {20, 14, 'h'}, {60, 14, 's'}, {60, 22, 'b'}, {60, 30, 'f'}, {60, 38, 'a'}, {60, 46, 'q'},
    };
    menubar_show(app_menu_tree, 1);
    const std::vector<int> shown = test_snapshot();
    for (const auto &c : cases) {
        script_reset();
        // The script plays in this order: pointer on the title, down to the item, press, three
        // idle steps, release. Items are 8 pixels apart, so y 46 is the fifth item under the
        // second title.
        script_move(c.title_x, 5);
        script_move(c.title_x, c.item_y);
        script_buttons(1);
        script_idle(3);
        script_buttons(0);
        EXPECT_EQ(app_next_command(), c.command);
        EXPECT_EQ(script_remaining(), 0) << "the command came before the release";
        for (int i = 0; i < 14; i++)
            EXPECT_FALSE(app_menu_tree[i].flags & OBJ_FLAG_SELECTED) << "object " << i;
        // Equal to the picture with only the bar shown: the dropped menu is gone and the title is
        // drawn normal.
        EXPECT_EQ(test_snapshot(), shown);
    }
}

TEST_F(AppMenu, AboutBoxShowsItsDateEachTimeAndRestoresTheScreen) {
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            putpixel(test_screen(), x, y, (x * 5 + y) & 0xFF);
    const std::vector<int> before = test_snapshot();
    for (int time = 0; time < 2; time++) {
        script_reset();
        script_key(KEY_ENTER, 13);
        EXPECT_EQ(app_dispatch('h'), 1);
        // The date, two blanks and the version (digits and dots).
        const std::string date = app_about_tree[2].spec.string;
        EXPECT_EQ(date.substr(0, 10), "03/09/00  ");
        EXPECT_GT(date.size(), 10u);
        EXPECT_EQ(date.find_first_not_of("0123456789.", 10), std::string::npos) << date;
        EXPECT_EQ(app_about_tree[0].x, 18);
        EXPECT_EQ(app_about_tree[0].y, 20);
        EXPECT_FALSE(app_about_tree[7].flags & OBJ_FLAG_SELECTED);
        EXPECT_EQ(test_snapshot(), before);
        EXPECT_EQ(dlg_area_count(), 0);
    }
}

TEST_F(AppMenu, AboutBoxIsDrawnWithItsNameInGreenAndItsDateInRed) {
    int checked = 0;
    script_on_poll([&] {
        if (checked++) return;
        // 284 by 160 at (18, 20), white frame on its edge.
        EXPECT_EQ(test_count(18, 20, 301, 20, 1), 284);
        EXPECT_EQ(test_count(18, 179, 301, 179, 1), 284);
        EXPECT_EQ(test_count(18, 20, 18, 179, 1), 160);
        EXPECT_EQ(test_count(301, 20, 301, 179, 1), 160);
        // Name in green (colour 3) at (114, 28), 72 by 16; date in red at (114, 52),
        // then two blank cells and the version in red on the same line.
        EXPECT_GT(test_count(114, 28, 185, 43, 3), 30);
        EXPECT_EQ(test_count(19, 21, 300, 178, 3), test_count(114, 28, 185, 43, 3));
        EXPECT_GT(test_count(114, 52, 177, 59, 2), 30);
        EXPECT_EQ(test_count(178, 52, 193, 59, 2), 0);
        EXPECT_GT(test_count(194, 52, 300, 59, 2), 8);
        EXPECT_EQ(test_count(19, 21, 300, 178, 2), test_count(114, 52, 300, 59, 2));
    });
    script_key(KEY_ENTER, 13);
    app_dispatch('h');
    EXPECT_EQ(checked, 1);
}

TEST_F(AppMenu, ThankYouClickClosesTheAboutBox) {
    // The button: x 89, y 140, 88 by 12 in the box at (18, 20).
    script_move(18 + 89 + 44, 20 + 140 + 6);
    // The pointer is at (151, 166), the button's middle. No key is scripted, so only the click can
    // close the box.
    script_buttons(1);
    EXPECT_EQ(app_dispatch('h'), 1);
    EXPECT_EQ(script_remaining(), 0);
}

TEST_F(AppMenu, MainLoopShowsTheBarAndEndsOnQuitFromTheMenu) {
    // The test never shows the bar itself, so the click can reach the quit item only if the loop
    // has shown it.
    script_move(60, 5);
    script_move(60, 46);
    script_buttons(1);
    script_buttons(0);
    app_main_loop();
    EXPECT_TRUE(menubar_is_shown());
    EXPECT_EQ(app_menu_tree[0].w, 320);
    EXPECT_EQ(script_remaining(), 0);
}

} // namespace
