// The object renderer: boxes, texts, edit fields, frames and the text cursor.
#include "ui/render.hpp"

#include <cstring>

#include "gfx/cursor.hpp"
#include "gfx/draw.hpp"
#include "gfx/font.hpp"
#include "gfx/workstation.hpp"
#include "ui/dialog.hpp"
#include "ui/tree.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr char TREE_PLACE = '_';

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

int16_t dlg_cursor_line[4] = {0, 0, 0, 0};

// ---------------------------------------------------------------------------
// Internal helpers: attributes and boxes
// ---------------------------------------------------------------------------

static bool tree_is_edit_field(uint8_t type) {
    return type == OBJ_TYPE_EDIT_TEXT || type == OBJ_TYPE_SCROLL_EDIT_TEXT;
}

// Text colour, fill colour, effects and font of an object; a selected object
// other than an edit field swaps white and black (red and green).
static void tree_set_attributes(const TreeObject &o) {
    int text = o.colours & 0x0F, fill = o.fill;
    if ((o.flags & OBJ_FLAG_SELECTED) && !tree_is_edit_field(o.type)) {
        text ^= 1;
        fill ^= 1;
    }
    gfx_set_text_colour(gfx_handle, text);
    gfx_set_fill_colour(gfx_handle, fill);
    gfx_set_text_effects(gfx_handle, (o.flags & OBJ_FLAG_DISABLED) ? GFX_TEXT_LIGHT : 0);
    gfx_select_font(gfx_handle, o.font);
}

// The box an object paints in: one pixel larger on every side when it is
// framed outside.
static CornerRect tree_box(const TreeObject &o, int x, int y) {
    if ((o.flags & OBJ_FLAG_FRAMED) && o.frame != OBJ_FRAME_INSIDE)
        return {static_cast<int16_t>(x - 1), static_cast<int16_t>(y - 1),
                static_cast<int16_t>(x + o.w), static_cast<int16_t>(y + o.h)};
    return {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + o.w - 1),
            static_cast<int16_t>(y + o.h - 1)};
}

static void tree_draw_ring(int x1, int y1, int x2, int y2) {
    const short points[10] = {static_cast<short>(x1), static_cast<short>(y1),
                              static_cast<short>(x2), static_cast<short>(y1),
                              static_cast<short>(x2), static_cast<short>(y2),
                              static_cast<short>(x1), static_cast<short>(y2),
                              static_cast<short>(x1), static_cast<short>(y1)};
    gfx_polyline(gfx_handle, 5, points);
}

// The frame in the frame colour: the ring outside the box unless the frame is
// inside, the box's edge pixels when it is; a default object gets both.
static void tree_draw_frame(const TreeObject &o, int x, int y) {
    gfx_set_line_colour(gfx_handle, o.colours >> 4);
    const bool both = o.flags & OBJ_FLAG_DEFAULT;
    if (o.frame != OBJ_FRAME_INSIDE || both) tree_draw_ring(x - 1, y - 1, x + o.w, y + o.h);
    if (o.frame == OBJ_FRAME_INSIDE || both) tree_draw_ring(x, y, x + o.w - 1, y + o.h - 1);
}

// ---------------------------------------------------------------------------
// Internal helpers: contents
// ---------------------------------------------------------------------------

static int tree_cell_width() {
    short char_w = 0, char_h = 0, cell_w = 0, cell_h = 0;
    gfx_text_metrics(&char_w, &char_h, &cell_w, &cell_h);
    return cell_w;
}

static int tree_cell_height() {
    short char_w = 0, char_h = 0, cell_w = 0, cell_h = 0;
    gfx_text_metrics(&char_w, &char_h, &cell_w, &cell_h);
    return cell_h;
}

static int tree_count_places(const char *templ) {
    int n = 0;
    for (; *templ; templ++)
        if (*templ == TREE_PLACE) n++;
    return n;
}

// The characters held inline, always centred.
static void tree_draw_chars(const TreeObject &o, int x, int y) {
    const uint32_t v = o.spec.value;
    const char text[5] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                          static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 24 & 0xFF), 0};
    gfx_draw_label(x, y, o.w, o.h, o.flags | GFX_LABEL_CENTRE, text);
}

static void tree_draw_formatted(const TreeObject &o, int x, int y) {
    const TextSpec *t = o.spec.text;
    if (!t || !t->templ) return;
    char display[TREE_DISPLAY_MAX];
    tree_display_string(t->templ, t->text ? t->text : "", display);
    gfx_draw_label(x, y, o.w, o.h, o.flags, display);
}

// The first character of the text that a field shows. A scrolling field whose
// text fills its places shows the end of it with one place free; the active
// one starts at the cursor instead when the cursor lies before that.
static int tree_first_shown(const TreeObject &o, const char *text, int places) {
    if (o.type != OBJ_TYPE_SCROLL_EDIT_TEXT) return 0;
    const int length = static_cast<int>(std::strlen(text));
    int first = length >= places ? length - places + 1 : 0;
    if (first > length) first = length;
    if ((o.flags & OBJ_FLAG_SELECTED) && dlg_cursor_pos < first)
        first = dlg_cursor_pos > 0 ? dlg_cursor_pos : 0;
    return first;
}

// The selected text of the active field: each of its characters in the fill
// colour on a cell of the text colour.
static void tree_draw_selection(const TreeObject &o, const char *templ, const char *text, int ox,
                                int oy) {
    const int cw = tree_cell_width(), ch = tree_cell_height();
    const int text_colour = gfx_text_colour, fill_colour = gfx_fill_colour;
    const int places = tree_count_places(templ);
    for (int k = 0; text[k] && k < places; k++) {
        const int cx = ox + cw * tree_place_column(templ, k);
        const CornerRect cell = {static_cast<int16_t>(cx), static_cast<int16_t>(oy),
                                 static_cast<int16_t>(cx + cw - 1),
                                 static_cast<int16_t>(oy + ch - 1)};
        gfx_set_fill_colour(gfx_handle, text_colour);
        gfx_fill_rect(gfx_handle, &cell);
        gfx_set_text_colour(gfx_handle, fill_colour);
        const char one[2] = {text[k], '\0'};
        gfx_draw_label(cx, oy, cw, o.h, o.flags & ~GFX_LABEL_CENTRE, one);
        gfx_set_text_colour(gfx_handle, text_colour);
    }
    gfx_set_fill_colour(gfx_handle, fill_colour);
}

// The edit field: label and text in the field's own colours, one pixel lower
// than a centred label when framed, then the cursor when it is the active one.
// NOTE: the cursor column is counted from the first character shown, so the
// cursor of a scrolling field stays inside the field.
static void tree_draw_edit(const TreeObject &o, int x, int y) {
    const TextSpec *t = o.spec.text;
    if (!t || !t->templ) return;
    const char *text = t->text ? t->text : "";
    const int first = tree_first_shown(o, text, tree_count_places(t->templ));
    const int cw = tree_cell_width();
    int ox = x, oy = y;
    if (o.flags & OBJ_FLAG_FRAMED) {
        ox = x + ((o.w - cw * static_cast<int>(std::strlen(t->templ))) >> 1);
        oy = y + 1 + ((o.h - tree_cell_height()) >> 1);
    }
    char display[TREE_DISPLAY_MAX];
    tree_display_string(t->templ, text + first, display);
    gfx_draw_label(ox, oy, o.w, o.h, o.flags & ~GFX_LABEL_CENTRE, display);
    if (!(o.flags & OBJ_FLAG_SELECTED)) return;
    if (dlg_text_selected) tree_draw_selection(o, t->templ, text + first, ox, oy);
    const int place = dlg_cursor_pos - first > 0 ? dlg_cursor_pos - first : 0;
    const int cx = ox + cw * tree_place_column(t->templ, place);
    dlg_cursor_line[0] = dlg_cursor_line[2] = static_cast<int16_t>(cx);
    dlg_cursor_line[1] = static_cast<int16_t>(oy);
    dlg_cursor_line[3] = static_cast<int16_t>(oy + o.h - 1);
    dlg_draw_cursor(1);
}

static void tree_draw_contents(const TreeObject &o, int x, int y) {
    switch (o.type) {
        case OBJ_TYPE_CHAR_BOX:
            tree_draw_chars(o, x, y);
            break;
        case OBJ_TYPE_STRING:
        case OBJ_TYPE_TITLE:
            if (o.spec.string) gfx_draw_label(x, y, o.w, o.h, o.flags, o.spec.string);
            break;
        case OBJ_TYPE_FORMATTED_TEXT:
            tree_draw_formatted(o, x, y);
            break;
        case OBJ_TYPE_EDIT_TEXT:
        case OBJ_TYPE_SCROLL_EDIT_TEXT:
            tree_draw_edit(o, x, y);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// Public functions: display strings
// ---------------------------------------------------------------------------

int tree_display_string(const char *templ, const char *text, char *out) {
    int n = 0;
    for (; *templ && n < TREE_DISPLAY_MAX - 1; templ++) {
        char c = *templ;
        if (c == TREE_PLACE && *text) c = *text++;
        out[n++] = c;
    }
    out[n] = 0;
    return n;
}

int tree_place_column(const char *templ, int place) {
    int column = 0, seen = 0, after_last = -1;
    for (; templ[column] && column < TREE_DISPLAY_MAX - 1; column++) {
        if (templ[column] != TREE_PLACE) continue;
        if (seen++ == place) return column;
        after_last = column + 1;
    }
    return after_last >= 0 ? after_last : column;
}

// ---------------------------------------------------------------------------
// Public functions: drawing
// ---------------------------------------------------------------------------

void tree_draw_object(ObjectTree tree, int index, int depth, int x, int y) {
    if (depth <= 0 || !tree || index < 0) return;
    const TreeObject &o = tree[index];
    if (o.flags & OBJ_FLAG_HIDDEN) return;
    tree_set_attributes(o);
    const CornerRect box = tree_box(o, x, y);
    gfx_set_clip(gfx_handle, 1, &box);
    if (o.type != OBJ_TYPE_CLEAR_BOX) gfx_fill_rect(gfx_handle, &box);
    tree_draw_contents(o, x, y);
    for (int c = o.head; c != index && c >= 0; c = tree[c].next)
        tree_draw_object(tree, c, depth - 1, x + tree[c].x, y + tree[c].y);
    if (o.flags & OBJ_FLAG_FRAMED) tree_draw_frame(o, x, y);
}

int tree_draw(ObjectTree tree, int start, int depth, int x, int y, int w, int h) {
    if (!tree) return 1;
    const int line = gfx_line_colour, text = gfx_text_colour, fill = gfx_fill_colour;
    const int font = gfx_font_index, effects = gfx_text_effects;
    gfx_scare_mouse();
    if (x) tree[0].x = static_cast<int16_t>(x);
    if (y) tree[0].y = static_cast<int16_t>(y);
    if (w) tree[0].w = static_cast<int16_t>(w);
    if (h) tree[0].h = static_cast<int16_t>(h);
    int16_t ax = 0, ay = 0;
    if (tree_object_offset(tree, start, &ax, &ay)) tree_draw_object(tree, start, depth, ax, ay);
    gfx_unscare_mouse();
    gfx_set_line_colour(gfx_handle, line);
    gfx_set_text_colour(gfx_handle, text);
    gfx_set_fill_colour(gfx_handle, fill);
    gfx_select_font(gfx_handle, font);
    gfx_set_text_effects(gfx_handle, effects);
    gfx_set_clip(gfx_handle, 0, nullptr);
    return 1;
}

void dlg_draw_cursor(int on) {
    const int line = gfx_line_colour;
    if (!on) gfx_set_line_colour(gfx_handle, gfx_fill_colour);
    gfx_polyline(gfx_handle, 2, dlg_cursor_line);
    gfx_set_line_colour(gfx_handle, line);
}
