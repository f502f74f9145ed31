// The directory listing: reading, sorting, filtering and the name slots.
#include "filesel/listing.hpp"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filesel/listing_internal.hpp"
#include "filesel/selector.hpp"
#include "gfx/cursor.hpp"
#include "ui/render.hpp"
#include "ui/resource.hpp"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

int32_t filesel_entry_count = 0;
int32_t filesel_dir_count = 0;
int32_t filesel_shown_count = 0;
int32_t filesel_scroll = 0;

// The table and the shown list. They grow with the largest directory read so
// far (up to the cap) and are reused by every later read.
static struct {
    std::vector<DirEntry> entries; // sorted, filesel_entry_count in use, then the marker
    std::vector<int32_t> shown;    // table indices, filesel_shown_count in use
    bool left_out;                 // the last read kept only the cap's worth
    int cap = FILESEL_MAX_ENTRIES; // most entries a read keeps
    int (*marked)(int position);   // which positions show the check mark, or null
} listing;

// ---------------------------------------------------------------------------
// Internal helpers: entering and reading
// ---------------------------------------------------------------------------

static int listing_ends_in_slash(const char *path) {
    const size_t n = strlen(path);
    return n > 0 && path[n - 1] == '/';
}

// Changes to filesel_path, cutting it back until a directory can be entered.
// NOTE: chdir also accepts a directory without its final '/'; the slash is
// added then, as everything that appends to the path relies on it.
static void listing_enter_nearest_directory() {
    char *path = filesel_path;
    if (path[0] == '\0') strcpy(path, "/");
    for (;;) {
        if (chdir(path) == 0) {
            if (listing_ends_in_slash(path)) return;
            const size_t n = strlen(path);
            if (n < FILESEL_PATH_MAX) {
                path[n] = '/';
                path[n + 1] = '\0';
                return;
            }
        }
        if (!filesel_cut_last_directory(path)) return; // "/" itself refused: keep it
    }
}

// Hidden names (and "." and "..") are never listed, nor names too long to
// keep, nor the empty name that no directory holds.
static int listing_listed_name(const char *name) {
    return name[0] != '.' && name[0] != '\0' && strlen(name) < FILESEL_ENTRY_NAME_SIZE;
}

// Fills one table entry from a listed name.
static void listing_make_entry(const char *name, int kind, DirEntry *entry) {
    const size_t n = strlen(name);
    memcpy(entry->name, name, n + 1);
    const char *dot = strrchr(name, '.');
    entry->stem_length = static_cast<int16_t>(dot ? dot - name : n);
    entry->is_directory = kind == FILESEL_KIND_DIRECTORY ? 1 : 0;
}

// The order of the sorted table: directories first, then by name and extension.
static bool listing_sorts_before(const DirEntry &a, const DirEntry &b) {
    if (a.is_directory != b.is_directory) return a.is_directory > b.is_directory;
    return filesel_compare_name(&a, &b) < 0;
}

// Puts an entry into the table. At the cap the table becomes a heap whose top
// is the entry that sorts last, and a new entry replaces it if it sorts before.
static void listing_keep_entry(const DirEntry &entry) {
    std::vector<DirEntry> &table = listing.entries;
    if (filesel_entry_count < listing.cap) {
        if (table.size() <= static_cast<size_t>(filesel_entry_count))
            table.push_back(entry);
        else
            table[filesel_entry_count] = entry;
        if (++filesel_entry_count == listing.cap)
            std::make_heap(table.begin(), table.begin() + filesel_entry_count,
                           listing_sorts_before);
        return;
    }
    listing.left_out = true;
    if (!listing_sorts_before(entry, table.front())) return;
    const auto end = table.begin() + filesel_entry_count;
    std::pop_heap(table.begin(), end, listing_sorts_before);
    *(end - 1) = entry;
    std::push_heap(table.begin(), end, listing_sorts_before);
}

// The kind of a name of the working directory, links followed.
static int listing_directory_kind(const char *name) {
    struct stat st;
    if (stat(name, &st) == 0)
        return S_ISDIR(st.st_mode) ? FILESEL_KIND_DIRECTORY : FILESEL_KIND_FILE;
    // A broken or looping link: it is there, as a file.
    return lstat(name, &st) == 0 ? FILESEL_KIND_FILE : FILESEL_KIND_GONE;
}

// The working directory as a source of names; hidden ones are not looked at.
static int listing_next_directory_name(void *context, const char **name, int *kind) {
    DIR *dir = static_cast<DIR *>(context);
    for (const struct dirent *d = readdir(dir); d; d = readdir(dir)) {
        if (!listing_listed_name(d->d_name)) continue;
        *name = d->d_name;
        *kind = listing_directory_kind(d->d_name);
        return 1;
    }
    return 0;
}

// After the table, when entries were left out: the marker entry.
static void listing_put_marker() {
    DirEntry marker;
    listing_make_entry(FILESEL_MORE_TEXT, FILESEL_KIND_FILE, &marker);
    // NOTE: one entry more, not the doubling push_back would give a full table.
    if (listing.entries.size() <= static_cast<size_t>(filesel_entry_count)) {
        listing.entries.reserve(static_cast<size_t>(filesel_entry_count) + 1);
        listing.entries.push_back(marker);
    } else {
        listing.entries[filesel_entry_count] = marker;
    }
}

static bool listing_is_marker(const DirEntry *entry) {
    return listing.left_out && entry == &listing.entries[filesel_entry_count];
}

// Directories first, then each group by name and extension.
static void listing_sort_entries() {
    DirEntry *table = listing.entries.data();
    const size_t count = static_cast<size_t>(filesel_entry_count);
    if (count == 0) {
        filesel_dir_count = 0;
        return;
    }
    qsort(table, count, sizeof(DirEntry), filesel_compare_kind);
    size_t dirs = 0;
    while (dirs < count && table[dirs].is_directory)
        dirs++;
    filesel_dir_count = static_cast<int32_t>(dirs);
    if (dirs > 0) qsort(table, dirs, sizeof(DirEntry), filesel_compare_name);
    if (count > dirs) qsort(table + dirs, count - dirs, sizeof(DirEntry), filesel_compare_name);
}

// ---------------------------------------------------------------------------
// Internal helpers: filter and slots
// ---------------------------------------------------------------------------

static int listing_file_passes(const DirEntry *entry, const char *filter) {
    if (filter[0] == '\0') return 1;
    const char *dot = strrchr(filter, '.');
    if (!dot) return fnmatch(filter, entry->name, 0) == 0;
    return fnmatch(dot + 1, filesel_entry_extension(entry), 0) == 0;
}

// Appends at most `n` bytes of `text` to the slot text `out` of length *used.
static void listing_put(char *out, int *used, const char *text, int n) {
    while (n-- > 0 && *text && *used < FILESEL_SLOT_CHARS)
        out[(*used)++] = *text++;
    out[*used] = '\0';
}

// The slot text of an entry, at most FILESEL_SLOT_CHARS characters.
static void listing_slot_text(const DirEntry *entry, char *out, int chars) {
    const int n = entry->stem_length;
    const char *ext = filesel_entry_extension(entry);
    const int l = static_cast<int>(strlen(ext));
    int used = 0;
    out[0] = '\0';
    if (l == 0 || l >= chars - 1) {
        listing_put(out, &used, entry->name, chars);
        return;
    }
    const int fits = n + l < chars;
    listing_put(out, &used, entry->name, fits ? n : chars - 1 - l);
    listing_put(out, &used, fits ? "." : "~", 1);
    listing_put(out, &used, ext, l);
}

static void listing_set_disabled(TreeObject *object, int disabled) {
    if (disabled)
        object->flags |= OBJ_FLAG_DISABLED;
    else
        object->flags &= static_cast<uint8_t>(~OBJ_FLAG_DISABLED);
}

static void listing_redraw_object(int index, int depth) {
    tree_draw(filesel_tree, index, depth, filesel_box.x, filesel_box.y, filesel_box.w,
              filesel_box.h);
}

// ---------------------------------------------------------------------------
// Public functions: the table
// ---------------------------------------------------------------------------

const DirEntry *filesel_entry(int index) {
    return &listing.entries[index];
}

int filesel_shown_entry(int position) {
    return listing.shown[position];
}

int filesel_entries_left_out() {
    return listing.left_out ? 1 : 0;
}

const char *filesel_entry_extension(const DirEntry *entry) {
    const char *end = entry->name + entry->stem_length;
    return *end == '.' ? end + 1 : end;
}

int filesel_entry_usable(const DirEntry *entry) {
    if (listing_is_marker(entry)) return 0;
    const size_t path = strlen(filesel_path);
    const size_t name = strlen(entry->name);
    if (entry->is_directory) return path + name + 1 <= FILESEL_PATH_MAX;
    return name <= FILESEL_NAME_MAX && path + name <= FILESEL_PATH_MAX;
}

int filesel_compare_kind(const void *a, const void *b) {
    return static_cast<const DirEntry *>(b)->is_directory -
           static_cast<const DirEntry *>(a)->is_directory;
}

// NOTE: the names are compared as strcmp compares the parts before the last
// '.', so "ab" sorts before "ab c" and "B" before "a". Entries equal in both
// parts ("x." and "x") keep an order by their full names.
int filesel_compare_name(const void *a, const void *b) {
    const DirEntry *x = static_cast<const DirEntry *>(a);
    const DirEntry *y = static_cast<const DirEntry *>(b);
    const int shorter = x->stem_length < y->stem_length ? x->stem_length : y->stem_length;
    int c = memcmp(x->name, y->name, static_cast<size_t>(shorter));
    if (c == 0) c = x->stem_length - y->stem_length;
    if (c == 0) c = strcmp(filesel_entry_extension(x), filesel_entry_extension(y));
    if (c == 0) c = strcmp(x->name, y->name);
    return c;
}

int filesel_cut_last_directory(char *path) {
    const int n = static_cast<int>(strlen(path));
    if (n <= 1) return 0;
    int i = n - 2;
    while (i > 0 && path[i] != '/')
        i--;
    path[i + 1] = '\0';
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions: reading and showing
// ---------------------------------------------------------------------------

void filesel_read_directory(int redraw) {
    gfx_mouse_cursor(GFX_CURSOR_BUSY, nullptr);
    listing_enter_nearest_directory();
    DIR *dir = opendir("./");
    if (dir) {
        filesel_list_names(listing_next_directory_name, dir);
        closedir(dir);
    } else {
        filesel_list_names([](void *, const char **, int *) { return 0; }, nullptr);
    }
    if (redraw) {
        dlg_draw_cursor(0);
        listing_redraw_object(FILESEL_OBJ_PATH, 1);
    }
    gfx_mouse_cursor(GFX_CURSOR_ARROW, nullptr);
}

void filesel_list_names(FileselNextName next, void *context) {
    filesel_scroll = 0;
    filesel_entry_count = 0;
    listing.left_out = false;
    const char *name = nullptr;
    int kind = FILESEL_KIND_FILE;
    DirEntry entry;
    while (next(context, &name, &kind)) {
        if (!listing_listed_name(name) || kind == FILESEL_KIND_GONE) continue;
        listing_make_entry(name, kind, &entry);
        listing_keep_entry(entry);
    }
    listing_sort_entries();
    if (listing.left_out) listing_put_marker();
    filesel_apply_filter();
}

void filesel_set_entry_cap(int cap) {
    listing.cap = std::clamp(cap, 1, FILESEL_MAX_ENTRIES);
}

void filesel_apply_filter() {
    if (listing.shown.size() < listing.entries.size()) listing.shown.resize(listing.entries.size());
    int shown = 0;
    for (int i = 0; i < filesel_entry_count; i++) {
        if (i < filesel_dir_count || listing_file_passes(&listing.entries[i], filesel_filter))
            listing.shown[shown++] = i;
    }
    if (listing.left_out) listing.shown[shown++] = filesel_entry_count;
    filesel_shown_count = shown;
}

void filesel_fill_slots(int redraw) {
    listing_set_disabled(&filesel_tree[FILESEL_OBJ_BACK], filesel_scroll == 0);
    listing_set_disabled(&filesel_tree[FILESEL_OBJ_FORWARD],
                         filesel_shown_count - FILESEL_SLOT_COUNT <= filesel_scroll);
    int p = filesel_scroll;
    for (int slot = FILESEL_OBJ_SLOT_FIRST; slot <= FILESEL_OBJ_SLOT_LAST; slot++) {
        TreeObject *object = &filesel_tree[slot];
        memset(object->spec.string, ' ', FILESEL_SLOT_CHARS);
        object->spec.string[FILESEL_SLOT_CHARS] = '\0';
        listing_set_disabled(object, 0);
        object->flags &= static_cast<uint8_t>(~OBJ_FLAG_CHECKED);
        if (p < filesel_shown_count) filesel_format_slot(p++, slot);
    }
    if (redraw) {
        listing_redraw_object(FILESEL_OBJ_SLOT_BOX, 2);
        listing_redraw_object(FILESEL_OBJ_BACK, 2);
        listing_redraw_object(FILESEL_OBJ_FORWARD, 2);
    }
}

void filesel_format_slot(int position, int slot) {
    const DirEntry *entry = &listing.entries[listing.shown[position]];
    TreeObject *object = &filesel_tree[slot];
    object->colours = static_cast<uint8_t>(entry->is_directory + 1);
    listing_set_disabled(object, !filesel_entry_usable(entry));
    const bool marked = listing.marked && listing.marked(position);
    if (marked) {
        object->flags |= OBJ_FLAG_CHECKED;
        object->spec.string[0] = ' '; // under the check mark
        listing_slot_text(entry, object->spec.string + 1, FILESEL_SLOT_CHARS - 1);
    } else {
        object->flags &= static_cast<uint8_t>(~OBJ_FLAG_CHECKED);
        listing_slot_text(entry, object->spec.string, FILESEL_SLOT_CHARS);
    }
}

void filesel_set_slot_marks(int (*marked)(int position)) {
    listing.marked = marked;
}
