// Test support for the toolkit's built-in data.
#include "tests/support/toolkit.hpp"

#include "data/font_builtin.hpp"
#include "gfx/font.hpp"
#include "gfx/font_internal.hpp"

void test_install_fonts() {
    font_reset();
    font_install(0, font_8x8_record);
    font_install(0, font_8x16_record);
    font_install(0, font_6x6_record);
    gfx_select_font(0, 0);
}
