// The menu bar: one object tree shown across the top of the screen, whose
// menus drop down while the waits of the event layer track the mouse.
#pragma once
#include <cstdint>

#include "gfx/types.hpp"

struct TreeObject;

// Tracking state of one wait call: what is open and what the open menu covers.
struct MenuTracker {
    int16_t title;   // open title, 0 for none
    int16_t box;     // open drop-down box, 0 for none
    int16_t item;    // highlighted item, 0 for none
    RasterForm save; // drop-down save area; address null until the first title contact
    CornerRect area; // the open drop-down with a one-pixel ring, in screen coordinates
};

// Starts a wait's tracking: no menu open, no save area.
void menubar_tracker_begin(MenuTracker *tracker);
// Ends a wait's tracking: frees the save area. An open menu stays drawn.
void menubar_tracker_end(MenuTracker *tracker);
// Whether a menu bar is shown.
int menubar_is_shown();
// One tracking step for the mouse at (x, y); returns 1 when it is on a title.
int menubar_track(MenuTracker *tracker, int x, int y);
// Closes the open menu and restores what it covered.
void menubar_close_menu(MenuTracker *tracker);
