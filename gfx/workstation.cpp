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
#include "gfx/xwindow.hpp"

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
    // Where the screen is in the window, and how much of the window shows.
    int offset_x, offset_y; // the window pixel where the block of screen pixel (0, 0) starts
    int view_w, view_h;     // the part of the window shown, from its top-left corner
    bool resizable;         // the window manager may resize the window (gfx/xwindow)
    bool checked;           // its size has been looked at since the open
    int32_t checked_ms;     // when, on the input clock
} ws = {0, 0, nullptr, nullptr, nullptr, 1, GFX_SCALE_FROM_DESKTOP, 0, nullptr, nullptr, 0,
        0, 0, 0,       false,   false,   0};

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

// A window that can grow: Allegro's screen bitmap as large as the desktop
// (and the first factor's window), the window shown k times the screen at
// first and free to be resized up to the bitmap's size. Not where the
// desktop leaves no room to grow, nor off X11.
static bool ws_open_resizable(int w, int h, int k) {
#ifdef ALLEGRO_WITH_XWINDOWS
    if (!system_driver || system_driver->id != SYSTEM_XWINDOWS) return false;
    int desktop_w = 0, desktop_h = 0;
    if (get_desktop_resolution(&desktop_w, &desktop_h) != 0) return false;
    const int room_w = std::max(desktop_w, w * k), room_h = std::max(desktop_h, h * k);
    if (room_w == w * k && room_h == h * k) return false;
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, room_w, room_h, 0, 0) != 0) return false;
    ws.scale = k;
    ws.resizable = gfx_xwin_make_resizable(w * k, h * k, w, h, room_w, room_h) != 0;
    ws.view_w = ws.resizable ? w * k : room_w;
    ws.view_h = ws.resizable ? h * k : room_h;
    return true;
#else
    (void)w, (void)h, (void)k;
    return false;
#endif
}

// Sets the mode and ws.scale. NOTE: under X11 the autodetected driver is the
// fullscreen one, which grabs keyboard and pointer; a window is asked for
// first, at every factor from the first down to 1.
static int ws_set_mode(int w, int h) {
    ws.resizable = false;
    ws.view_w = ws.view_h = 0;
    if (ws.attached) {
        ws.scale = std::max(ws_attached_scale(w, h), 1);
        return ws_attached_scale(w, h) != 0;
    }
    if (ws_open_resizable(w, h, ws_first_scale(w, h))) return 1;
    for (int k = ws_first_scale(w, h); k >= 1; k--) {
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, w * k, h * k, 0, 0) == 0) {
            ws.scale = k;
            return 1;
        }
    }
    ws.scale = 1;
    return set_gfx_mode(GFX_AUTODETECT, w, h, 0, 0) == 0;
}

// Whether drawing goes to a memory bitmap: at a factor above 1, and in a
// window larger than the screen.
static bool ws_needs_memory_screen(int w, int h) {
    const BITMAP *window = gfx_window();
    return ws.scale > 1 || (window && (window->w != w || window->h != h));
}

// Drawing goes to a memory bitmap of the screen's size, black like a new
// window, where the window is not the screen itself; else to the window.
static void ws_make_screen(int w, int h) {
    const bool memory = ws_needs_memory_screen(w, h);
    if (ws.enlarged_screen &&
        (!memory || ws.enlarged_screen->w != w || ws.enlarged_screen->h != h)) {
        destroy_bitmap(ws.enlarged_screen);
        ws.enlarged_screen = nullptr;
    }
    if (memory && !ws.enlarged_screen) ws.enlarged_screen = create_bitmap(w, h);
    if (ws.enlarged_screen) clear_to_color(ws.enlarged_screen, 0);
}

// The screen at the top-left corner of the window; the whole window shown
// unless the open said otherwise.
static void ws_place_at_open() {
    const BITMAP *window = gfx_window();
    ws.offset_x = ws.offset_y = 0;
    if (ws.view_w <= 0 || ws.view_h <= 0) {
        ws.view_w = window ? window->w : gfx_screen_w;
        ws.view_h = window ? window->h : gfx_screen_h;
    }
    ws.checked = false;
}

static void ws_open(int mode) {
    ws.mode = static_cast<int16_t>(mode);
    ws_mode_size(ws.mode, &gfx_screen_w, &gfx_screen_h);
    ws.open_ok = ws_set_mode(gfx_screen_w, gfx_screen_h);
    if (ws.open_ok && ws.title && !ws.attached) set_window_title(ws.title);
    ws_make_screen(gfx_screen_w, gfx_screen_h);
    if (ws_needs_memory_screen(gfx_screen_w, gfx_screen_h) && !ws.enlarged_screen) ws.open_ok = 0;
    ws_place_at_open();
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

GfxPlacement gfx_placement() {
    return {.scale = ws.scale,
            .x = ws.offset_x,
            .y = ws.offset_y,
            .view_w = ws.view_w,
            .view_h = ws.view_h};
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

int gfx_place_screen(int view_w, int view_h) {
    BITMAP *window = gfx_window();
    if (!window || !ws.enlarged_screen || gfx_screen_w <= 0 || gfx_screen_h <= 0) return 0;
    view_w = std::clamp(view_w, 1, window->w);
    view_h = std::clamp(view_h, 1, window->h);
    const int k =
        std::clamp(std::min(view_w / gfx_screen_w, view_h / gfx_screen_h), 1, GFX_SCALE_MAX);
    const int x = std::max(0, (view_w - gfx_screen_w * k) / 2);
    const int y = std::max(0, (view_h - gfx_screen_h * k) / 2);
    ws.view_w = view_w, ws.view_h = view_h;
    if (k == ws.scale && x == ws.offset_x && y == ws.offset_y) return 0;
    ws.scale = k, ws.offset_x = x, ws.offset_y = y;
    // The borders black, then the screen at its new place and factor.
    scare_mouse();
    clear_to_color(window, 0);
    unscare_mouse();
    gfx_refresh_reset();
    gfx_cursor_rescale();
    gfx_detail_rescale();
    gfx_mark_window(0, 0, gfx_screen_w - 1, gfx_screen_h - 1);
    gfx_refresh();
    return 1;
}

int gfx_follow_window(int32_t now_ms) {
    if (!ws.resizable) return 0;
    const uint32_t since = static_cast<uint32_t>(now_ms) - static_cast<uint32_t>(ws.checked_ms);
    if (ws.checked && since < static_cast<uint32_t>(GFX_RESIZE_CHECK_MS)) return 0;
    ws.checked = true;
    ws.checked_ms = now_ms;
    int w = 0, h = 0;
    if (!gfx_xwin_window_size(&w, &h) || (w == ws.view_w && h == ws.view_h)) return 0;
    return gfx_place_screen(w, h);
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
