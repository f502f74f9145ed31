// The object renderer: paints object trees with their types, flags, colours,
// fonts and frames, and the text cursor of the active edit field.
//
// Uses: gfx/draw (attributes, filled box, polyline), gfx/font (font
// selection, metrics, labels), gfx/workstation (clip rectangle, gfx_handle),
// gfx/cursor (keeping the pointer off while a tree is drawn), ui/tree
// (absolute positions), ui/dialog (the text cursor's index, dlg_cursor_pos).
#pragma once
#include <cstdint>

#include "ui/resource.hpp"

// Size of the work buffer that holds a text field's display string, NUL included.
constexpr int TREE_DISPLAY_MAX = 256;

// The text cursor as last drawn: x1, y1, x2, y2. Written when an active edit
// field is drawn; read by dlg_draw_cursor.
extern int16_t dlg_cursor_line[4];

// Draws object `start` and its descendants down to `depth` levels at its
// absolute position. Each of x, y, w, h that is not 0 first replaces the
// ROOT's x, y, w, h. The pointer is kept off the screen meanwhile; the text,
// fill and line colours, the font and the text effects are put back
// afterwards, and the clip rectangle becomes the whole screen. Returns 1.
int tree_draw(ObjectTree tree, int start, int depth, int x, int y, int w, int h);

// Draws object `index` at the absolute position (x, y) and its descendants
// down to `depth` levels (1: the object alone; 0: nothing). A hidden object
// hides its subtree. Each object fills and writes its text inside its own box
// (clipped to it; a framed object with frame other than 1 one pixel larger
// on every side); children are not clipped to their parents; frames are drawn
// after the children and are not clipped. Leaves the attributes changed and
// the clip set to the last box drawn; does not touch the pointer.
void tree_draw_object(ObjectTree tree, int index, int depth, int x, int y);

// Draws the text cursor held in dlg_cursor_line in the line colour (on not 0)
// or in the fill colour (on 0, erasing it on a background of that colour).
// Not clipped. The line colour is put back afterwards.
void dlg_draw_cursor(int on);

// Writes the display string of a text field into out (TREE_DISPLAY_MAX bytes):
// the template with its places ('_') filled, from the left, by the characters
// of `text` until it ends, the remaining places left as '_'. Characters of the
// template other than '_' stay where they stand, also after the first place;
// the text is only read. A display string longer than the buffer is cut.
// Returns its length.
int tree_display_string(const char *templ, const char *text, char *out);
// The column (in characters from the template's start) of place number
// `place` of the template, or just after its last place when `place` is past
// it; the template's length when it has no place. At most TREE_DISPLAY_MAX - 1.
int tree_place_column(const char *templ, int place);
