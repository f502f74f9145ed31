// The file selector dialog.
#include "filesel/selector.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "filesel/listing.hpp"
#include "filesel/marks.hpp"
#include "input/poll.hpp"
#include "ui/dialog.hpp"
#include "ui/place.hpp"
#include "ui/render.hpp"
#include "ui/resource.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int FILESEL_DIALOG_WIDTH = 320;
constexpr int FILESEL_TITLE_CELL = 8;     // pixels per title character
constexpr int FILESEL_DRAW_ALL = 8;       // depth that draws the whole dialog
constexpr int FILESEL_FIRST_CONTROL = 32; // characters below it never stand in a name
constexpr int FILESEL_KEY_MARK_ALL = 1;   // Ctrl+A

// The two buttons of filesel_choose_many's tree, in the bottom row between
// the scroll buttons and Select, and Cancel and the scroll buttons.
constexpr int FILESEL_MANY_OBJECTS = FILESEL_OBJ_DONE + 1;
constexpr int16_t FILESEL_BUTTON_ROW = 184, FILESEL_BUTTON_H = 12;
constexpr int16_t FILESEL_MARK_ALL_X = 28, FILESEL_MARK_ALL_W = 40;
constexpr int16_t FILESEL_DONE_X = 254, FILESEL_DONE_W = 38;
constexpr uint8_t FILESEL_BUTTON_COLOURS = 0x11; // black text and frame, as Select's
static_assert(FILESEL_OBJ_FORWARD == FILESEL_OBJ_MARK_ALL - 1, "the two buttons follow the tree");

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The working directory at entry, restored at the end: an open descriptor
// where the directory can be opened, else its path (any length getcwd gives).
struct SavedDirectory {
    int fd;              // -1 if not open
    char path[PATH_MAX]; // empty if not known
};

// What one call keeps besides the caller's buffers.
struct SelectorCall {
    int16_t *result;
    char path_before[FILESEL_PATH_SIZE]; // the fields before the current run of the dialog
    char name_before[FILESEL_NAME_SIZE];
    char listed_path[FILESEL_PATH_SIZE]; // the folder the listing shows: the path as last read
    int last_file_slot;                  // slot of the last file click that did not choose, or -1
    int name_is_users; // 1 once the user's editing changed the name or a listed file was
                       // clicked; 0 for the caller's starting name and a button's pattern
    int highlight;     // shown position the keys have highlighted, or -1
    FileselMany *many; // filesel_choose_many's record, or null for one file
    char marks_name[FILESEL_NAME_SIZE];      // the name field as the last marking left it
    char listed_filter[FILESEL_FILTER_SIZE]; // the filter the listing shows
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

TreeObject *filesel_tree = nullptr;
char *filesel_path = nullptr;
char *filesel_name = nullptr;
char filesel_filter[FILESEL_FILTER_SIZE] = "";
Rect filesel_box = {0, 0, 0, 0};

static SelectorCall call;

// The marked files of filesel_choose_many's listing, and its tree: the
// selector's with the two buttons after it.
static FileselMarks selector_marks;
static TreeObject selector_many_tree[FILESEL_MANY_OBJECTS];
static char selector_mark_all_text[] = "All";
static char selector_done_text[] = "Done";

// ---------------------------------------------------------------------------
// Internal helpers: buffers and the working directory
// ---------------------------------------------------------------------------

// Copies `text` into `out` of `size` bytes if it fits whole; 0 (out unchanged) if not.
static int selector_copy_whole(char *out, size_t size, const char *text) {
    const size_t n = strlen(text);
    if (n >= size) return 0;
    memcpy(out, text, n + 1);
    return 1;
}

// The working directory followed by '/'. A working directory too long for a
// path gives its longest ancestor that fits. Returns 0 if it cannot be read.
static int selector_working_directory_with_slash(char *out) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    size_t n = strlen(cwd);
    if (n + 1 > FILESEL_PATH_MAX) {
        n = FILESEL_PATH_MAX;
        while (cwd[n - 1] != '/')
            n--; // cwd[0] is '/'
    }
    memcpy(out, cwd, n);
    if (out[n - 1] != '/') out[n++] = '/';
    out[n] = '\0';
    return 1;
}

static void selector_save_working_directory(SavedDirectory *saved) {
    saved->fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    saved->path[0] = '\0';
    if (saved->fd < 0 && !getcwd(saved->path, sizeof saved->path)) saved->path[0] = '\0';
}

// NOTE: a directory removed while the dialog ran cannot be gone back to; the
// working directory then stays where the listing left it.
static void selector_restore_working_directory(SavedDirectory *saved) {
    int ignored = 0;
    if (saved->fd >= 0) {
        ignored = fchdir(saved->fd);
        close(saved->fd);
    } else if (saved->path[0] != '\0') {
        ignored = chdir(saved->path);
    }
    (void)ignored;
}

// The text after the filter's last '.', or null.
static const char *selector_filter_extension() {
    const char *dot = strrchr(filesel_filter, '.');
    return dot ? dot + 1 : nullptr;
}

// ---------------------------------------------------------------------------
// Internal helpers: setting up
// ---------------------------------------------------------------------------

// Centres the title over the dialog; a title wider than the dialog starts at its left edge.
static void selector_set_title(const char *title) {
    TreeObject *object = &filesel_tree[FILESEL_OBJ_TITLE];
    size_t width = strlen(title) * FILESEL_TITLE_CELL;
    if (width > FILESEL_DIALOG_WIDTH) width = FILESEL_DIALOG_WIDTH;
    object->spec.string = const_cast<char *>(title);
    object->w = static_cast<int16_t>(width);
    object->x = static_cast<int16_t>(FILESEL_DIALOG_WIDTH / 2 - static_cast<int>(width) / 2);
}

// Points the two fields at the caller's buffers, cutting over-long texts.
static void selector_attach_buffers(char *path, char *name) {
    path[strnlen(path, FILESEL_PATH_SIZE - 1)] = '\0';
    name[strnlen(name, FILESEL_NAME_SIZE - 1)] = '\0';
    filesel_path = path;
    filesel_name = name;
    TextSpec *path_text = filesel_tree[FILESEL_OBJ_PATH].spec.text;
    TextSpec *name_text = filesel_tree[FILESEL_OBJ_NAME].spec.text;
    path_text->text = path;
    path_text->length = FILESEL_PATH_SIZE;
    name_text->text = name;
    name_text->length = FILESEL_NAME_SIZE;
}

// An empty path, or a relative one that cannot be made absolute, starts at the
// working directory (or "/" when that cannot be read).
static void selector_start_path() {
    if (filesel_path[0] != '\0' && filesel_absolute_path()) return;
    if (!selector_working_directory_with_slash(filesel_path)) strcpy(filesel_path, "/");
}

// With no name given, the filter comes from the path: "*.*" for a directory,
// else the last part of the path is a file pattern whose extension filters,
// and the path keeps only its directory.
static void selector_filter_from_path() {
    char *path = filesel_path;
    size_t n = strlen(path);
    struct stat st;
    if (path[n - 1] != '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && n < FILESEL_PATH_MAX) {
        path[n++] = '/';
        path[n] = '\0';
    }
    strcpy(filesel_filter, "*.*");
    if (path[n - 1] == '/') return;
    char *last = strrchr(path, '/') + 1; // the path is absolute: there is a '/'
    const char *dot = strrchr(last, '.');
    if (dot) snprintf(filesel_filter, sizeof filesel_filter, "*%s", dot);
    *last = '\0';
}

// ---------------------------------------------------------------------------
// Internal helpers: actions
// ---------------------------------------------------------------------------

static void selector_redraw_object(int index, int depth) {
    tree_draw(filesel_tree, index, depth, filesel_box.x, filesel_box.y, filesel_box.w,
              filesel_box.h);
}

static void selector_redraw_name_field() {
    dlg_draw_cursor(0);
    selector_redraw_object(FILESEL_OBJ_NAME, 1);
}

static void selector_redraw_path_field() {
    dlg_draw_cursor(0);
    selector_redraw_object(FILESEL_OBJ_PATH, 1);
}

static void selector_reset_marks();

// Reads the folder in the path field and remembers it as the listing's folder
// (the read may have cut the path back or added its final '/'); no file is
// marked in the new listing.
static void selector_read_listing(int redraw) {
    filesel_read_directory(redraw);
    strcpy(call.listed_path, filesel_path);
    selector_reset_marks();
}

// Puts the listing's folder back into the path field if the user's editing
// changed it, so that a listed file is taken from the folder it was listed in.
// Returns 1 if it did; the caller redraws the field.
static int selector_put_listed_path_back() {
    if (strcmp(filesel_path, call.listed_path) == 0) return 0;
    strcpy(filesel_path, call.listed_path);
    return 1;
}

// ---------------------------------------------------------------------------
// Internal helpers: the marks of a choice of many
// ---------------------------------------------------------------------------

static int selector_position_marked(int position) {
    return filesel_is_marked(selector_marks, position);
}

// The shown list changed (a new read or filter): no file is marked. Every
// file that can be chosen can be marked.
static void selector_reset_marks() {
    std::vector<uint8_t> markable;
    if (call.many) {
        markable.assign(static_cast<size_t>(filesel_shown_count), 0);
        for (int p = filesel_dir_count; p < filesel_shown_count; p++) {
            const int index = filesel_shown_entry(p);
            markable[static_cast<size_t>(p)] =
                index < filesel_entry_count && filesel_entry_usable(filesel_entry(index)) ? 1 : 0;
        }
    }
    filesel_marks_reset(&selector_marks, std::move(markable));
    strcpy(call.marks_name, filesel_name);
    strcpy(call.listed_filter, filesel_filter);
}

// The marks changed: the slots show them, and the name field's text is the
// one that Select takes them with.
static void selector_show_marks() {
    strcpy(call.marks_name, filesel_name);
    filesel_fill_slots(1);
}

// Hands the marked files to the caller: the first limit in names, the rest in
// left_out, from the folder they were listed in. Returns 1 when any was marked.
static int selector_take_marks() {
    const FileselMarksTaken split = filesel_marks_taken(selector_marks, call.many->limit);
    if (split.taken.empty()) return 0;
    if (selector_put_listed_path_back()) selector_redraw_path_field();
    call.many->names.clear();
    call.many->left_out.clear();
    for (const int32_t p : split.taken)
        call.many->names.emplace_back(filesel_entry(filesel_shown_entry(p))->name);
    for (const int32_t p : split.left_out)
        call.many->left_out.emplace_back(filesel_entry(filesel_shown_entry(p))->name);
    return 1;
}

// Makes position the highlighted one (-1: none) and marks its slot selected,
// if it is shown; the other slots lose the mark. Draws nothing.
static void selector_mark_highlight(int position) {
    call.highlight = position;
    for (int o = FILESEL_OBJ_SLOT_FIRST; o <= FILESEL_OBJ_SLOT_LAST; o++) {
        const bool on = position >= 0 && filesel_scroll + (o - FILESEL_OBJ_SLOT_FIRST) == position;
        if (on)
            filesel_tree[o].flags |= OBJ_FLAG_SELECTED;
        else
            filesel_tree[o].flags &= static_cast<uint8_t>(~OBJ_FLAG_SELECTED);
    }
}

// Refills the slots after the listing changed; a slot clicked before no longer
// shows what was clicked, so the next click on it is a first click again.
static void selector_refill_slots() {
    selector_mark_highlight(-1);
    filesel_fill_slots(1);
    call.last_file_slot = -1;
}

// Whether fnmatch reads the name as a pattern: it holds '*' or '?', or a '['
// that a later ']' closes ("B[.pcx" is a plain name).
static int selector_is_pattern(const char *name) {
    if (strpbrk(name, "*?")) return 1;
    const char *open = strchr(name, '[');
    if (!open) return 0;
    const char *p = open + 1;
    if (*p == '!' || *p == '^') p++;
    if (*p == ']') p++; // a ']' first in the brackets stands for itself
    return strchr(p, ']') != nullptr;
}

static int selector_has_control(const char *name) {
    for (const char *c = name; *c; c++)
        if (static_cast<unsigned char>(*c) < FILESEL_FIRST_CONTROL) return 1;
    return 0;
}

// Whether the name can be handed back: not empty, short enough to be joined
// to the path, and, unless the user typed it or clicked it in the listing, not
// a pattern (the caller's starting filter, a button's) of which no file exists.
static int selector_name_can_be_chosen() {
    const char *name = filesel_name;
    if (name[0] == '\0' || selector_has_control(name)) return 0;
    if (strlen(filesel_path) + strlen(name) > FILESEL_PATH_MAX) return 0;
    if (call.name_is_users || !selector_is_pattern(name)) return 1;
    struct stat st;
    return lstat(name, &st) == 0;
}

static void selector_keep_scroll_in_list() {
    if (filesel_scroll >= filesel_shown_count) filesel_scroll = 0;
}

static void selector_enter_directory(const DirEntry *entry) {
    const size_t n = strlen(filesel_path), length = strlen(entry->name);
    if (n + length + 1 > FILESEL_PATH_MAX) return;
    memcpy(filesel_path + n, entry->name, length);
    memcpy(filesel_path + n + length, "/", 2);
    selector_read_listing(1);
    selector_refill_slots();
}

// A click on slot o; returns 1 when it chose a file. A file is always the one
// listed: the path field gets the listing's folder back before the name is taken.
static int selector_click_slot(int o, int16_t buttons) {
    const int p = filesel_scroll + (o - FILESEL_OBJ_SLOT_FIRST);
    if (p >= filesel_shown_count) return 0;
    const DirEntry *entry = filesel_entry(filesel_shown_entry(p));
    if (p < filesel_dir_count) {
        selector_enter_directory(entry);
        return 0;
    }
    const int path_put_back = selector_put_listed_path_back();
    if (!filesel_entry_usable(entry)) {
        if (path_put_back) selector_redraw_path_field();
        return 0;
    }
    strcpy(filesel_name, entry->name);
    strcpy(filesel_filter, entry->name);
    call.name_is_users = 1;
    filesel_update_extensions();
    if ((o == call.last_file_slot || buttons == EVT_BUTTON_RIGHT) && selector_name_can_be_chosen())
        return 1;
    selector_redraw_name_field(); // NOTE: erases the text cursor, which may stand in the path field
    if (path_put_back) selector_redraw_object(FILESEL_OBJ_PATH, 1);
    call.last_file_slot = o;
    return 0;
}

static void selector_scroll_by(int step) {
    if (step < 0 && filesel_scroll == 0) return;
    if (step > 0 && filesel_shown_count - FILESEL_SLOT_COUNT <= filesel_scroll) return;
    filesel_scroll += step;
    selector_refill_slots();
}

// ---------------------------------------------------------------------------
// Internal helpers: moving by keys and the wheel
// ---------------------------------------------------------------------------

// The scroll position (a multiple of a column) that shows position with the
// least change from the current one.
static int selector_scroll_to_show(int position) {
    if (position < filesel_scroll) return position / FILESEL_SCROLL_STEP * FILESEL_SCROLL_STEP;
    if (position >= filesel_scroll + FILESEL_SLOT_COUNT)
        return (position / FILESEL_SCROLL_STEP + 1) * FILESEL_SCROLL_STEP - FILESEL_SLOT_COUNT;
    return filesel_scroll;
}

// The highlight's new position for a key, or -1 for a key that does not move it.
static int selector_highlight_target(int key) {
    const int last = filesel_shown_count - 1;
    const int from = call.highlight >= 0 ? call.highlight : filesel_scroll;
    const bool shown = call.highlight >= 0;
    int to;
    switch (key) {
        case EVT_KEY_UP:
            to = shown ? from - 1 : from;
            break;
        case EVT_KEY_DOWN:
            to = shown ? from + 1 : from;
            break;
        case EVT_KEY_PAGE_UP:
            to = from - FILESEL_SCROLL_STEP;
            break;
        case EVT_KEY_PAGE_DOWN:
            to = from + FILESEL_SCROLL_STEP;
            break;
        case EVT_KEY_HOME:
            to = 0;
            break;
        case EVT_KEY_END:
            to = last;
            break;
        default:
            return -1;
    }
    return to < 0 ? 0 : to > last ? last : to;
}

// Moves the highlight to position, scrolling as needed, and redraws the slots.
static void selector_move_highlight(int position) {
    filesel_scroll = selector_scroll_to_show(position);
    selector_mark_highlight(position);
    filesel_fill_slots(1);
    call.last_file_slot = -1;
}

// Enter on the highlighted entry: its slot, as if clicked twice (a folder is
// entered, a file chosen); DLG_KEY_PASS without a highlight.
static int selector_enter_highlight() {
    if (call.highlight < 0 || call.highlight >= filesel_shown_count) return DLG_KEY_PASS;
    const int o = FILESEL_OBJ_SLOT_FIRST + (call.highlight - filesel_scroll);
    if (o < FILESEL_OBJ_SLOT_FIRST || o > FILESEL_OBJ_SLOT_LAST) return DLG_KEY_PASS;
    call.last_file_slot = o;
    return o;
}

static void selector_mark_all();

// In filesel_choose_many: Ctrl+A marks every file; Escape in the empty name
// field is Done. DLG_KEY_PASS for every other key.
static int selector_on_key_of_many(int key) {
    if (key == FILESEL_KEY_MARK_ALL) {
        selector_mark_all();
        return DLG_KEY_TAKEN;
    }
    const bool in_name = filesel_tree[FILESEL_OBJ_NAME].flags & OBJ_FLAG_SELECTED;
    if (key == EVT_KEY_ESCAPE && in_name && filesel_name[0] == '\0') return FILESEL_OBJ_DONE;
    return DLG_KEY_PASS;
}

static int selector_on_key(void *, int key) {
    if (call.many) {
        const int taken = selector_on_key_of_many(key);
        if (taken != DLG_KEY_PASS) return taken;
    }
    if (key == EVT_KEY_ENTER) return selector_enter_highlight();
    if (filesel_shown_count == 0) return DLG_KEY_PASS;
    const int to = selector_highlight_target(key);
    if (to < 0) return DLG_KEY_PASS;
    selector_move_highlight(to);
    return DLG_KEY_TAKEN;
}

// One column per notch: away from the user towards the listing's start.
static void selector_on_wheel(void *, int steps) {
    for (; steps > 0; steps--)
        selector_scroll_by(-FILESEL_SCROLL_STEP);
    for (; steps < 0; steps++)
        selector_scroll_by(FILESEL_SCROLL_STEP);
}

// Whether the name field holds the name of a folder in the listed folder
// (the working directory is the one listed).
static int selector_name_is_directory() {
    struct stat st;
    if (selector_is_pattern(filesel_name) || selector_has_control(filesel_name)) return 0;
    return stat(filesel_name, &st) == 0 && S_ISDIR(st.st_mode);
}

// Enters the folder the name field names: ".." goes to the parent; the name
// field then shows the filter. Returns 0 when the path would not fit.
static int selector_enter_named_directory() {
    char name[FILESEL_NAME_SIZE];
    strcpy(name, filesel_name);
    strcpy(filesel_path, call.listed_path);
    if (strcmp(name, "..") == 0) {
        filesel_cut_last_directory(filesel_path);
    } else if (strcmp(name, ".") != 0) {
        const size_t n = strlen(filesel_path), length = strlen(name);
        const int slash = name[length - 1] == '/' ? 0 : 1;
        if (n + length + slash > FILESEL_PATH_MAX) return 0;
        memcpy(filesel_path + n, name, length);
        memcpy(filesel_path + n + length, "/", static_cast<size_t>(slash) + 1);
    }
    if (selector_copy_whole(filesel_name, FILESEL_NAME_SIZE, filesel_filter))
        call.name_is_users = 0;
    selector_redraw_name_field();
    selector_read_listing(1);
    selector_refill_slots();
    return 1;
}

// Select: chooses when nothing was typed, else goes to the typed path or
// filters by the typed name. Returns 1 when it chose. A path typed in an
// earlier run of the dialog and not gone to yet still counts as typed.
static int selector_click_select() {
    if (call.many && strcmp(filesel_name, call.marks_name) == 0 &&
        strcmp(filesel_path, call.listed_path) == 0 && selector_take_marks())
        return 1;
    const int path_changed =
        strcmp(filesel_path, call.path_before) != 0 || strcmp(filesel_path, call.listed_path) != 0;
    const int name_changed = strcmp(filesel_name, call.name_before) != 0;
    if (!path_changed && (name_changed || call.name_is_users) && selector_name_is_directory() &&
        selector_enter_named_directory())
        return 0;
    if (!path_changed && !name_changed) return selector_name_can_be_chosen();
    if (path_changed) {
        if (!filesel_absolute_path()) strcpy(filesel_path, call.listed_path);
        selector_read_listing(1);
    } else {
        strcpy(filesel_filter, filesel_name);
        filesel_update_extensions();
        filesel_apply_filter();
        selector_reset_marks();
        selector_keep_scroll_in_list();
    }
    selector_refill_slots();
    return 0;
}

static void selector_click_parent() {
    if (!filesel_cut_last_directory(filesel_path)) return;
    selector_read_listing(1);
    selector_refill_slots();
}

// "*" or an extension button: its text becomes the filter and the name.
static void selector_click_filter_button(int o) {
    snprintf(filesel_filter, sizeof filesel_filter, "*.%s", filesel_tree[o].spec.string);
    if (selector_copy_whole(filesel_name, FILESEL_NAME_SIZE, filesel_filter))
        call.name_is_users = 0;
    selector_redraw_name_field();
    filesel_update_extensions();
    filesel_apply_filter();
    selector_reset_marks();
    selector_keep_scroll_in_list();
    selector_refill_slots();
}

// A click on slot o of filesel_choose_many's listing with the marking bits
// of the keys held: with bits, a file's mark changes and nothing else
// happens; without, the click is the one-file click and also marks its file
// alone. Returns 1 when it chose a file.
static int selector_click_slot_of_many(int o, int16_t buttons, int bits) {
    const int p = filesel_scroll + (o - FILESEL_OBJ_SLOT_FIRST);
    const int is_file = p >= filesel_dir_count && p < filesel_shown_count;
    if (bits && is_file) {
        if (filesel_marks_click(&selector_marks, p, bits)) {
            selector_mark_highlight(-1);
            call.last_file_slot = -1;
            selector_show_marks();
        }
        return 0;
    }
    if (selector_click_slot(o, buttons)) return 1;
    if (!is_file || !filesel_marks_click(&selector_marks, p, 0)) return 0;
    selector_mark_highlight(-1);
    selector_show_marks();
    return 0;
}

// The marking bits of the keys held: Ctrl turns a mark over, Shift marks a range.
static int selector_marking_bits() {
    int bits = 0;
    if (evt_shift & EVT_SHIFT_CONTROL) bits |= FILESEL_MARK_TOGGLE;
    if (evt_shift & (EVT_SHIFT_LEFT | EVT_SHIFT_RIGHT)) bits |= FILESEL_MARK_RANGE;
    return bits;
}

// Done: the marked files, or a file's name typed since the last marking
// (not a pattern, not a folder) alone; an emptied name field takes the
// marked files. Returns 1 when it took any.
static int selector_done() {
    if (filesel_name[0] == '\0' || strcmp(filesel_name, call.marks_name) == 0)
        return selector_take_marks();
    if (selector_is_pattern(filesel_name) || selector_name_is_directory()) return 0;
    if (!selector_name_can_be_chosen()) return 0;
    if (selector_put_listed_path_back()) selector_redraw_path_field();
    return 1;
}

// All: every file listed is marked.
static void selector_mark_all() {
    if (filesel_marks_all(&selector_marks) == 0) return;
    selector_mark_highlight(-1);
    call.last_file_slot = -1;
    selector_show_marks();
}

// Handles the exit object o; returns 1 when the dialog ends.
static int selector_handle(int o, int16_t buttons) {
    if (o >= FILESEL_OBJ_SLOT_FIRST && o <= FILESEL_OBJ_SLOT_LAST) {
        const int chosen = call.many
                               ? selector_click_slot_of_many(o, buttons, selector_marking_bits())
                               : selector_click_slot(o, buttons);
        if (!chosen) return 0;
        *call.result = 1;
        return 1;
    }
    if (call.many && o == FILESEL_OBJ_MARK_ALL) {
        selector_mark_all();
        return 0;
    }
    if (call.many && o == FILESEL_OBJ_DONE) {
        call.many->ended = 1;
        *call.result = static_cast<int16_t>(selector_done());
        return 1;
    }
    if (call.many && o == FILESEL_OBJ_CANCEL) call.many->ended = 1;
    switch (o) {
        case FILESEL_OBJ_BACK:
            selector_scroll_by(-FILESEL_SCROLL_STEP);
            return 0;
        case FILESEL_OBJ_FORWARD:
            selector_scroll_by(FILESEL_SCROLL_STEP);
            return 0;
        case FILESEL_OBJ_CANCEL:
            *call.result = 0;
            return 1;
        case FILESEL_OBJ_SELECT:
            if (!selector_click_select()) return 0;
            *call.result = 1;
            return 1;
        case FILESEL_OBJ_PARENT:
            selector_click_parent();
            return 0;
        default:
            break;
    }
    if (o >= FILESEL_OBJ_ALL && o <= FILESEL_OBJ_EXT_LAST) selector_click_filter_button(o);
    return 0;
}

static void selector_run_dialog() {
    for (;;) {
        strcpy(call.path_before, filesel_path);
        strcpy(call.name_before, filesel_name);
        const DlgRunExtras extras = {.select_text = false,
                                     .refuse_control = true,
                                     .key = selector_on_key,
                                     .wheel = selector_on_wheel,
                                     .context = nullptr};
        const int o = dlg_run_with(filesel_tree, FILESEL_OBJ_NAME, extras);
        filesel_tree[o].flags &= static_cast<uint8_t>(~OBJ_FLAG_SELECTED);
        if (strcmp(filesel_name, call.name_before) != 0) call.name_is_users = 1;
        int16_t buttons, x, y;
        evt_mouse_state(0, &buttons, &x, &y);
        if (selector_handle(o, buttons)) return;
    }
}

// ---------------------------------------------------------------------------
// Public functions: the dialog
// ---------------------------------------------------------------------------

// The selector's tree with "All" and "Done" after its last object.
static TreeObject *selector_make_many_tree() {
    TreeObject *tree = selector_many_tree;
    for (int o = 0; o <= FILESEL_OBJ_FORWARD; o++)
        tree[o] = filesel_tree[o];
    tree[FILESEL_OBJ_FORWARD].next = FILESEL_OBJ_MARK_ALL;
    tree[FILESEL_OBJ_FORWARD].flags &= static_cast<uint8_t>(~OBJ_FLAG_LAST);
    const TreeObject button = {.next = 0,
                               .head = -1,
                               .tail = -1,
                               .type = OBJ_TYPE_STRING,
                               .flags = OBJ_FLAG_FRAMED | OBJ_FLAG_EXIT,
                               .colours = FILESEL_BUTTON_COLOURS,
                               .font = 0,
                               .frame = OBJ_FRAME_INSIDE,
                               .fill = 0,
                               .spec = {.value = 0},
                               .x = 0,
                               .y = FILESEL_BUTTON_ROW,
                               .w = 0,
                               .h = FILESEL_BUTTON_H};
    tree[FILESEL_OBJ_MARK_ALL] = button;
    tree[FILESEL_OBJ_MARK_ALL].next = FILESEL_OBJ_DONE;
    tree[FILESEL_OBJ_MARK_ALL].spec.string = selector_mark_all_text;
    tree[FILESEL_OBJ_MARK_ALL].x = FILESEL_MARK_ALL_X;
    tree[FILESEL_OBJ_MARK_ALL].w = FILESEL_MARK_ALL_W;
    tree[FILESEL_OBJ_DONE] = button;
    tree[FILESEL_OBJ_DONE].flags |= OBJ_FLAG_LAST;
    tree[FILESEL_OBJ_DONE].spec.string = selector_done_text;
    tree[FILESEL_OBJ_DONE].x = FILESEL_DONE_X;
    tree[FILESEL_OBJ_DONE].w = FILESEL_DONE_W;
    tree[0].tail = FILESEL_OBJ_DONE;
    return tree;
}

// A list that starts in the folder and with the filter an earlier call of
// the same record listed last starts where that call left it scrolled.
static void selector_restore_scroll() {
    const FileselMany *many = call.many;
    if (!many || strcmp(call.listed_path, many->scroll_path) != 0 ||
        strcmp(call.listed_filter, many->scroll_filter) != 0)
        return;
    if (many->scroll > 0 && many->scroll < filesel_shown_count &&
        many->scroll % FILESEL_SCROLL_STEP == 0)
        filesel_scroll = many->scroll;
}

static void selector_keep_scroll() {
    if (!call.many) return;
    strcpy(call.many->scroll_path, call.listed_path);
    strcpy(call.many->scroll_filter, call.listed_filter);
    call.many->scroll = filesel_scroll;
}

int filesel_choose(char *path, char *name, int16_t *result, const char *title) {
    *result = 0;
    call.result = result;
    call.last_file_slot = -1;
    call.name_is_users = 0;
    selector_mark_highlight(-1);
    char *const stored_title = filesel_tree[FILESEL_OBJ_TITLE].spec.string;
    selector_set_title(title);
    selector_attach_buffers(path, name);
    strcpy(filesel_filter, name);
    filesel_remember_extension();
    SavedDirectory saved;
    selector_save_working_directory(&saved);
    selector_start_path();
    if (filesel_filter[0] == '\0') selector_filter_from_path();
    dlg_center(filesel_tree, &filesel_box.x, &filesel_box.y, &filesel_box.w, &filesel_box.h);
    dlg_placement(DLG_SAVE, filesel_box.x, filesel_box.y, filesel_box.w, filesel_box.h);
    selector_read_listing(0);
    selector_restore_scroll();
    filesel_fill_slots(0);
    selector_redraw_object(0, FILESEL_DRAW_ALL);
    selector_run_dialog();
    selector_keep_scroll();
    dlg_placement(DLG_RESTORE, filesel_box.x, filesel_box.y, filesel_box.w, filesel_box.h);
    selector_restore_working_directory(&saved);
    filesel_tree[FILESEL_OBJ_TITLE].spec.string = stored_title; // the caller's text may not last
    return 1;
}

int filesel_choose_many(char *path, char *name, int16_t *result, const char *title,
                        FileselMany *many) {
    many->names.clear();
    many->left_out.clear();
    many->ended = 0;
    if (many->limit < 1) many->limit = 1;
    TreeObject *const tree = filesel_tree;
    filesel_tree = selector_make_many_tree();
    filesel_set_slot_marks(selector_position_marked);
    call.many = many;
    filesel_choose(path, name, result, title);
    call.many = nullptr;
    filesel_set_slot_marks(nullptr);
    filesel_marks_reset(&selector_marks, {});
    filesel_tree = tree;
    if (*result && many->names.empty()) many->names.emplace_back(name);
    if (!many->names.empty()) snprintf(name, FILESEL_NAME_SIZE, "%s", many->names[0].c_str());
    *result = many->names.empty() ? 0 : 1;
    return 1;
}

int filesel_select(char *path, char *name, int16_t *result) {
    return filesel_choose(path, name, result, "Select a file");
}

// ---------------------------------------------------------------------------
// Public functions: filter and extension buttons
// ---------------------------------------------------------------------------

int filesel_set_filter(const char *extension) {
    snprintf(filesel_filter, sizeof filesel_filter, "*.%s", extension);
    return filesel_remember_extension();
}

int filesel_remember_extension() {
    const char *ext = selector_filter_extension();
    if (!ext || ext[0] == '*' || ext[0] == '\0') return 0;
    char e[FILESEL_EXT_CHARS + 1];
    if (strlen(ext) > FILESEL_EXT_CHARS)
        snprintf(e, sizeof e, "%.2s*", ext);
    else
        strcpy(e, ext);
    int k = FILESEL_OBJ_EXT_LAST;
    for (int o = FILESEL_OBJ_EXT_FIRST; o <= FILESEL_OBJ_EXT_LAST; o++) {
        if (strcmp(filesel_tree[o].spec.string, e) == 0) {
            k = o;
            break;
        }
    }
    for (int o = k; o > FILESEL_OBJ_EXT_FIRST; o--)
        strcpy(filesel_tree[o].spec.string, filesel_tree[o - 1].spec.string);
    strcpy(filesel_tree[FILESEL_OBJ_EXT_FIRST].spec.string, e);
    return 1;
}

void filesel_update_extensions() {
    if (!filesel_remember_extension()) return;
    for (int o = FILESEL_OBJ_EXT_FIRST; o <= FILESEL_OBJ_EXT_LAST; o++)
        selector_redraw_object(o, 1);
}

int filesel_absolute_path() {
    if (filesel_path[0] == '/') return 1;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    const size_t n = strlen(cwd);
    const char *slash = cwd[n - 1] == '/' ? "" : "/";
    char joined[FILESEL_PATH_SIZE];
    const int length = snprintf(joined, sizeof joined, "%s%s%s", cwd, slash, filesel_path);
    if (length < 0 || length > FILESEL_PATH_MAX) return 0;
    memcpy(filesel_path, joined, static_cast<size_t>(length) + 1);
    return 1;
}
