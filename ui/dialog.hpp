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

// Runs the tree, which must already be drawn and its area saved, until an
// exit object is chosen, and returns that object's index. field is the edit
// field to start in, or 0 for the first edit field in record order. On
// return the chosen object carries OBJ_FLAG_SELECTED (not redrawn) and the
// pointer form is the one from before the call.
int dlg_run(TreeObject *tree, int field);

// Makes the object the active edit field: sets its selected flag, stores its
// capacity through n_out, puts the cursor at the end of its text and returns
// the text buffer. Draws nothing. The capacity is the template's number of
// places (type 30) or the record's length less 1 (type 31), never more than
// the record's length less 1 when that is given, nor than the room left in
// the resource payload that holds the text less 1 (res_text_room), nor than
// DLG_TEXT_MAX - 1. Editing then writes only inside the text as it is and
// the capacity's worth of characters and their terminator.
char *dlg_begin_edit(TreeObject *object, int16_t *n_out);
