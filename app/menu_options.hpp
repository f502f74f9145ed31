// The " Edit" and " Options" menus and their keys: undo of the last
// operation, and the settings of the operations (app/settings) as checked
// items. Each item shows its key: u undo; x Best quality; 0 to 7 the dither
// kinds in palette/dither's order; k Keep names; i, p, n, g, m, l the
// outputs' format (as input, PCX, PNG, GIF, BMP, LBM); r, o, c the distance
// (rgb, oklab, ciede2000).
//
// Uses: app/settings (the settings and their file), app/undo (the undo
// store), palette/interactive (the commands' choices, the watch of the files
// they write, the records of what they wrote), app/preview (the work area
// after an undo), ui/menubar (check marks, enabled items), ui/alert.
#pragma once

struct TreeObject;

// Start-up: reads the settings file (the defaults when it is missing or
// damaged), hands the settings to the operations, marks the menu tree's
// items (may be null), and puts the undo store on the files the operations
// write, its copies in the cache folder (removed at the program's exit,
// also when a quit signal ends it).
void app_options_start(TreeObject *menu);
// Runs the command of an " Edit" or " Options" key: returns 1 when command
// was one of them, else 0 (nothing done). A change of the settings is saved
// at once (an alert tells a failure; the setting still holds for this run).
// Every dither kind runs with Best quality on or off; a kind the engine
// does not run in the current mode would be disabled, its key doing nothing.
int app_options_command(int command);
// An operation ended: the Undo item is enabled when it wrote something.
void app_options_refresh();
// The undo command: puts back what the last operation wrote (app/undo) and
// shows the command keys; an alert names each file that could not be put
// back (one file with its reason; up to four by name; of more, three
// and how many more), or says "Nothing to undo".
void app_options_undo();
// The end of the program: the undo store's copies and its folder go, and the
// operations are back to their own way (no watch, the default settings).
void app_options_end();

// The current settings' parts, for the tests.
struct AppSettings;
const AppSettings &app_options_settings();
