// Dialog placement: centring a tree on the screen, the stack of screen areas
// saved behind dialogs, and showing a tree as a modal dialog.
//
// Uses: gfx/workstation (screen size and form), gfx/raster (copies),
// gfx/cursor (hiding the pointer), ui/render (drawing), ui/dialog (the loop).
// Test seams are in ui/place_internal.
#pragma once
#include <cstdint>

#include "ui/dialog.hpp"

struct TreeObject;

// Commands of dlg_placement: values up to 1 save, values from 2 restore.
constexpr int DLG_SAVE = 0;
constexpr int DLG_RESTORE = 3;

// Saved areas that the stack keeps; deeper saves are counted but not kept.
constexpr int DLG_AREA_STACK_SIZE = 32;

// Puts the root of the tree in the middle of the screen and stores its box.
// A box larger than the screen gets a negative position. Returns 1.
int dlg_center(TreeObject *tree, int16_t *x, int16_t *y, int16_t *w, int16_t *h);

// Saves (DLG_SAVE) or restores (DLG_RESTORE) the screen area behind the box
// (x, y, w, h): the box grown by one pixel on every side, except that an x or
// y of 0 stays 0. Saves and restores nest like brackets. A save that cannot
// be kept (the stack is full, the buffer cannot be allocated, the area is
// empty) still takes a level, and its restore gives that level back without
// touching the screen. A restore puts back the area as it was saved; a
// restore with nothing saved does nothing. Returns 1.
int dlg_placement(int command, int x, int y, int w, int h);

// Centres the tree, saves what it covers, draws it, runs it until an exit
// object is chosen, restores the screen and clears the chosen object's
// selected flag. Returns 1.
int dlg_show(TreeObject *tree);
// dlg_show with the loop's extras (ui/dialog).
int dlg_show_with(TreeObject *tree, const DlgRunExtras &extras);
