// The mouse pointer: whether the toolkit has it on the screen, the nested hide
// count, and the cursor forms (two-plane 16 by 16 images with a hot spot)
// turned into the sprite that Allegro shows.
//
// At a window factor k above 1 the pointer shows the form enlarged k times,
// with the hot spot in the middle of its k by k block (k hot + k / 2).
//
// Uses: gfx/types (CursorForm, GFX_CURSOR_SIZE), gfx/workstation (gfx_handle,
// the screen, the window and its factor), gfx/colour (the outline colour),
// gfx/refresh (enlarging the form; the window brought up to date before the
// form changes), data/cursors (the built-in forms); Allegro's show_mouse,
// set_mouse_sprite, set_mouse_sprite_focus, scare_mouse and unscare_mouse.
// Test seams are in gfx/cursor_internal.
#pragma once
#include <cstdint>

#include "gfx/types.hpp"

struct BITMAP;

constexpr int GFX_CURSOR_ARROW = 0;
constexpr int GFX_CURSOR_TEXT = 1;
constexpr int GFX_CURSOR_BUSY = 2;
constexpr int GFX_CURSOR_HAND_POINT = 3;
constexpr int GFX_CURSOR_HAND_FLAT = 4;
constexpr int GFX_CURSOR_CROSS_THIN = 5;
constexpr int GFX_CURSOR_CROSS_THICK = 6;
constexpr int GFX_CURSOR_CROSS_OUTLINE = 7; // GFX_CURSOR_FORM_COUNT (gfx/types) forms in all
constexpr int GFX_CURSOR_USER = 255;        // a form given by the caller
constexpr int GFX_CURSOR_HIDE = 256;        // one more nested hide
constexpr int GFX_CURSOR_SHOW = 257;        // one hide less; the next poll shows the pointer

// Written only by this module (and the screen's open command for the flag).
// 1 after the toolkit showed the pointer, 0 after it hid it.
extern int16_t gfx_pointer_shown;
// Nesting count of hide requests; while above 0 the input poll leaves the pointer hidden.
extern int16_t gfx_hide_count;
// The built-in form chosen last through gfx_mouse_cursor.
extern int16_t gfx_cursor_kind;
// Hot spot of the current form.
extern int16_t gfx_cursor_hot_x, gfx_cursor_hot_y;

// Hands the module the 16 by 16 memory bitmap that the form is drawn in
// (start-up makes it); the pointer shows it, or at a factor above 1 a bitmap
// of the enlarged form that this module makes. A null argument hides the
// pointer, gives Allegro back its own sprite and frees the enlarged one, so
// that the bitmap can be destroyed.
void gfx_cursor_init(BITMAP *sprite);

// Takes the pointer off the screen if the toolkit shows it.
void gfx_hide_mouse();
// Puts the pointer on the screen unless it is shown or drawing is redirected.
// Does not look at the hide count.
void gfx_show_mouse();
// Hides the pointer at the first level and counts one level more.
void gfx_hide_mouse_nested();
// With the count above 0: one level less (one_level non-zero) or all levels;
// shows the pointer when the count reaches 0. The handle is not used.
void gfx_show_mouse_nested(int handle, int one_level);

// Makes the form the pointer's image and its hot spot; leaves the pointer
// hidden. A colour_a of 0 becomes the allocated table entry of the mode's
// default colour 0 (the palette is applied). A null form changes nothing.
// An enlarged window is refreshed first: a new form (the busy one, say) comes
// before work that polls nothing for a while.
void gfx_set_cursor_form(const CursorForm *form);
// The window's factor changed: the pointer shows the form at the new
// factor (shown again if it was shown). Nothing before the first form.
void gfx_cursor_rescale();
// Kinds 0 to 7 choose a built-in form (and remember the kind), 255 the given
// form (null is refused); both show the pointer unless drawing is redirected.
// 256 and 257 are a nested hide and show. Returns 1 for these, else 0 and
// changes nothing.
int gfx_mouse_cursor(int kind, const CursorForm *form);

// Keeps Allegro's own pointer off the screen while the caller draws on it
// (scare_mouse), and brings it back (unscare_mouse). Pairs may nest; neither
// changes gfx_pointer_shown. With a window factor above 1 the screen is not
// the window and both do nothing.
void gfx_scare_mouse();
void gfx_unscare_mouse();
