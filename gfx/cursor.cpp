// The mouse pointer and its cursor forms.
#include "gfx/cursor.hpp"

#include <allegro.h>

#include "data/cursors.hpp"
#include "gfx/colour.hpp"
#include "gfx/workstation.hpp"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

int16_t gfx_pointer_shown = 0;
int16_t gfx_hide_count = 0;
int16_t gfx_cursor_kind = 0;
int16_t gfx_cursor_hot_x = 0, gfx_cursor_hot_y = 0;

static BITMAP *cursor_sprite = nullptr; // 16 by 16 memory bitmap the pointer shows

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The colour that stands for colour_a 0: the table entry of the mode's
// default colour 0. NOTE: the allocator never answers 0, which Allegro would
// draw transparent; the first call appends the colour as a new entry.
static int cursor_outline_colour() {
    const int colour = gfx_set_colour(GFX_COLOUR_FIND, gfx_default_triplet(0));
    gfx_apply_palette();
    return colour;
}

static void cursor_draw_plane(const uint16_t *plane, int colour) {
    for (int r = 0; r < GFX_CURSOR_SIZE; r++)
        for (int c = 0; c < GFX_CURSOR_SIZE; c++)
            if (plane[r] & (0x8000u >> c)) _putpixel(cursor_sprite, c, r, colour & 0xFF);
}

static bool cursor_sprite_usable() {
    return cursor_sprite && cursor_sprite->w >= GFX_CURSOR_SIZE &&
           cursor_sprite->h >= GFX_CURSOR_SIZE && bitmap_color_depth(cursor_sprite) == 8;
}

// ---------------------------------------------------------------------------
// Public functions: the sprite
// ---------------------------------------------------------------------------

void gfx_cursor_init(BITMAP *sprite) {
    if (!sprite && cursor_sprite) {
        gfx_hide_mouse();
        set_mouse_sprite(nullptr);
    }
    cursor_sprite = sprite;
}

void gfx_set_cursor_form(const CursorForm *form) {
    if (!form) return;
    gfx_hide_mouse();
    gfx_cursor_hot_x = form->hot_x;
    gfx_cursor_hot_y = form->hot_y;
    const int colour_a = form->colour_a != 0 ? form->colour_a : cursor_outline_colour();
    const int colour_b = form->colour_b;
    if (!cursor_sprite_usable()) return;
    clear_to_color(cursor_sprite, 0);
    cursor_draw_plane(form->plane_a, colour_a);
    cursor_draw_plane(form->plane_b, colour_b);
    set_mouse_sprite(cursor_sprite);
    set_mouse_sprite_focus(gfx_cursor_hot_x, gfx_cursor_hot_y);
}

// ---------------------------------------------------------------------------
// Public functions: visibility
// ---------------------------------------------------------------------------

void gfx_hide_mouse() {
    if (gfx_pointer_shown != 1) return;
    show_mouse(nullptr);
    gfx_pointer_shown = 0;
}

void gfx_show_mouse() {
    if (gfx_pointer_shown != 0 || gfx_handle > 3) return;
    show_mouse(gfx_surface(0));
    gfx_pointer_shown = 1;
}

void gfx_hide_mouse_nested() {
    if (gfx_hide_count == 0) gfx_hide_mouse();
    gfx_hide_count++;
}

void gfx_show_mouse_nested(int, int one_level) {
    if (gfx_hide_count <= 0) return;
    if (one_level) {
        gfx_hide_count--;
    } else {
        gfx_hide_count = 0;
    }
    if (gfx_hide_count == 0) gfx_show_mouse();
}

int gfx_mouse_cursor(int kind, const CursorForm *form) {
    if (kind >= 0 && kind < GFX_CURSOR_FORM_COUNT) {
        gfx_hide_mouse();
        gfx_cursor_kind = static_cast<int16_t>(kind);
        gfx_set_cursor_form(&gfx_cursor_forms[kind]);
        gfx_show_mouse();
    } else if (kind == GFX_CURSOR_USER) {
        if (!form) return 0;
        gfx_hide_mouse();
        gfx_set_cursor_form(form);
        gfx_show_mouse();
    } else if (kind == GFX_CURSOR_HIDE) {
        if (++gfx_hide_count == 1) gfx_hide_mouse();
    } else if (kind == GFX_CURSOR_SHOW) {
        if (gfx_hide_count > 0) gfx_hide_count--;
    } else {
        return 0;
    }
    return 1;
}

void gfx_scare_mouse() {
    scare_mouse();
}
void gfx_unscare_mouse() {
    unscare_mouse();
}
