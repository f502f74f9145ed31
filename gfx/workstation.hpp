// The screen workstation: which bitmap a drawing handle lands on, the screen
// mode and size, the backing bitmap for redirected drawing, the clip rectangle;
// and the window that shows the screen, enlarged by a whole factor.
//
// The screen keeps the mode's size whatever the window's: in a window of the
// screen's own size drawing lands on the window itself (Allegro's screen),
// else on a memory bitmap of the mode's size, which gfx/refresh copies into
// the window enlarged and centred.
//
// Under X11 on a desktop larger than the first window, Allegro's screen
// bitmap is made as large as the desktop and the window may be resized and
// maximised up to that size (gfx/xwindow): the factor follows the window's
// size, the screen is centred in it with black borders.
//
// Uses: gfx/colour (entries 0 and 1, used count, hardware palette),
// gfx/draw (attributes), gfx/cursor (pointer flag, hide and show, the form at
// a new factor), gfx/refresh (starting the refresh at every open), gfx/detail
// (drawn anew at a new factor), gfx/xwindow (the resizable window);
// Allegro's set_gfx_mode, get_desktop_resolution, set_window_title,
// xwin_set_window_name, scare_mouse and clear_to_color. The
// pointer is placed through the hook that start-up installs. Test seams are
// in gfx/workstation_internal.
#pragma once
#include <cstdint>

#include "gfx/types.hpp"

struct BITMAP;

constexpr int GFX_BACKING_HANDLE = 4; // handles above 3 draw on the backing bitmap

constexpr int GFX_CTL_TO_SCREEN = 0;  // end a redirection
constexpr int GFX_CTL_TO_BACKING = 1; // begin a redirection
constexpr int GFX_CTL_OPEN = -1;      // any other value: open the screen

constexpr int GFX_MODE_320X200 = 0;
constexpr int GFX_MODE_640X480 = 1;
constexpr int GFX_MODE_800X600 = 2;

constexpr int GFX_SCALE_MAX = 16;         // the largest factor of the window
constexpr int GFX_SCALE_FROM_DESKTOP = 0; // gfx_set_scale: the factor the desktop allows
constexpr int GFX_DESKTOP_MARGIN = 64;    // pixels of the desktop left free in each direction

// Written only by the workstation; 0 except inside a redirection.
extern int gfx_handle;
// The open screen's size; written by the open command.
extern int16_t gfx_screen_w, gfx_screen_h;
// The clip rectangle shared by all handles.
extern CornerRect gfx_clip;
// The form (null address, screen size) that stands for the drawing surface.
extern RasterForm gfx_screen_form;

// The drawing surface of a handle: the screen for 3 or less, else the backing
// bitmap. Every Allegro drawing call of the toolkit goes through this. The
// screen is the window itself at factor 1, else a memory bitmap of the mode's
// size.
BITMAP *gfx_surface(int handle);
// The bitmap the window shows and the pointer is drawn on: Allegro's screen,
// or the attached bitmap. At factor 1 it is the screen of gfx_surface(0).
BITMAP *gfx_window();
// The factor k of the open window: each screen pixel is a k by k block of it.
// 1 before the first open.
int gfx_scale();

// Asks the next opens for the window factor k (1 to GFX_SCALE_MAX), or for
// GFX_SCALE_FROM_DESKTOP (the default). Other values count as the default.
// When the window of the factor cannot be opened, the smaller factors are
// tried in turn; when none opens, the full screen at factor 1.
void gfx_set_scale(int k);
// The largest k with screen_w k <= desktop_w - 64 and screen_h k <= desktop_h
// - 64, at least 1 and at most GFX_SCALE_MAX.
int gfx_scale_for_desktop(int desktop_w, int desktop_h, int screen_w, int screen_h);

// Names the window: its title, and the instance and class names that the X
// window manager and desktop entries match it by. The names must be given
// before Allegro starts (Allegro makes its X window then); the title is set
// at every open. The strings are not copied.
void gfx_name_window(const char *title, const char *res_name, const char *res_class);

// Where the screen is shown in the window: the factor, the window pixel
// where the block of screen pixel (0, 0) starts, and the part of the window
// that is shown (from its top-left corner), which is larger than the screen
// at that factor where the window has black borders around it.
struct GfxPlacement {
    int scale;
    int x, y;
    int view_w, view_h;
};
GfxPlacement gfx_placement();

// The window shows view_w x view_h of its pixels from its top-left corner
// (cut to the window's bitmap): the factor becomes the largest whole k (1 to
// GFX_SCALE_MAX) with the screen k times as large inside them, the screen is
// centred in them (never left of or above the corner), the rest black, and
// the window, the pointer's form and the detail are made anew at the factor.
// Returns 1 when the factor or the place changed, else 0. Does nothing (0)
// while drawing lands on the window itself.
int gfx_place_screen(int view_w, int view_h);

constexpr int GFX_RESIZE_CHECK_MS = 100; // how often the window's size is looked at

// Where the window manager may resize the window (a window under X11 on a
// desktop larger than its first size, up to the desktop's size): looks at
// the window's size, at most every GFX_RESIZE_CHECK_MS (now_ms on the input
// clock), and places the screen in it anew when it changed. Returns 1 when
// the screen was placed anew, else 0 (also for a window that cannot be
// resized). The refresh calls it at every poll.
int gfx_follow_window(int32_t now_ms);

// Whether the last open command set a graphics mode (1) or failed (0);
// after a failure allegro_error says why.
int gfx_open_succeeded();

// Installs the hook through which the open command puts the pointer in the
// middle of the new screen: it is called with (gfx_screen_w >> 1,
// gfx_screen_h >> 1) once the mode is set, before the colours. Start-up
// installs the input layer's evt_reset_pointer; null (the default) for none.
void gfx_set_pointer_hook(void (*hook)(int x, int y));

void gfx_screen_control(int command, int mode);
// Fills the whole surface with the fill colour; the clip rectangle is not applied.
void gfx_clear(int handle);
// Stores the rectangle unchanged when enable is non-zero, else resets to the screen.
void gfx_set_clip(int handle, int enable, const CornerRect *box);
int gfx_screen_mode();
uint8_t *gfx_backing_pixels();

// Entry points kept for the toolkit's interface; they touch no state.
int gfx_ws_nop_zero();
int gfx_ws_read_int(const int *value);
void gfx_ws_nop();
