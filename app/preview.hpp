// What the work area shows at the main loop, and the keys that change it:
// the command keys at start-up and after a command that leaves nothing to
// show; after an operation that wrote images, one written slot at a time,
// its output (after) or its input (before), starting with the first slot's
// output; after the view command, the image viewed.
//
// Uses: ui/workarea (drawing, the colour entries), palette/interactive (the
// outputs the last operation wrote, the view command), formats/pcx
// (decoding the kept files), input/poll (the key codes).
#pragma once

// What the work area shows.
enum class AppShown {
    Keys,   // the command keys
    After,  // a written slot's output
    Before, // a written slot's input, as it was loaded
    Viewed, // the image of the view command
    Blank,  // nothing: a command runs
};

// Shows the command keys (start-up).
void app_preview_keys();
// A command begins: clears the work area and gives back its colour entries.
void app_preview_clear();
// An operation ended: shows the output of the first slot it wrote, or the
// command keys when it wrote none.
void app_preview_outputs();
// The view command: the selector "View", then the image chosen; on cancel
// and after a file that could not be shown, the written slot shown before
// the command (as it was shown, at its first view), else the command keys.
void app_preview_view();
// Space and Tab switch between the output and the input of the slot shown,
// both in the same place and looked at alike; Left and Right show the slot
// written before or after it (the same side, output or input; nothing at the
// first or the last). Over a written slot or a viewed image, + (or =) and -
// zoom the picture at the window's resolution (ui/workarea), and while it
// is zoomed the arrow keys move it instead, along a side where it is larger
// than the view. Returns 1 when the key changed
// the work area, else 0 (every other key, and these keys while there is
// nothing for them to do).
int app_preview_key(int code);

AppShown app_preview_shown();
// The record (palette/interactive's pal_written) of the slot shown, or -1.
int app_preview_index();
