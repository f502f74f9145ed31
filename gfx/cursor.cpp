// The mouse pointer and its cursor forms.
#include "gfx/cursor.hpp"

#include <allegro.h>

#include "data/cursors.hpp"
#include "gfx/colour.hpp"
#include "gfx/cursor_internal.hpp"
#include "gfx/refresh.hpp"
#include "gfx/workstation.hpp"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

int16_t gfx_pointer_shown = 0;
int16_t gfx_hide_count = 0;
int16_t gfx_cursor_kind = 0;
int16_t gfx_cursor_hot_x = 0, gfx_cursor_hot_y = 0;

static BITMAP *cursor_sprite = nullptr;   // 16 by 16 memory bitmap of the form
static BITMAP *cursor_enlarged = nullptr; // the form k times as large, for a window of factor k
static struct {
    BITMAP *sprite; // handed to set_mouse_sprite last
    int focus_x, focus_y;
} cursor_shown = {nullptr, 0, 0};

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

static void cursor_drop_enlarged() {
    if (cursor_enlarged) destroy_bitmap(cursor_enlarged);
    cursor_enlarged = nullptr;
}

// The sprite that the window shows: the form itself at factor 1, else the
// form enlarged k times (made anew when the factor changed), or null when
// that bitmap cannot be made.
static BITMAP *cursor_window_sprite(int k) {
    if (k <= 1) return cursor_sprite;
    const int size = GFX_CURSOR_SIZE * k;
    if (cursor_enlarged && cursor_enlarged->w != size) cursor_drop_enlarged();
    if (!cursor_enlarged) cursor_enlarged = create_bitmap_ex(8, size, size);
    if (!cursor_enlarged) return nullptr;
    const CornerRect form = {0, 0, GFX_CURSOR_SIZE - 1, GFX_CURSOR_SIZE - 1};
    gfx_enlarge(cursor_sprite, form, cursor_enlarged, k);
    return cursor_enlarged;
}

// At factor 1 scare_mouse and unscare_mouse guard the window that drawing
// lands on; above 1 drawing lands on a memory bitmap and the refresh keeps
// the pointer out of what it copies.
static bool cursor_drawing_on_window() {
    return gfx_surface(0) == gfx_window();
}

// ---------------------------------------------------------------------------
// Public functions: the sprite
// ---------------------------------------------------------------------------

void gfx_cursor_init(BITMAP *sprite) {
    if (!sprite && cursor_sprite) {
        gfx_hide_mouse();
        set_mouse_sprite(nullptr);
        cursor_shown = {nullptr, 0, 0};
        cursor_drop_enlarged();
    }
    cursor_sprite = sprite;
}

void gfx_set_cursor_form(const CursorForm *form) {
    if (!form) return;
    gfx_hide_mouse();
    gfx_refresh();
    gfx_cursor_hot_x = form->hot_x;
    gfx_cursor_hot_y = form->hot_y;
    const int colour_a = form->colour_a != 0 ? form->colour_a : cursor_outline_colour();
    const int colour_b = form->colour_b;
    if (!cursor_sprite_usable()) return;
    clear_to_color(cursor_sprite, 0);
    cursor_draw_plane(form->plane_a, colour_a);
    cursor_draw_plane(form->plane_b, colour_b);
    const int k = gfx_scale();
    BITMAP *shown = cursor_window_sprite(k);
    if (!shown) return;
    cursor_shown = {shown, gfx_cursor_hot_x * k + k / 2, gfx_cursor_hot_y * k + k / 2};
    set_mouse_sprite(shown);
    set_mouse_sprite_focus(cursor_shown.focus_x, cursor_shown.focus_y);
}

void gfx_cursor_rescale() {
    if (!cursor_sprite_usable() || !cursor_shown.sprite) return;
    const int shown = gfx_pointer_shown;
    gfx_hide_mouse();
    const int k = gfx_scale();
    BITMAP *sprite = cursor_window_sprite(k);
    if (!sprite) return;
    cursor_shown = {sprite, gfx_cursor_hot_x * k + k / 2, gfx_cursor_hot_y * k + k / 2};
    set_mouse_sprite(sprite);
    set_mouse_sprite_focus(cursor_shown.focus_x, cursor_shown.focus_y);
    if (shown) gfx_show_mouse();
}

BITMAP *gfx_pointer_image(int *focus_x, int *focus_y) {
    *focus_x = cursor_shown.focus_x;
    *focus_y = cursor_shown.focus_y;
    return cursor_shown.sprite;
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
    show_mouse(gfx_window());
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
    if (cursor_drawing_on_window()) scare_mouse();
}
void gfx_unscare_mouse() {
    if (cursor_drawing_on_window()) unscare_mouse();
}
