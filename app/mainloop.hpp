// The main loop: every key press and menu choice becomes a one-letter command.
//
// Uses: ui/wait, ui/menubar, input/source (a quit from outside),
// palette/interactive (the four operations), ui/place (the about box),
// app/preview (the work area), app/menu_options (the Edit and Options menus).
#pragma once

struct TreeObject;

// Tree 0 (menu bar) and tree 1 (about box) of the application resource.
extern TreeObject *app_menu_tree; // app_main_loop puts data/menu_resource's bar here
extern TreeObject *app_about_tree;

// Waits for one key press or menu choice and returns its command letter, or 0.
int app_next_command();
// Runs one command; returns 0 when the command ends the program, else 1.
// The four operations and v (view) clear the work area first; after an
// operation it shows what was written. Space, Tab, +, =, - and the codes of
// the arrow keys go to the work area (app/preview); h opens the about box
// over it; the keys of the " Edit" and " Options" menus go to app/menu_options.
int app_dispatch(int command);
// Puts the menu bar of data/menu_resource in place of tree 0 (when start-up
// set app_menu_tree), reads the settings (app/menu_options), shows the menu bar and the command
// keys, calls at_start (when not null), then runs commands until e or q; cursor keys reach
// app_dispatch as their codes. At the end the undo store's copies go.
void app_main_loop(void (*at_start)() = nullptr);
