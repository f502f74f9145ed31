// The palette engine's interactive operations: the four commands of the
// menu, run by palette/runner with the parts that ask the user (the file
// selector, the length dialog) and tell the user (alerts, the busy cursor).
//
// Uses: palette/runner (the steps of the operations), palette/operations
// (the operations), palette/palformats (the parts of a bad palette's
// reason), palette/messages; filesel/selector (filesel_choose,
// filesel_set_filter, the sizes of its buffers); ui/input_dialog
// (dlg_input_number); ui/alert (alert_show, alert_message); gfx/cursor
// (gfx_mouse_cursor).
#pragma once

#include "filesel/selector.hpp"

// Shared with the file selector, which reads and changes them in place:
// pal_path the folder shown (then the chosen file's full path once the
// operation appends pal_name), pal_name the filter or proposed name in and
// the chosen name out. Written by the operations below and the selector;
// pal_path keeps its contents between operations (empty at start: the
// working folder).
extern char pal_path[FILESEL_PATH_SIZE];
extern char pal_name[FILESEL_NAME_SIZE];

// The four commands. Each runs one operation to its end through
// palette/runner; no result. The user is asked in the selector with the
// prompt "label N" for each image (filter "*.pcx") and each output (its
// default name proposed; Cancel skips it), "Load default palette" (filter
// "*.pal", then "pcx", "gpl", "act" and "hex" among the quick filters), and
// in the dialog "Palette Length"; Cancel at an image ends the list. Alerts
// tell "Well; I tried", a refused file (its reason, which also ends the
// list), a bad palette file ("Bad palette file", the end of the file name,
// the line and its problem) and a failure ("Can't read", "Can't write" or
// "Can't use", the end of the file name, the reason).
void pal_squeeze();
void pal_blend();
void pal_force();
void pal_augment();
