// The file selector: the one modal dialog through which the program asks for a
// file. The caller hands in a directory path buffer and a file name buffer;
// the user browses, filters, picks or types a name, and confirms or cancels.
// On a choice the path holds the chosen directory, absolute and ending in '/',
// and the name the chosen name; the caller joins them.
//
// Uses: filesel/listing (the directory listing and the slots), ui/place
// (centring, saving and restoring the screen), ui/dialog (the dialog loop),
// ui/render (drawing), input/poll (the buttons held after a click, the key
// codes of the moving keys).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/types.hpp"

struct TreeObject;

// The caller's buffers: a path of at most FILESEL_PATH_MAX characters and a
// name of at most FILESEL_NAME_MAX, each with its NUL.
constexpr int FILESEL_PATH_SIZE = 256;
constexpr int FILESEL_NAME_SIZE = 128;
// The filter holds a name or a pattern taken from a path.
constexpr int FILESEL_FILTER_SIZE = 256;

// Objects of the file selector tree handled by the dialog; the last two are
// in filesel_choose_many's tree only.
constexpr int FILESEL_OBJ_TITLE = 1;
constexpr int FILESEL_OBJ_PARENT = 3;
constexpr int FILESEL_OBJ_NAME = 4;
constexpr int FILESEL_OBJ_SELECT = 38;
constexpr int FILESEL_OBJ_CANCEL = 39;
constexpr int FILESEL_OBJ_ALL = 40;
constexpr int FILESEL_OBJ_EXT_FIRST = 41;
constexpr int FILESEL_OBJ_EXT_LAST = 45;
constexpr int FILESEL_OBJ_MARK_ALL = 48; // "All": marks every file listed
constexpr int FILESEL_OBJ_DONE = 49;     // "Done": takes the marked files and ends
constexpr int FILESEL_EXT_CHARS = 3;     // characters of an extension button

// Tree 0 of the system resource; stored here by start-up.
extern TreeObject *filesel_tree;
// The caller's buffers while the dialog runs (also the two fields' texts).
extern char *filesel_path;
extern char *filesel_name;
// The current filter, such as "*.pcx".
extern char filesel_filter[FILESEL_FILTER_SIZE];
// Where the dialog stands; every partial redraw passes it to tree_draw.
extern Rect filesel_box;

// Runs the file selector with `title` at the top. `path` (FILESEL_PATH_SIZE
// bytes) and `name` (FILESEL_NAME_SIZE bytes) are read and changed in place;
// *result becomes 1 when a file was chosen, 0 on cancel. Returns 1. The
// working directory on return is the one on entry.
// A file clicked in the listing is returned with the folder it was listed in,
// whatever the path field held then (the field gets that folder back). Select
// chooses the name in the field unless it is empty, too long to join to the
// path, or a pattern ('*', '?', "[...]") the user did not type (the caller's
// starting name, a filter button's) of which no file exists; a name the user
// typed or edited in this call is chosen whatever it holds, but a name that
// names a folder of the listed folder (".." its parent) enters that folder
// instead. A name with a control character (below 32) is never chosen, and
// none can be typed into either field.
// Up and Down show a highlight on the first slot shown and then move it by
// one, PageUp and PageDown by a column of 16, Home and End to the list's
// ends, scrolling by columns to keep it shown; while it is shown, Enter acts
// as two clicks on its slot (a folder is entered, a file chosen); whatever
// refills the slots otherwise (a click, a scroll, a new listing) ends it.
// The mouse wheel scrolls by one column per notch.
int filesel_choose(char *path, char *name, int16_t *result, const char *title);
// What filesel_choose_many is given and hands back. The caller zeroes it at
// the start of a list of choices (one operation); the selector keeps where
// the list was scrolled in it from one call to the next.
struct FileselMany {
    int32_t limit;                           // in: the most files one call takes, 1 or more
    std::vector<std::string> names;          // out: the names chosen, in the chosen folder
    std::vector<std::string> left_out;       // out: files marked past the limit, in order
    int16_t ended;                           // out: 1 when the user ended the list
    char scroll_path[FILESEL_PATH_SIZE];     // kept: the folder last listed
    int32_t scroll;                          // kept: and its scroll position
    char scroll_filter[FILESEL_FILTER_SIZE]; // kept: and the filter it was listed with
};

// filesel_choose for a list of files, one or many at a time. The dialog
// has two buttons more, "All" (left of Select) and "Done" (right of Cancel),
// and marks files in its listing (the check mark before the name): a click
// marks the file alone as well as doing what filesel_choose does;
// Ctrl+click turns one file's mark over, Shift+click marks the files from the
// last one clicked to this one, Ctrl+Shift+click adds them; All and Ctrl+A
// mark every file listed. Select with files marked, the name field as the
// last marking left it and the path field as listed takes the marked ones in
// their listed order: up to
// many->limit into names, the rest into left_out; otherwise Select, clicks
// and keys choose one file as in filesel_choose, into names. Done, and
// Escape while the name field is active and empty, take the marked files (if
// any) likewise (also when the name field was emptied), or else a file's
// name typed since the last marking alone, and end the list (ended 1);
// Cancel ends it taking none. A new
// listing (another folder or filter) drops the marks. When the folder and
// filter listed first are the ones last listed in an earlier call on the same
// record, the list starts where it was scrolled then. *result is 1 when names holds a
// file (name then holds the first), else 0; path holds their folder. Returns 1.
int filesel_choose_many(char *path, char *name, int16_t *result, const char *title,
                        FileselMany *many);
// filesel_choose with the title "Select a file".
int filesel_select(char *path, char *name, int16_t *result);
// Makes the filter "*." and `extension`, and puts the extension first among
// the extension buttons (without drawing); returns what
// filesel_remember_extension returns.
int filesel_set_filter(const char *extension);
// Puts the filter's extension first among the five extension buttons, moving
// the others on; an extension of four or more characters is kept as its first
// two and '*'. Returns 1, or 0 (nothing changes) when the filter has no '.'
// or its extension begins with '*'.
int filesel_remember_extension();
// filesel_remember_extension, and redraws the five buttons if they changed.
void filesel_update_extensions();
// Makes filesel_path absolute by putting the working directory and '/' in
// front of a relative path. Returns 1, or 0 (the path unchanged) when the
// working directory cannot be read or the result would not fit.
int filesel_absolute_path();
