// The directory listing behind the file selector: reads one directory into a
// sorted table (directories first, each group by name and then extension),
// builds the list of entries to show (every directory and the files that pass
// the filter) and fills the selector's 32 name slots, two columns of 16, from a
// scroll position.
//
// Uses: filesel/selector (the tree, the path, the filter and the dialog's box),
// ui/render (tree_draw, dlg_draw_cursor), gfx/cursor (the busy cursor).
// Test seams are in filesel/listing_internal.
#pragma once
#include <cstdint>

// Objects of the file selector tree that the listing fills or redraws.
constexpr int FILESEL_OBJ_PATH = 2;
constexpr int FILESEL_OBJ_SLOT_BOX = 5;
constexpr int FILESEL_OBJ_SLOT_FIRST = 6;
constexpr int FILESEL_OBJ_SLOT_LAST = 37;
constexpr int FILESEL_OBJ_BACK = 46;
constexpr int FILESEL_OBJ_FORWARD = 47;

constexpr int FILESEL_SLOT_COUNT = 32;
constexpr int FILESEL_SLOT_CHARS = 18;  // characters a slot shows
constexpr int FILESEL_SCROLL_STEP = 16; // one column of slots

// Longest path (the directory shown, ending in '/') and longest file name the
// selector hands back, not counting the NUL.
constexpr int FILESEL_PATH_MAX = 255;
constexpr int FILESEL_NAME_MAX = 127;

// Room for any name a directory can hold (NAME_MAX is 255), NUL included.
constexpr int FILESEL_ENTRY_NAME_SIZE = 256;
// Entries one read keeps at most (about 34 MB of table): every entry of any
// directory a person browses. A larger directory keeps the entries that sort
// first and shows the marker entry after them.
constexpr int FILESEL_MAX_ENTRIES = 131072;
// What the marker entry's slot shows, disabled: more entries exist than listed.
constexpr const char *FILESEL_MORE_TEXT = "(more not listed)";

// Kinds of a name that a source hands to filesel_list_names.
constexpr int FILESEL_KIND_FILE = 0;
constexpr int FILESEL_KIND_DIRECTORY = 1; // a directory, or a link to one
constexpr int FILESEL_KIND_GONE = 2;      // vanished before it could be looked at: not listed

// One directory entry. The full name is kept so that an entry is entered or
// chosen by its real bytes, whatever its slot shows.
struct DirEntry {
    char name[FILESEL_ENTRY_NAME_SIZE]; // the whole name as read
    int16_t stem_length;                // bytes before the last '.'; the whole length if none
    int16_t is_directory;               // 1 for a directory (links followed), else 0
};

// The listing state, rebuilt by every read. The counts are written here only;
// the selector moves filesel_scroll by FILESEL_SCROLL_STEP (or to a multiple
// of it, to show a highlight) and resets it to 0.
extern int32_t filesel_entry_count; // entries in the table
extern int32_t filesel_dir_count;   // directories, at the front of the table
extern int32_t filesel_shown_count; // entries of the shown list, the marker included
extern int32_t filesel_scroll;      // shown position of the first slot, a multiple of 16

// Entry `index` of the sorted table (0 to filesel_entry_count - 1), or, at
// filesel_entry_count after a read that left entries out, the marker entry.
const DirEntry *filesel_entry(int index);
// The table index of the entry at `position` of the shown list. When the last
// read left entries out, the last position holds the marker entry.
int filesel_shown_entry(int position);
// The extension of an entry: the text after its last '.', empty if it has none.
const char *filesel_entry_extension(const DirEntry *entry);
// Whether the entry can be entered (a directory whose name and '/' still fit
// the path) or chosen (a file whose name fits the name and, joined to the
// path, the path's length). Slots of other entries, and the marker's, are
// shown disabled.
int filesel_entry_usable(const DirEntry *entry);

// Reads filesel_path into the table, sorts it, builds the shown list and sets
// the scroll position to 0. A path that cannot be entered is cut back to its
// nearest enterable parent; a directory path without its final '/' gets one.
// The working directory becomes the directory read. With `redraw` non-zero the
// path field is redrawn. The busy cursor is shown meanwhile.
void filesel_read_directory(int redraw);
// A source of names: stores the next name (valid until the next call) and its
// kind, and returns 1; returns 0 when there are no more.
using FileselNextName = int (*)(void *context, const char **name, int *kind);
// Builds the table from the names of a source as a read does from a
// directory (which is such a source): empty names, names beginning with '.',
// names of FILESEL_ENTRY_NAME_SIZE bytes or more and names of
// FILESEL_KIND_GONE are skipped; of more than the cap's worth, those that sort first are kept and
// the marker entry follows the shown list. Sorts the table, builds the shown
// list with filesel_filter and sets the scroll position to 0.
void filesel_list_names(FileselNextName next, void *context);
// Rebuilds the shown list from the table and filesel_filter: every directory,
// then the files whose extension matches the filter's text after its last '.'
// (fnmatch, case-sensitive). A filter without '.' is matched against whole
// names; an empty filter passes every file.
void filesel_apply_filter();
// Writes the 32 slot texts from the scroll position and enables or disables
// the two scroll buttons; with `redraw` non-zero redraws the slot box and both.
void filesel_fill_slots(int redraw);
// Writes the entry at `position` of the shown list into slot object `slot`:
// its colour (2 for a directory, 1 for a file) and at most 18 characters.
// name.ext when that is shorter than 18; else the name cut so that '~' and the
// extension end at character 18; a name without extension (or with one of 17
// or more characters) shows its first 18 characters. A position that the
// marks function (filesel_set_slot_marks) calls marked shows the check mark
// in its first cell and its name, by the same rules, in the 17 after it.
void filesel_format_slot(int position, int slot);
// Which positions of the shown list filesel_format_slot shows marked: those
// for which marked returns non-zero; null (the start) for none.
void filesel_set_slot_marks(int (*marked)(int position));
// The orderings handed to qsort: directories before other entries; names,
// then extensions, in byte order.
int filesel_compare_kind(const void *a, const void *b);
int filesel_compare_name(const void *a, const void *b);

// Cuts the last directory off an absolute path ending in '/' (/a/b/ becomes
// /a/; also /a/b becomes /a/). Returns 0 and leaves "/" (or an empty path) as it is.
int filesel_cut_last_directory(char *path);
