// Where the programs draw on the 320 by 200 screen of mode 0, as the
// end-to-end tests click and look: the menu bar and its " File" menu, the
// about box, the file selector (its name slots and buttons), the number
// dialog and a one-line alert, and the work area below the bar. All in screen pixels; the boxes'
// places are those that centring gives on this screen.
#pragma once

// The screen, and the pointer where start-up puts it.
constexpr int SCREEN_W = 320, SCREEN_H = 200;
constexpr int SCREEN_CENTRE_X = SCREEN_W / 2, SCREEN_CENTRE_Y = SCREEN_H / 2;

// The menu bar: rows 0 to 10, the program's symbol as the title in columns
// 16 to 47, " File" in 48 to 95.
constexpr int BAR_ROWS = 11;
constexpr int SYMBOL_TITLE_X1 = 16, SYMBOL_TITLE_X2 = 47;
constexpr int FILE_TITLE_X1 = 48, FILE_TITLE_X2 = 95;
// The " File" menu: a box of 80 by 40 at (48, 11) framed one pixel outside,
// one item of 8 rows each: Squeeze, Blend, Force, Augment, Quit.
constexpr int FILE_MENU_X = 48, FILE_MENU_Y = 11, FILE_MENU_W = 80, FILE_MENU_H = 40;
constexpr int MENU_ITEM_H = 8;
// A point on the " File" title, and points in the rows of its items.
constexpr int MENU_X = 60, MENU_TITLE_Y = 5;
constexpr int MENU_SQUEEZE_Y = 14, MENU_BLEND_Y = 22, MENU_FORCE_Y = 30, MENU_QUIT_Y = 46;
// A point on the symbol's title, and one on its first item (the about box).
constexpr int SYMBOL_MENU_X = 20, SYMBOL_ABOUT_Y = 14;

// The about box: 284 by 160 at (18, 20); the program's name in green, 72 by
// 16 at (114, 28); the date in red, 8 cells of 8 by 8 at (114, 52); the
// button "Thank You", 88 by 12 at (89, 140) in the box.
constexpr int ABOUT_X = 18, ABOUT_Y = 20, ABOUT_W = 284, ABOUT_H = 160;
constexpr int ABOUT_X2 = ABOUT_X + ABOUT_W - 1, ABOUT_Y2 = ABOUT_Y + ABOUT_H - 1;
constexpr int ABOUT_NAME_X = 114, ABOUT_NAME_Y = 28, ABOUT_NAME_W = 72, ABOUT_NAME_H = 16;
constexpr int ABOUT_DATE_X = 114, ABOUT_DATE_Y = 52, ABOUT_DATE_CELLS = 8;
constexpr int ABOUT_THANKS_X = ABOUT_X + 89 + 44, ABOUT_THANKS_Y = ABOUT_Y + 140 + 6;

// The text buttons of the dialogs are 66 by 12.
constexpr int BUTTON_W = 66, BUTTON_H = 12;

// The file selector fills the screen: its buttons, "Select" (green) and
// "Cancel" (red) in the bottom row, and its name slots.
constexpr int SELECT_LEFT = 76, CANCEL_LEFT = 184, BUTTON_ROW_TOP = 184;
constexpr int SELECT_X = SELECT_LEFT + BUTTON_W / 2, SELECT_Y = BUTTON_ROW_TOP + BUTTON_H / 2;
constexpr int CANCEL_X = CANCEL_LEFT + BUTTON_W / 2, CANCEL_Y = SELECT_Y;
// A pixel of "Select" between its letters, which shows the button's green.
constexpr int SELECT_GREEN_X = 100, SELECT_GREEN_Y = 190;
// The scroll button, 16 by 12 at (296, 184): one column on.
constexpr int FORWARD_X = 296 + 8, FORWARD_Y = SELECT_Y;
// The second extension button, 24 by 8 at (124, 22).
constexpr int PCX_BUTTON_X = 124 + 12, PCX_BUTTON_Y = 22 + 4;
// Centre of extension button b (0 to 4), 24 by 8 at (92 + 32 b, 22): the
// default palette's selector shows pal, pcx, gpl, act and hex there.
inline int ext_button_x(int b) {
    return 92 + 32 * b + 12;
}
constexpr int EXT_BUTTON_Y = 22 + 4;
// The name field, from its label to its end, and the title row.
constexpr int NAME_FIELD_X1 = 60, NAME_FIELD_X2 = 251, NAME_FIELD_Y1 = 32, NAME_FIELD_Y2 = 39;
constexpr int TITLE_X1 = 8, TITLE_X2 = 311, TITLE_Y1 = 2, TITLE_Y2 = 9;
// The path and name fields' text (8 rows each), and the button "*".
constexpr int PATH_X = 8, PATH_Y = 12, PATH_W = 304;
constexpr int NAME_X = 60, NAME_Y = 32, NAME_W = 192;
constexpr int FIELD_H = 8;
constexpr int ALL_FILES_X = 60 + 12, ALL_FILES_Y = 22 + 4;
// Centre of name slot s (0 to 31): two columns of 16 below the list's top at 44.
inline int slot_x(int s) {
    return 8 + 160 * (s / 16) + 40;
}
inline int slot_y(int s) {
    return 44 + 4 + 8 * (s % 16) + 4;
}

// The number dialog: 136 by 68, centred; its "Return" button 66 by 12 at (36, 48).
constexpr int NUMBER_X = 92, NUMBER_Y = 66, NUMBER_W = 136;
constexpr int RETURN_X = NUMBER_X + 36 + 33, RETURN_Y = NUMBER_Y + 48 + 6;

// An alert of one line of n characters and the button "OK": 8 n + 16 by 56,
// centred; its line at (8, 24), the red icon word (40 by 16) at the top,
// 4 below the edge, centred as if it were 50 wide.
constexpr int ALERT_Y = 72, ALERT_LINE_Y = ALERT_Y + 24;
constexpr int ALERT_ICON_W = 50, ALERT_ICON_Y = 4;
inline int alert_w(int n) {
    return 8 * n + 16;
}
inline int alert_x(int n) {
    return (SCREEN_W - alert_w(n)) / 2;
}
// The top edge of an alert of `lines` lines (each line 12 rows more, centred),
// and the cell top of its line `line` (0 the first).
inline int alert_y(int lines) {
    return (SCREEN_H - 56 - 12 * (lines - 1)) / 2;
}
inline int alert_line_y(int lines, int line) {
    return alert_y(lines) + 24 + 12 * line;
}
// The left edge of cell `cell` of the alert's line.
inline int alert_cell_x(int n, int cell) {
    return alert_x(n) + 8 + 8 * cell;
}

// The work area: rows 11 to 199. At start-up the command keys in the 8x8
// font, two lines at (8, 19) and (8, 29); a picture has its text line
// centred with its cells' top at row 190, its palette strip above it (rows
// of swatch cells 5 high, 32 to a full row, its foot 2 rows above the text),
// and the image centred above the strip from row 13 on, 2 rows clear of it.
constexpr int WORK_TOP = BAR_ROWS, WORK_BOTTOM = SCREEN_H - 1;
constexpr int KEYS_X = 8, KEYS_Y = WORK_TOP + 8, KEYS_PITCH = 10;
constexpr int WORK_TEXT_Y = 190, WORK_MARGIN = 2;
constexpr int SWATCH_H = 5, SWATCH_COLUMNS = 32, SWATCH_MAX_W = 20;
