// The state put back before every test: what one test changes in the shared
// modules (as the dialogs, the fonts and the work area change them) is gone
// when the next one starts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/app_resource.hpp"
#include "data/system_resource.hpp"
#include "gfx/colour.hpp"
#include "gfx/draw.hpp"
#include "gfx/font.hpp"
#include "input/clock.hpp"
#include "input/poll.hpp"
#include "tests/support/fresh.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/alert.hpp"
#include "ui/menubar.hpp"
#include "ui/resource.hpp"

namespace {

// Changes what the dialogs, the menu bar and the drawing change in a run,
// puts the state back, and looks at what the next test would start from.
TEST(FreshState, WhatATestChangedIsPutBackForTheNext) {
    test_screen_open(0);
    test_install_fonts();
    gfx_set_text_effects(0, GFX_TEXT_BOLD | GFX_TEXT_WIDE);
    const unsigned char grey[3] = {100, 100, 100};
    ASSERT_EQ(gfx_set_colour(GFX_COLOUR_FIND, grey), 16);
    ASSERT_EQ(res_install(res_system_block()), 1);
    ObjectTree filesel = nullptr, menu = nullptr;
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_FILESEL, &filesel), 1);
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_ALERT, &alert_tree), 1);
    std::strcpy(filesel[2].spec.text->text, "/somewhere/else"); // the path field's buffer
    filesel[38].flags |= OBJ_FLAG_SELECTED;
    filesel[2].spec.text->length = 7;
    ASSERT_EQ(res_install(app_resource_block()), 1);
    ASSERT_EQ(res_get_address(RES_TREE, APP_TREE_MENU, &menu), 1);
    menubar_show(menu, 1);
    script_key(0, 'x');
    evt_poll();

    test_put_back_state();

    EXPECT_EQ(gfx_text_effects, 0);
    EXPECT_EQ(gfx_font_count, 0);
    EXPECT_EQ(gfx_get_colour_count(), 16);
    EXPECT_EQ(menubar_is_shown(), 0);
    EXPECT_EQ(alert_tree, nullptr);
    EXPECT_EQ(evt_key, 0);
    EXPECT_EQ(evt_tick_count.load(), 0);
    EXPECT_EQ(script_remaining(), 0);
    ObjectTree tree = nullptr;
    EXPECT_EQ(res_get_address(RES_TREE, 0, &tree), 0) << "a resource is still current";
    ASSERT_EQ(res_install(res_system_block()), 1);
    ASSERT_EQ(res_get_address(RES_TREE, RES_TREE_FILESEL, &tree), 1);
    EXPECT_EQ(std::string(tree[2].spec.text->text), std::string(38, '_'))
        << "the buffer holds the stored text";
    EXPECT_FALSE(tree[38].flags & OBJ_FLAG_SELECTED);
    EXPECT_EQ(tree[2].spec.text->length, 256);
}

} // namespace
