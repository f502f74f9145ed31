// The screen workstation: modes, the backing bitmap, redirection and clipping.
#include "gfx/workstation.hpp"

#include <allegro.h>
#ifdef ALLEGRO_WITH_XWINDOWS
#include <xalleg.h>
#endif

#include <algorithm>

#include "gfx/colour.hpp"
#include "gfx/cursor.hpp"
#include "gfx/detail.hpp"
#include "gfx/draw.hpp"
#include "gfx/refresh.hpp"
#include "gfx/workstation_internal.hpp"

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
    BITMAP *enlarged_screen;        // the screen while the window enlarges it, else null
    int scale;                      // factor of the open window
    int wanted_scale;               // factor asked for, or GFX_SCALE_FROM_DESKTOP
    int open_ok;                    // the last open set a graphics mode
    void (*pointer_hook)(int, int); // puts the pointer in the middle at every open
    const char *title;              // the window's title, or null for Allegro's
} ws = {0, 0, nullptr, nullptr, nullptr, 1, GFX_SCALE_FROM_DESKTOP, 0, nullptr, nullptr};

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

// The factor of an attached bitmap: k when it is k times the screen in both
// directions, else 0.
static int ws_attached_scale(int w, int h) {
    const int k = ws.attached->w / w;
    if (k < 1 || k > GFX_SCALE_MAX || ws.attached->w != k * w || ws.attached->h != k * h) return 0;
    return k;
}

// The factor to try first: the one asked for, else what the desktop allows;
// 1 where there is no desktop to put a window on (the Linux console).
static int ws_first_scale(int w, int h) {
    if (ws.wanted_scale >= 1 && ws.wanted_scale <= GFX_SCALE_MAX) return ws.wanted_scale;
#ifdef ALLEGRO_WITH_XWINDOWS
    if (!system_driver || system_driver->id != SYSTEM_XWINDOWS) return 1;
    int desktop_w = 0, desktop_h = 0;
    if (get_desktop_resolution(&desktop_w, &desktop_h) != 0) return 1;
    return gfx_scale_for_desktop(desktop_w, desktop_h, w, h);
#else
    return 1;
#endif
}

// Sets the mode and ws.scale. NOTE: under X11 the autodetected driver is the
// fullscreen one, which grabs keyboard and pointer; a window is asked for
// first, at every factor from the first down to 1.
static int ws_set_mode(int w, int h) {
    if (ws.attached) {
        ws.scale = std::max(ws_attached_scale(w, h), 1);
        return ws_attached_scale(w, h) != 0;
    }
    for (int k = ws_first_scale(w, h); k >= 1; k--) {
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, w * k, h * k, 0, 0) == 0) {
            ws.scale = k;
            return 1;
        }
    }
    ws.scale = 1;
    return set_gfx_mode(GFX_AUTODETECT, w, h, 0, 0) == 0;
}

// At a factor above 1 drawing goes to a memory bitmap of the screen's size,
// black like a new window; at factor 1 to the window itself.
static void ws_make_screen(int w, int h) {
    if (ws.enlarged_screen &&
        (ws.scale == 1 || ws.enlarged_screen->w != w || ws.enlarged_screen->h != h)) {
        destroy_bitmap(ws.enlarged_screen);
        ws.enlarged_screen = nullptr;
    }
    if (ws.scale > 1 && !ws.enlarged_screen) ws.enlarged_screen = create_bitmap(w, h);
    if (ws.enlarged_screen) clear_to_color(ws.enlarged_screen, 0);
}

static void ws_open(int mode) {
    ws.mode = static_cast<int16_t>(mode);
    ws_mode_size(ws.mode, &gfx_screen_w, &gfx_screen_h);
    ws.open_ok = ws_set_mode(gfx_screen_w, gfx_screen_h);
    if (ws.open_ok && ws.title && !ws.attached) set_window_title(ws.title);
    ws_make_screen(gfx_screen_w, gfx_screen_h);
    if (ws.scale > 1 && !ws.enlarged_screen) ws.open_ok = 0;
    gfx_detail_hide();
    gfx_refresh_reset();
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
    if (ws.backing && gfx_surface(0)) {
        blit(ws.backing, gfx_surface(0), 0, 0, 0, 0, gfx_screen_w, gfx_screen_h);
        gfx_mark(0, 0, 0, gfx_screen_w - 1, gfx_screen_h - 1);
    }
    gfx_handle = ws.saved_handle;
    gfx_show_mouse();
}

// ---------------------------------------------------------------------------
// Public functions: surfaces
// ---------------------------------------------------------------------------

BITMAP *gfx_surface(int handle) {
    if (handle > 3) return ws.backing;
    return ws.enlarged_screen ? ws.enlarged_screen : gfx_window();
}

BITMAP *gfx_window() {
    return ws.attached ? ws.attached : screen;
}

int gfx_scale() {
    return ws.scale;
}

void gfx_attach_screen(BITMAP *surface) {
    ws.attached = surface;
}

// ---------------------------------------------------------------------------
// Public functions: the window
// ---------------------------------------------------------------------------

void gfx_set_scale(int k) {
    ws.wanted_scale = k >= 1 && k <= GFX_SCALE_MAX ? k : GFX_SCALE_FROM_DESKTOP;
}

int gfx_scale_for_desktop(int desktop_w, int desktop_h, int screen_w, int screen_h) {
    if (screen_w <= 0 || screen_h <= 0) return 1;
    const int k = std::min((desktop_w - GFX_DESKTOP_MARGIN) / screen_w,
                           (desktop_h - GFX_DESKTOP_MARGIN) / screen_h);
    return std::clamp(k, 1, GFX_SCALE_MAX);
}

void gfx_name_window(const char *title, const char *res_name, const char *res_class) {
    ws.title = title;
#ifdef ALLEGRO_WITH_XWINDOWS
    if (res_name && res_class) xwin_set_window_name(res_name, res_class);
#else
    (void)res_name, (void)res_class;
#endif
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
    if (!surface) return;
    clear_to_color(surface, gfx_fill_colour);
    gfx_mark(handle, 0, 0, surface->w - 1, surface->h - 1);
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
