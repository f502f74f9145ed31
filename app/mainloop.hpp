// The main loop: every key press and menu choice becomes a one-letter command.
//
// Uses: ui/wait, ui/menubar, input/source (a quit from outside),
// palette/interactive (the four operations), ui/place (the about box),
// app/preview (the work area).
#pragma once

struct TreeObject;

// Tree 0 (menu bar) and tree 1 (about box) of the application resource.
extern TreeObject *app_menu_tree;
extern TreeObject *app_about_tree;

// Waits for one key press or menu choice and returns its command letter, or 0.
int app_next_command();
// Runs one command; returns 0 when the command ends the program, else 1.
// The four operations and v (view) clear the work area first; after an
// operation it shows what was written. Space, Tab and the codes of Left and
// Right go to the work area (app/preview); h opens the about box over it.
int app_dispatch(int command);
// Shows the menu bar and the command keys, calls at_start (when not null),
// then runs commands until e or q; cursor keys reach app_dispatch as their codes.
void app_main_loop(void (*at_start)() = nullptr);
