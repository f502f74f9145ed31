// The screen workstation: which bitmap a drawing handle lands on, the screen
// mode and size, the backing bitmap for redirected drawing, the clip rectangle.
//
// Uses: gfx/colour (entries 0 and 1, used count, hardware palette),
// gfx/draw (attributes), gfx/cursor (pointer flag, hide and show). The
// pointer is placed through the hook that start-up installs.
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

// Written only by the workstation; 0 except inside a redirection.
extern int gfx_handle;
// The open screen's size; written by the open command.
extern int16_t gfx_screen_w, gfx_screen_h;
// The clip rectangle shared by all handles.
extern CornerRect gfx_clip;
// The form (null address, screen size) that stands for the drawing surface.
extern RasterForm gfx_screen_form;

// The drawing surface of a handle: the screen for 3 or less, else the backing
// bitmap. Every Allegro drawing call of the toolkit goes through this.
BITMAP *gfx_surface(int handle);

// Makes a memory bitmap the screen, in place of Allegro's graphics mode: the
// open command then uses it instead of setting a mode (tests, off-screen use).
// A null argument returns to Allegro's screen.
void gfx_attach_screen(BITMAP *surface);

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
