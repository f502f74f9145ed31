// The menu bar: one object tree shown across the top of the screen, whose
// menus drop down while the waits of the event layer track the mouse.
//
// The tree's shape: object 0 the root (its height bounds the drop-downs),
// object 1 the bar, object 2 the title box whose children are the titles,
// the root's last child the drop-down area whose children are the boxes, the
// n-th box belonging to the n-th title; items are the children of a box.
//
// Uses: gfx/workstation (screen size and form), gfx/raster (saving and
// restoring), ui/tree (positions and point search), ui/render (drawing).
// Test seams are in ui/menubar_internal.
#pragma once
#include <cstdint>

#include "gfx/types.hpp"

struct TreeObject;

// Height of the bar's save area: screen rows 0 to 10.
constexpr int MENUBAR_SAVE_ROWS = 11;

// Tracking state of one wait call: what is open and what the open menu covers.
struct MenuTracker {
    int16_t title;   // open title, 0 for none
    int16_t box;     // open drop-down box, 0 for none
    int16_t item;    // highlighted item, 0 for none
    RasterForm save; // drop-down save area; address null until the first title contact
    CornerRect area; // the open drop-down with a one-pixel ring, in screen coordinates
};

// Shows tree as the menu bar (show non-zero): keeps what the bar covers, sets
// the widths of the root, the bar and the drop-down area to the screen width,
// draws the bar and its titles. show 0 removes tree if it is the shown bar,
// putting back what the bar covered; for another tree it does nothing.
// Returns 1.
int menubar_show(TreeObject *tree, int show);
// Draws object index as a normal (normal non-zero) or highlighted title or item. Returns 1.
int menubar_title_normal(TreeObject *tree, int index, int normal);
// Sets (check non-zero) or clears the check mark of an item; draws nothing. Returns 1.
int menubar_check_item(TreeObject *tree, int index, int check);
// Enables (enable non-zero) or disables an item; draws nothing. Returns 1.
int menubar_enable_item(TreeObject *tree, int index, int enable);

// Starts a wait's tracking: no menu open, no save area.
void menubar_tracker_begin(MenuTracker *tracker);
// Ends a wait's tracking: closes a menu still open (the screen under it put
// back) and frees the save area.
void menubar_tracker_end(MenuTracker *tracker);
// Whether a menu bar is shown.
int menubar_is_shown();
// One tracking step for the mouse at (x, y): opens the menu of a title under
// the mouse, highlights the enabled item under it, closes the menu when the
// mouse leaves both. Returns 1 when the mouse is on a title. When the save
// area cannot be allocated no menu opens.
int menubar_track(MenuTracker *tracker, int x, int y);
// Closes the open menu: puts back what it covered, draws its title normal and
// clears the highlighted item's selected flag. Without an open menu it only
// resets the tracking state.
void menubar_close_menu(MenuTracker *tracker);
