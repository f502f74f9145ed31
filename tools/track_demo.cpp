// Shows the box tracking in a real window: drag with the left button on the
// background for a rubber box (at least 8 by 8), with the right button inside
// the last box to move it, with the left button on the slider to move it.
// Escape, 'q' or the window's close button end the demo.
#include <allegro.h>

#include <cstdio>

#include "app/startup.hpp"
#include "data/font_builtin.hpp"
#include "gfx/cursor.hpp"
#include "gfx/draw.hpp"
#include "gfx/font.hpp"
#include "gfx/workstation.hpp"
#include "input/poll.hpp"
#include "input/source.hpp"
#include "ui/render.hpp"
#include "ui/track.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int DEMO_STATUS_Y = 6;  // baseline of the status line
constexpr int DEMO_AREA_TOP = 12; // the rubber and drag boxes stay below the status line
constexpr int DEMO_MIN_SIZE = 8;

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// The slider: a parent bar and the knob inside it.
static TreeObject demo_slider[2] = {
    {-1, 1, 1, OBJ_TYPE_BOX, OBJ_FLAG_FRAMED, 0x10, 0, OBJ_FRAME_INSIDE, 8, {0}, 60, 176, 200, 14},
    {0,
     -1,
     -1,
     OBJ_TYPE_BOX,
     OBJ_FLAG_FRAMED | OBJ_FLAG_LAST,
     0x10,
     0,
     OBJ_FRAME_INSIDE,
     10,
     {0},
     0,
     0,
     24,
     14},
};

static CornerRect demo_box = {140, 80, 179, 109}; // the box the right button drags

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static void demo_status(const char *text) {
    const CornerRect line = {0, 0, 319, DEMO_AREA_TOP - 1};
    gfx_hide_mouse();
    gfx_set_fill_colour(gfx_handle, 0);
    gfx_fill_rect(gfx_handle, &line);
    gfx_set_text_colour(gfx_handle, 1);
    gfx_draw_text(gfx_handle, 2, DEMO_STATUS_Y, text);
}

// Stripes of the sixteen default colours, the box and the slider.
static void demo_scene() {
    gfx_hide_mouse();
    for (int i = 0; i < 16; i++) {
        const CornerRect stripe = {static_cast<int16_t>(i * 20), DEMO_AREA_TOP,
                                   static_cast<int16_t>(i * 20 + 19), 199};
        gfx_set_fill_colour(gfx_handle, i);
        gfx_fill_rect(gfx_handle, &stripe);
    }
    gfx_set_fill_colour(gfx_handle, 4);
    gfx_fill_rect(gfx_handle, &demo_box);
    tree_draw(demo_slider, 0, 8, 0, 0, 0, 0);
}

static bool demo_inside(int x, int y, int x1, int y1, int x2, int y2) {
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

static void demo_rubber(int x, int y) {
    short w = 0, h = 0;
    gfx_track_rubber_box(x, y, DEMO_MIN_SIZE, DEMO_MIN_SIZE, &w, &h);
    char text[64];
    std::snprintf(text, sizeof text, "rubber box at %d,%d: %d by %d", x, y, w, h);
    demo_status(text);
}

static void demo_drag() {
    const int w = demo_box.x2 - demo_box.x1 + 1, h = demo_box.y2 - demo_box.y1 + 1;
    short x = 0, y = 0;
    gfx_track_drag_box(w, h, demo_box.x1, demo_box.y1, 0, DEMO_AREA_TOP, 320, 200 - DEMO_AREA_TOP,
                       &x, &y);
    demo_box = {x, y, static_cast<int16_t>(x + w - 1), static_cast<int16_t>(y + h - 1)};
    demo_scene();
    char text[64];
    std::snprintf(text, sizeof text, "box moved to %d,%d", x, y);
    demo_status(text);
}

static void demo_slide() {
    const int centre = gfx_track_slider(demo_slider, 0, 1, 0);
    char text[64];
    std::snprintf(text, sizeof text, "slider centre %d of %d", centre, demo_slider[0].w);
    demo_status(text);
}

// One press of a button: what lies under the pointer decides the service.
static void demo_press(int flags) {
    const TreeObject &bar = demo_slider[0];
    const int x = evt_mouse_x, y = evt_mouse_y;
    if ((flags & EVT_FLAG_RIGHT_DOWN) &&
        demo_inside(x, y, demo_box.x1, demo_box.y1, demo_box.x2, demo_box.y2)) {
        demo_drag();
    } else if (!(flags & EVT_FLAG_LEFT_DOWN)) {
        return;
    } else if (demo_inside(x, y, bar.x, bar.y, bar.x + bar.w - 1, bar.y + bar.h - 1)) {
        demo_slide();
    } else if (y >= DEMO_AREA_TOP) {
        demo_rubber(x, y);
    }
}

// ---------------------------------------------------------------------------
// Entry
// ---------------------------------------------------------------------------

int main() {
    app_startup(GFX_MODE_320X200);
    font_install(gfx_handle, font_8x8_record);
    gfx_select_font(gfx_handle, 0);
    evt_source_offer_quit(1);
    demo_scene();
    demo_status("left: rubber box or slider, right: drag");
    for (;;) {
        evt_poll_or_rest();
        if (evt_key == EVT_KEY_ESCAPE || evt_key == 'q') break;
        demo_press(evt_flags);
    }
    app_shutdown();
}
