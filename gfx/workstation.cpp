// The screen workstation: modes, the backing bitmap, redirection and clipping.
#include "gfx/workstation.hpp"

#include <allegro.h>

#include "gfx/colour.hpp"
#include "gfx/cursor.hpp"
#include "gfx/draw.hpp"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

int gfx_handle = 0;
int16_t gfx_screen_w = 0, gfx_screen_h = 0;
CornerRect gfx_clip = {0, 0, 0, 0};
RasterForm gfx_screen_form = {nullptr, 0, 0};

static struct {
    int saved_handle;               // gfx_handle when drawing was redirected
    int16_t mode;                   // mode number of the last open, stored unchanged
    BITMAP *backing;                // screen-sized memory bitmap, made at every open
    BITMAP *attached;               // memory bitmap standing in for Allegro's screen
    int open_ok;                    // the last open set a graphics mode
    void (*pointer_hook)(int, int); // puts the pointer in the middle at every open
} ws = {0, 0, nullptr, nullptr, 0, nullptr};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static void ws_mode_size(int mode, int16_t *w, int16_t *h) {
    if (mode == GFX_MODE_640X480) {
        *w = 640, *h = 480;
    } else if (mode == GFX_MODE_800X600) {
        *w = 800, *h = 600;
    } else {
        *w = 320, *h = 200;
    }
}

// NOTE: under X11 the autodetected driver is the fullscreen one, which grabs
// keyboard and pointer; a window is asked for first.
static int ws_set_mode(int w, int h) {
    if (ws.attached) {
        if (ws.attached->w != w || ws.attached->h != h) return 0;
        return 1;
    }
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, w, h, 0, 0) == 0) return 1;
    return set_gfx_mode(GFX_AUTODETECT, w, h, 0, 0) == 0;
}

static void ws_open(int mode) {
    ws.mode = static_cast<int16_t>(mode);
    ws_mode_size(ws.mode, &gfx_screen_w, &gfx_screen_h);
    ws.open_ok = ws_set_mode(gfx_screen_w, gfx_screen_h);
    if (ws.backing) destroy_bitmap(ws.backing);
    ws.backing = create_bitmap(gfx_screen_w, gfx_screen_h);
    gfx_screen_form.width = gfx_screen_w;
    gfx_screen_form.height = gfx_screen_h;
    gfx_set_clip(gfx_handle, 0, nullptr);

    if (ws.pointer_hook) ws.pointer_hook(gfx_screen_w >> 1, gfx_screen_h >> 1);

    gfx_colours_set_mode_pair(ws.mode == GFX_MODE_320X200);
    gfx_set_text_colour(gfx_handle, 1);
    gfx_set_line_colour(gfx_handle, 1);
    gfx_set_fill_colour(gfx_handle, 0);
    gfx_colours_reset_counts();
    gfx_apply_palette();
    gfx_pointer_shown = 0;
}

static void ws_to_backing() {
    if (gfx_handle > 3) return;
    gfx_hide_mouse();
    ws.saved_handle = gfx_handle;
    gfx_handle = GFX_BACKING_HANDLE;
    if (ws.backing && gfx_surface(0))
        blit(gfx_surface(0), ws.backing, 0, 0, 0, 0, gfx_screen_w, gfx_screen_h);
}

static void ws_to_screen() {
    if (gfx_handle <= 3) return;
    if (ws.backing && gfx_surface(0))
        blit(ws.backing, gfx_surface(0), 0, 0, 0, 0, gfx_screen_w, gfx_screen_h);
    gfx_handle = ws.saved_handle;
    gfx_show_mouse();
}

// ---------------------------------------------------------------------------
// Public functions: surfaces
// ---------------------------------------------------------------------------

BITMAP *gfx_surface(int handle) {
    if (handle > 3) return ws.backing;
    return ws.attached ? ws.attached : screen;
}

void gfx_attach_screen(BITMAP *surface) {
    ws.attached = surface;
}

int gfx_open_succeeded() {
    return ws.open_ok;
}

void gfx_set_pointer_hook(void (*hook)(int x, int y)) {
    ws.pointer_hook = hook;
}

// ---------------------------------------------------------------------------
// Public functions: control, clearing, clipping
// ---------------------------------------------------------------------------

void gfx_screen_control(int command, int mode) {
    if (command == GFX_CTL_TO_SCREEN) {
        ws_to_screen();
    } else if (command == GFX_CTL_TO_BACKING) {
        ws_to_backing();
    } else {
        ws_open(mode);
    }
}

void gfx_clear(int handle) {
    BITMAP *surface = gfx_surface(handle);
    if (surface) clear_to_color(surface, gfx_fill_colour);
}

void gfx_set_clip(int handle, int enable, const CornerRect *box) {
    (void)handle;
    if (enable) {
        gfx_clip = *box;
    } else {
        gfx_clip = {0, 0, static_cast<int16_t>(gfx_screen_w - 1),
                    static_cast<int16_t>(gfx_screen_h - 1)};
    }
}

int gfx_screen_mode() {
    return ws.mode;
}

uint8_t *gfx_backing_pixels() {
    return ws.backing ? static_cast<uint8_t *>(ws.backing->dat) : nullptr;
}

int gfx_ws_nop_zero() {
    return 0;
}
int gfx_ws_read_int(const int *value) {
    return *value;
}
void gfx_ws_nop() {}
