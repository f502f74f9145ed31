// The state of the toolkit's modules put back before every test.
#include "tests/support/fresh.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "app/mainloop.hpp"
#include "data/app_resource.hpp"
#include "data/system_resource.hpp"
#include "filesel/listing.hpp"
#include "filesel/listing_internal.hpp"
#include "filesel/selector.hpp"
#include "gfx/colour_internal.hpp"
#include "gfx/cursor.hpp"
#include "gfx/draw.hpp"
#include "gfx/font_internal.hpp"
#include "gfx/raster.hpp"
#include "gfx/workstation.hpp"
#include "input/poll_internal.hpp"
#include "tests/support/script.hpp"
#include "ui/alert.hpp"
#include "ui/dialog.hpp"
#include "ui/input_dialog.hpp"
#include "ui/menubar_internal.hpp"
#include "ui/render.hpp"
#include "ui/resource_internal.hpp"
#include "ui/workarea_internal.hpp"

namespace {

// The built-in blocks' bytes as built, copied before the first test changes them.
struct CleanBlocks {
    // The array sizes also set the byte counts of the copies both ways, so each must match the
    // length of its block.
    std::array<uint8_t, RES_SYSTEM_BLOCK_SIZE> system;
    std::array<uint8_t, APP_RESOURCE_BLOCK_SIZE> app;
};

// The static is filled on the first call and only read afterwards, so that call must come before
// anything writes to the blocks; a later first call would keep the changed bytes as the clean
// ones.
const CleanBlocks &clean_blocks() {
    static const CleanBlocks clean = [] {
        CleanBlocks c;
        std::memcpy(c.system.data(), res_system_block(), c.system.size());
        std::memcpy(c.app.data(), app_resource_block(), c.app.size());
        return c;
    }();
    return clean;
}

void put_back_input() {
    script_reset();
    evt_poll_reset();
}

void put_back_drawing() {
    gfx_handle = 0;
    gfx_text_colour = gfx_text_effects = gfx_line_colour = gfx_fill_colour = 0;
    gfx_pointer_shown = gfx_hide_count = 0;
    gfx_cursor_kind = GFX_CURSOR_ARROW;
    gfx_cursor_hot_x = gfx_cursor_hot_y = 0;
    // A hook or handler set by one test would otherwise stay in place for the tests after it.
    gfx_set_pointer_hook(nullptr);
    gfx_set_copy_failure_handler(nullptr);
    font_reset();
    gfx_colours_reset();
}

// The menu bar and the work area are forgotten before the trees they refer to.
void put_back_toolkit() {
    menubar_reset();
    work_reset();
    const CleanBlocks &clean = clean_blocks();
    // The bytes are written back in place, over whatever the last test changed in the blocks.
    std::memcpy(res_system_block(), clean.system.data(), clean.system.size());
    std::memcpy(app_resource_block(), clean.app.data(), clean.app.size());
    res_reset();
    // With these pointers null, no test starts with a tree that an earlier one fetched.
    alert_tree = dlg_input_tree = filesel_tree = app_menu_tree = app_about_tree = nullptr;
    filesel_path = filesel_name = nullptr;
    filesel_filter[0] = '\0';
    filesel_box = {0, 0, 0, 0};
    filesel_set_entry_cap(FILESEL_MAX_ENTRIES);
    dlg_cursor_pos = 0;
    // Clears the whole array, not just its first element as for the filter above.
    std::memset(dlg_cursor_line, 0, sizeof dlg_cursor_line);
}

class PutBackState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { test_put_back_state(); }
};

// Registered while the program starts, before gtest runs the first test.
[[maybe_unused]] const bool registered = [] {
    // Takes the copy now, while the blocks are untouched. The listener appended next belongs to
    // gtest, which deletes it.
    clean_blocks();
    ::testing::UnitTest::GetInstance()->listeners().Append(new PutBackState);
    // The value is never read; initialising the constant is what runs the lambda.
    return true;
}();

} // namespace

void test_put_back_state() {
    put_back_input();
    put_back_drawing();
    put_back_toolkit();
}
