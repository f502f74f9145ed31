// The program's window on the X window system.
#include "gfx/xwindow.hpp"

#include <allegro.h>
#ifdef ALLEGRO_WITH_XWINDOWS
#include <xalleg.h>
#endif

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

#ifdef ALLEGRO_WITH_XWINDOWS
// Whether Allegro's X11 driver runs with its managed window made.
static bool xwin_usable() {
    // The driver is tested before the X state is read: _xwin holds a display and a managed window
    // just while Allegro runs on X11, and system_driver is null before Allegro starts.
    return system_driver && system_driver->id == SYSTEM_XWINDOWS && _xwin.display &&
           _xwin.wm_window != None;
}
#endif

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int gfx_xwin_make_resizable(int w, int h, int min_w, int min_h, int max_w, int max_h) {
#ifdef ALLEGRO_WITH_XWINDOWS
    // A negative size is turned away here because the casts to unsigned below would make it huge,
    // and X refuses a window of size 0.
    if (!xwin_usable() || w < 1 || h < 1) return 0;
    XSizeHints *hints = XAllocSizeHints();
    if (!hints) return 0;
    // The flags tell the window manager which fields count; a pair filled in without its flag
    // would be ignored.
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = min_w, hints->min_height = min_h;
    hints->max_width = max_w, hints->max_height = max_h;
    XLOCK();
    // The hints go ahead of the resize, since a window manager still holding the old fixed size
    // could refuse the new one.
    XSetWMNormalHints(_xwin.display, _xwin.wm_window, hints);
    XResizeWindow(_xwin.display, _xwin.wm_window, static_cast<unsigned>(w),
                  static_cast<unsigned>(h));
    XSync(_xwin.display, False);
    XUNLOCK();
    XFree(hints);
    return 1;
#else
    (void)w, (void)h, (void)min_w, (void)min_h, (void)max_w, (void)max_h;
    return 0;
#endif
}

int gfx_xwin_window_size(int *w, int *h) {
#ifdef ALLEGRO_WITH_XWINDOWS
    if (!xwin_usable()) return 0;
    Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XLOCK();
    // The results land in locals, so a failed query leaves the caller's values alone.
    const Status got = XGetGeometry(_xwin.display, _xwin.wm_window, &root, &x, &y, &width, &height,
                                    &border, &depth);
    XUNLOCK();
    if (!got) return 0;
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return 1;
#else
    (void)w, (void)h;
    return 0;
#endif
}
