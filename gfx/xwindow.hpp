// The program's window on the X window system, where Allegro does not reach:
// letting the window manager resize and maximise it, and reading the size it
// has. Allegro 4's X11 driver makes two windows: the one the window manager
// handles (Allegro's _xwin.wm_window), whose size hints it fixes to the mode's
// size, and inside it at its top-left corner the one that shows Allegro's
// screen bitmap (_xwin.window), as large as that bitmap. A window opened on a
// screen bitmap larger than the window shown may be resized up to that
// bitmap's size and shows its top-left part.
//
// Every call takes Allegro's X lock, as Allegro's own threads do around
// their Xlib calls. Outside the X11 system driver (no X display, the Linux
// console, a build without X) every call does nothing and returns 0.
//
// Uses: Xlib, Allegro's X11 state (xalleg.h).
#pragma once

// Resizes the managed window to w x h and lets the window manager give it
// any size from min_w x min_h to max_w x max_h. Returns 1, or 0 when there
// is no such window.
int gfx_xwin_make_resizable(int w, int h, int min_w, int min_h, int max_w, int max_h);
// The managed window's size now (a round trip to the X server). Returns 1,
// or 0 and leaves *w and *h alone when there is no such window.
int gfx_xwin_window_size(int *w, int *h);
