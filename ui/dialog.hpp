// The modal dialog loop: keyboard editing of the active edit field, moving
// between fields, the text beam over edit fields, and the choice of an exit
// object by a click (either button) or of the default object by Return.
//
// Uses: input/poll (the input state), gfx/cursor (pointer forms),
// ui/tree (point search), ui/render (drawing fields and the text cursor),
// ui/resource (the room a resource payload leaves a text).
#pragma once
#include <cstdint>

struct TreeObject;

// Size of the scratch buffer used for editing; a text stays below it.
constexpr int DLG_TEXT_MAX = 256;

// The text cursor's index within the active field's text; the renderer reads it.
extern int16_t dlg_cursor_pos;
// 1 while the active field's whole text is selected (dlg_run_with's
// select_text, until the next key or click); the renderer shows it inverted.
extern int16_t dlg_text_selected;

// What a key hook answers: the loop handles the key as dlg_run does, or the
// hook has handled it; any answer of 0 or more is the exit object chosen.
constexpr int DLG_KEY_PASS = -1;
constexpr int DLG_KEY_TAKEN = -2;

// What a caller adds to the loop of dlg_run; a zeroed record adds nothing.
struct DlgRunExtras {
    bool select_text;    // the starting field's text starts selected: the first
                         // character typed replaces it, Backspace, Delete and
                         // Escape empty it, the cursor keys only end the selection
    bool refuse_control; // characters 1 to 31 are never typed into a field
    // Sees every key first (Enter included; Home, End, PageUp and PageDown
    // as their EVT_KEY_ codes); answers DLG_KEY_PASS, DLG_KEY_TAKEN or the
    // exit object to end with.
    int (*key)(void *context, int key);
    // Called for every poll that turned the mouse wheel: steps > 0 away from the user.
    void (*wheel)(void *context, int steps);
    void *context;
};

// Runs the tree, which must already be drawn and its area saved, until an
// exit object is chosen, and returns that object's index. field is the edit
// field to start in, or 0 for the first edit field in record order. On
// return the chosen object carries OBJ_FLAG_SELECTED (not redrawn) and the
// pointer form is the one from before the call.
int dlg_run(TreeObject *tree, int field);
// dlg_run with the extras; dlg_run(tree, field) is dlg_run_with(tree, field, {}).
int dlg_run_with(TreeObject *tree, int field, const DlgRunExtras &extras);

// Makes the object the active edit field: sets its selected flag, stores its
// capacity through n_out, puts the cursor at the end of its text and returns
// the text buffer. Draws nothing. The capacity is the template's number of
// places (type 30) or the record's length less 1 (type 31), never more than
// the record's length less 1 when that is given, nor than the room left in
// the resource payload that holds the text less 1 (res_text_room), nor than
// DLG_TEXT_MAX - 1. Editing then writes only inside the text as it is and
// the capacity's worth of characters and their terminator.
char *dlg_begin_edit(TreeObject *object, int16_t *n_out);
