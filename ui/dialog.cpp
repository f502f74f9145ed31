// The modal dialog loop.
#include "ui/dialog.hpp"

#include <cctype>
#include <cstring>

#include "gfx/cursor.hpp"
#include "input/poll.hpp"
#include "ui/render.hpp"
#include "ui/resource.hpp"
#include "ui/tree.hpp"

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// State of one run of the loop.
struct DlgRun {
    TreeObject *tree;
    int field;        // active edit field, 0 for none
    char *text;       // its text buffer
    int16_t capacity; // most characters the field takes
    int last;         // index of the record with OBJ_FLAG_LAST
    int hover;        // object last found under the pointer
    bool text_beam;   // the loop switched the pointer to the text form
    const DlgRunExtras *extras;
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

int16_t dlg_cursor_pos = 0;
int16_t dlg_text_selected = 0;

// ---------------------------------------------------------------------------
// Internal helpers: the tree
// ---------------------------------------------------------------------------

static bool dlg_is_edit_field(const TreeObject &o) {
    return o.type == OBJ_TYPE_EDIT_TEXT || o.type == OBJ_TYPE_SCROLL_EDIT_TEXT;
}

static int dlg_last_record(const TreeObject *tree) {
    int i = 0;
    while (!(tree[i].flags & OBJ_FLAG_LAST))
        i++;
    return i;
}

// The first record from 0 to the last one that satisfies the test, or -1.
static int dlg_first_record(const TreeObject *tree, int last, bool (*test)(const TreeObject &)) {
    for (int i = 0; i <= last; i++)
        if (test(tree[i])) return i;
    return -1;
}

static bool dlg_is_default(const TreeObject &o) {
    return o.flags & OBJ_FLAG_DEFAULT;
}

static void dlg_redraw(TreeObject *tree, int index) {
    tree_draw(tree, index, 1, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Internal helpers: editing the text
// ---------------------------------------------------------------------------

static bool dlg_accepts(uint16_t valid, int c, int pos) {
    if (valid == TEXT_VALID_DIGITS) return std::isdigit(c) || (c == '-' && pos == 0);
    if (valid == TEXT_VALID_HEX) return std::isxdigit(c);
    return true;
}

// Enters an accepted character at the cursor by the field's capacity.
static void dlg_enter_char(char *text, int capacity, int c) {
    const int pos = dlg_cursor_pos;
    int len = static_cast<int>(std::strlen(text));
    if (pos >= capacity) {
        if (pos > 0 && pos <= len) text[pos - 1] = static_cast<char>(c);
        return;
    }
    if (pos > len) return;
    // NOTE: a text already at (or, from its caller, past) the capacity loses
    // its tail first, so the text never grows past its buffer.
    if (len >= capacity) {
        len = capacity - 1;
        text[len] = '\0';
    }
    std::memmove(text + pos + 1, text + pos, static_cast<size_t>(len - pos + 1));
    text[pos] = static_cast<char>(c);
    dlg_cursor_pos++;
}

static void dlg_delete_back(char *text) {
    const int pos = dlg_cursor_pos;
    const int len = static_cast<int>(std::strlen(text));
    if (pos <= 0 || pos > len) return;
    std::memmove(text + pos - 1, text + pos, static_cast<size_t>(len - pos + 1));
    dlg_cursor_pos--;
}

// ---------------------------------------------------------------------------
// Internal helpers: the loop
// ---------------------------------------------------------------------------

// Makes field the active one, taking the selection and cursor from the old one.
static void dlg_switch_field(DlgRun &run, int field, bool redraw_new) {
    dlg_text_selected = 0;
    run.tree[run.field].flags &= static_cast<uint8_t>(~OBJ_FLAG_SELECTED);
    dlg_draw_cursor(0);
    dlg_redraw(run.tree, run.field);
    run.field = field;
    run.text = dlg_begin_edit(&run.tree[field], &run.capacity);
    if (redraw_new) dlg_redraw(run.tree, field);
}

// The next edit field after the active one that is not hidden, wrapping from
// the last record to record 1; the active field itself when there is no other.
static int dlg_next_field(const DlgRun &run) {
    int i = run.field;
    for (int step = 0; step <= run.last; step++) {
        i = (run.tree[i].flags & OBJ_FLAG_LAST) ? 1 : i + 1;
        const TreeObject &o = run.tree[i];
        if (dlg_is_edit_field(o) && !(o.flags & OBJ_FLAG_HIDDEN)) return i;
    }
    return run.field;
}

// A key while the whole text is selected: a character the field takes
// replaces it, Backspace and Delete remove it; every key ends the selection.
static void dlg_selected_key(DlgRun &run, int key) {
    dlg_text_selected = 0;
    const TextSpec *spec = run.tree[run.field].spec.text;
    const bool typed = key > EVT_KEY_SPACE || (key >= 1 && !run.extras->refuse_control);
    const bool replaces = typed && key <= 255 && key != EVT_KEY_TAB && key != EVT_KEY_ESCAPE &&
                          key != EVT_KEY_BACKSPACE && dlg_accepts(spec->valid, key, 0);
    if (replaces || key == EVT_KEY_BACKSPACE || key == EVT_KEY_DELETE) {
        run.text[0] = '\0';
        dlg_cursor_pos = 0;
    }
}

static void dlg_edit_key(DlgRun &run, int key) {
    if (dlg_text_selected) {
        dlg_selected_key(run, key);
        if (key == EVT_KEY_BACKSPACE || key == EVT_KEY_DELETE) return;
    }
    const int len = static_cast<int>(std::strlen(run.text));
    if (key == EVT_KEY_BACKSPACE || key == EVT_KEY_DELETE) {
        dlg_delete_back(run.text);
    } else if (key == EVT_KEY_TAB) {
        const int next = dlg_next_field(run);
        if (next != run.field) dlg_switch_field(run, next, false);
    } else if (key == EVT_KEY_LEFT) {
        if (dlg_cursor_pos > 0) dlg_cursor_pos--;
    } else if (key == EVT_KEY_RIGHT) {
        if (dlg_cursor_pos < len) dlg_cursor_pos++;
    } else if (key == EVT_KEY_ESCAPE) {
        run.text[0] = '\0';
        dlg_cursor_pos = 0;
    } else if (key >= 1 && key <= 255) {
        if (run.extras->refuse_control && key < EVT_KEY_SPACE) return;
        const TextSpec *spec = run.tree[run.field].spec.text;
        if (dlg_accepts(spec->valid, key, dlg_cursor_pos))
            dlg_enter_char(run.text, run.capacity, key);
    }
}

// Finds the object under the pointer; outside the dialog everything stays.
static void dlg_hover(DlgRun &run) {
    const int found = tree_find_object(run.tree, 0, 8, evt_mouse_x, evt_mouse_y);
    if (found < 0) return;
    run.hover = found;
    const bool edit = dlg_is_edit_field(run.tree[found]);
    if (edit && !run.text_beam) {
        gfx_mouse_cursor(GFX_CURSOR_TEXT, nullptr);
        run.text_beam = true;
    } else if (!edit && run.text_beam) {
        gfx_mouse_cursor(GFX_CURSOR_ARROW, nullptr);
        run.text_beam = false;
    }
}

// A press of either button acts on the hover object; returns the exit chosen or -1.
static int dlg_click(DlgRun &run) {
    const TreeObject &o = run.tree[run.hover];
    const int chosen = (o.flags & OBJ_FLAG_EXIT) ? run.hover : -1;
    if (dlg_is_edit_field(o) && dlg_text_selected) {
        dlg_text_selected = 0;
        if (run.hover == run.field) dlg_redraw(run.tree, run.field);
    }
    if (dlg_is_edit_field(o) && run.hover != run.field) {
        if (run.field)
            dlg_switch_field(run, run.hover, true);
        else {
            run.field = run.hover;
            run.text = dlg_begin_edit(&run.tree[run.field], &run.capacity);
            dlg_redraw(run.tree, run.field);
        }
    }
    return chosen;
}

// One poll of the loop; returns the object chosen or -1.
static int dlg_step(DlgRun &run, int default_object) {
    int chosen = -1;
    evt_poll_or_rest();
    const DlgRunExtras &extras = *run.extras;
    if (evt_wheel && extras.wheel) extras.wheel(extras.context, evt_wheel);
    if (evt_flags & EVT_FLAG_KEY) {
        const int key = evt_key;
        const int hook_key = evt_jump_key ? evt_jump_key : key;
        const int hooked = extras.key ? extras.key(extras.context, hook_key) : DLG_KEY_PASS;
        if (hooked != DLG_KEY_PASS) {
            if (hooked >= 0) chosen = hooked;
        } else if (key == EVT_KEY_ENTER) {
            chosen = default_object;
        } else if (run.field) {
            dlg_draw_cursor(0);
            dlg_edit_key(run, key);
            dlg_redraw(run.tree, run.field);
        }
    }
    if (evt_flags & EVT_FLAG_MOVED) dlg_hover(run);
    if (evt_flags & (EVT_FLAG_LEFT_DOWN | EVT_FLAG_RIGHT_DOWN)) {
        const int clicked = dlg_click(run);
        if (clicked >= 0) chosen = clicked;
    }
    return chosen;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

char *dlg_begin_edit(TreeObject *object, int16_t *n_out) {
    TextSpec *spec = object->spec.text;
    int n;
    if (object->type == OBJ_TYPE_SCROLL_EDIT_TEXT) {
        n = spec->length - 1;
    } else {
        n = 0;
        for (const char *c = spec->templ; *c; c++)
            n += *c == '_';
        if (spec->length > 0 && n > spec->length - 1) n = spec->length - 1;
    }
    // NOTE: a template in a resource payload can change while its dialog runs
    // (another field's text may lie over it), so the room is checked here too.
    const long room = res_text_room(spec->text);
    if (room >= 0 && n > room - 1) n = static_cast<int>(room - 1);
    if (n > DLG_TEXT_MAX - 1) n = DLG_TEXT_MAX - 1;
    if (n < 0) n = 0;
    object->flags |= OBJ_FLAG_SELECTED;
    *n_out = static_cast<int16_t>(n);
    dlg_cursor_pos = static_cast<int16_t>(std::strlen(spec->text));
    return spec->text;
}

int dlg_run(TreeObject *tree, int field) {
    return dlg_run_with(tree, field, DlgRunExtras{});
}

int dlg_run_with(TreeObject *tree, int field, const DlgRunExtras &extras) {
    const int16_t form = gfx_cursor_kind;
    DlgRun run = {tree, 0, nullptr, 0, dlg_last_record(tree), 0, false, &extras};
    if (field == 0) field = dlg_first_record(tree, run.last, dlg_is_edit_field);
    if (field > 0 && dlg_is_edit_field(tree[field])) {
        run.field = field;
        run.text = dlg_begin_edit(&tree[field], &run.capacity);
        dlg_text_selected = extras.select_text && run.text[0] != '\0';
        dlg_redraw(tree, field);
    }
    const int default_object = dlg_first_record(tree, run.last, dlg_is_default);
    dlg_hover(run);
    int chosen = -1;
    while (chosen < 0)
        chosen = dlg_step(run, default_object);
    dlg_text_selected = 0;
    if (run.field) tree[run.field].flags &= static_cast<uint8_t>(~OBJ_FLAG_SELECTED);
    tree[chosen].flags |= OBJ_FLAG_SELECTED;
    gfx_mouse_cursor(form, nullptr);
    return chosen;
}
