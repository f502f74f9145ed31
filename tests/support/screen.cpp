// A memory bitmap as the screen, for unit tests.
#include "tests/support/screen.hpp"

#include <allegro.h>

#include "gfx/colour.hpp"
#include "gfx/cursor.hpp"
#include "gfx/workstation.hpp"
#include "gfx/workstation_internal.hpp"
#include "input/poll.hpp"
#include "tests/support/script.hpp"
#include "ui/alert.hpp"

static BITMAP *test_bitmap = nullptr;

void test_screen_open(int mode, int scale) {
    static bool started = false;
    if (!started) {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        set_color_depth(8);
        started = true;
    }
    const int w = (mode == 1 ? 640 : mode == 2 ? 800 : 320) * scale;
    const int h = (mode == 1 ? 480 : mode == 2 ? 600 : 200) * scale;
    if (test_bitmap && (test_bitmap->w != w || test_bitmap->h != h)) {
        destroy_bitmap(test_bitmap);
        test_bitmap = nullptr;
    }
    if (!test_bitmap) test_bitmap = create_bitmap(w, h);
    clear_to_color(test_bitmap, 0);
    gfx_attach_screen(test_bitmap);
    // The handlers start-up installs for the toolkit (app_install_hooks),
    // except the one that ends the program on a refused resource file.
    gfx_set_pointer_hook(evt_reset_pointer);
    alert_hook_copy_failures();
    script_reset();
    gfx_handle = 0;
    evt_flags = evt_buttons = evt_key = evt_shift = 0;
    gfx_screen_control(GFX_CTL_OPEN, mode);
    // A mode change keeps entries 2 to 255, the cursor form and the hide count;
    // the screen opens with them as the program starts, also when a test
    // opens it again in another mode.
    gfx_default_colours();
    gfx_cursor_kind = GFX_CURSOR_ARROW;
    gfx_hide_count = 0;
}

BITMAP *test_screen() {
    return test_bitmap;
}

int test_pixel(int x, int y) {
    return getpixel(test_bitmap, x, y);
}

int test_count(int x1, int y1, int x2, int y2, int c) {
    int n = 0;
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            if (getpixel(test_bitmap, x, y) == c) n++;
    return n;
}

std::vector<int> test_snapshot() {
    std::vector<int> pixels;
    for (int y = 0; y < test_bitmap->h; y++)
        for (int x = 0; x < test_bitmap->w; x++)
            pixels.push_back(getpixel(test_bitmap, x, y));
    return pixels;
}
