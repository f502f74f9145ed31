// The number input dialog: a title, one labelled edit field and a "Return"
// button, asking for a short text or a number.
//
// Uses: ui/place (dlg_show_with), ui/dialog (the selected start),
// ui/resource (the tree's records).
#pragma once

struct TreeObject;

// Objects of the input dialog tree.
constexpr int INPUT_OBJ_FIELD = 1;
constexpr int INPUT_OBJ_RETURN = 2;
constexpr int INPUT_OBJ_TITLE = 3;

// Tree 2 of the system resource; start-up stores it.
extern TreeObject *dlg_input_tree;

// Asks for a text of at most size - 1 characters behind "label: ", starting
// from initial (cut to fit), under title ("Input" when null). Returns a newly
// allocated copy of the text as it stands when "Return" is chosen; the caller
// frees it with free().
char *dlg_input_text(int size, const char *label, const char *initial, const char *title);

// Asks for a number of at most digits characters (a leading minus sign
// included), starting from value, shown selected: the first digit typed
// replaces it. Only digits, and a minus sign as the first character, can be
// typed. A field that reads as 0 (empty, "0", "-") is refused: the dialog
// comes back with value selected under the title "Give 1 or more". Returns
// the number typed, never 0 (0 only without an input tree).
int dlg_input_number(int digits, const char *label, int value, const char *title);
