// Fuzz target "listing": the directory listing fed names without a folder.
//
// Input: one byte of options (bits 0-1 the cap: all, 1, 5 or 40 entries; bits
// 2-3 the path the entries are joined to, from "/" to one of 250
// characters), the filter up to the first '\n', then entries: a kind byte
// (file, directory or gone, by its value modulo 3) and a name up to the next
// NUL. The listing must keep exactly the listable names that sort first (as
// many as the cap allows), directories first and each group in order, show
// every directory and the files the filter passes in table order, then the
// marker when it left names out; every slot of every page shows at most 18
// characters, and the marker's slot is disabled.
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filesel/listing.hpp"
#include "filesel/listing_internal.hpp"
#include "filesel/selector.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "ui/resource.hpp"

namespace {

constexpr int FUZZ_CAPS[] = {FILESEL_MAX_ENTRIES, 1, 5, 40};
constexpr int FUZZ_PAGES_MAX = 8; // pages of slots filled from the top
constexpr int FUZZ_KINDS = 3;

struct Names {
    std::vector<std::pair<std::string, int>> list;
    size_t next = 0;
};

int give_name(void *context, const char **name, int *kind) {
    Names *names = static_cast<Names *>(context);
    if (names->next >= names->list.size()) return 0;
    *name = names->list[names->next].first.c_str();
    *kind = names->list[names->next].second;
    names->next++;
    return 1;
}

// Splits the input as the header describes; returns the options byte.
int parse(const uint8_t *data, size_t size, std::string *filter, Names *names) {
    size_t at = 1;
    while (at < size && data[at] != '\n' && filter->size() < FILESEL_FILTER_SIZE - 1)
        *filter += static_cast<char>(data[at++]);
    while (at < size && data[at] != '\n')
        at++;
    at++;
    while (at < size) {
        const int kind = data[at++] % FUZZ_KINDS;
        std::string name;
        while (at < size && data[at] != '\0')
            name += static_cast<char>(data[at++]);
        at++;
        names->list.push_back({name, kind});
    }
    return data[0];
}

DirEntry entry_of(const std::string &name, int kind) {
    DirEntry e = {};
    std::memcpy(e.name, name.c_str(), name.size() + 1);
    const size_t dot = name.rfind('.');
    e.stem_length = static_cast<int16_t>(dot == std::string::npos ? name.size() : dot);
    e.is_directory = kind == FILESEL_KIND_DIRECTORY;
    return e;
}

bool before(const DirEntry &a, const DirEntry &b) {
    const int kind = filesel_compare_kind(&a, &b);
    return kind != 0 ? kind < 0 : filesel_compare_name(&a, &b) < 0;
}

// The names a read lists, sorted as the table is.
std::vector<DirEntry> listable(const Names &names) {
    std::vector<DirEntry> all;
    for (const auto &[name, kind] : names.list)
        if (!name.empty() && name[0] != '.' && name.size() < FILESEL_ENTRY_NAME_SIZE &&
            kind != FILESEL_KIND_GONE)
            all.push_back(entry_of(name, kind));
    std::sort(all.begin(), all.end(), before);
    return all;
}

void check_table(const std::vector<DirEntry> &all, int cap) {
    const int kept = std::min<int>(cap, static_cast<int>(all.size()));
    if (filesel_entry_count != kept) fuzz_fail("the table holds another count than the cap allows");
    if (filesel_entries_left_out() != (static_cast<int>(all.size()) > cap))
        fuzz_fail("entries left out without the marker, or the marker without");
    int dirs = 0;
    for (int i = 0; i < kept; i++) {
        const DirEntry *e = filesel_entry(i);
        if (std::strcmp(e->name, all[i].name) != 0 || e->is_directory != all[i].is_directory)
            fuzz_fail("the table is not the first entries in sorted order");
        dirs += e->is_directory;
    }
    if (filesel_dir_count != dirs) fuzz_fail("the directory count is wrong");
}

bool passes(const DirEntry *e, const char *filter) {
    if (filter[0] == '\0') return true;
    const char *dot = std::strrchr(filter, '.');
    if (!dot) return fnmatch(filter, e->name, 0) == 0;
    return fnmatch(dot + 1, filesel_entry_extension(e), 0) == 0;
}

void check_shown(const char *filter) {
    std::vector<int> want;
    for (int i = 0; i < filesel_entry_count; i++)
        if (i < filesel_dir_count || passes(filesel_entry(i), filter)) want.push_back(i);
    if (filesel_entries_left_out()) want.push_back(filesel_entry_count);
    if (filesel_shown_count != static_cast<int>(want.size())) fuzz_fail("shown count is wrong");
    for (size_t p = 0; p < want.size(); p++)
        if (filesel_shown_entry(static_cast<int>(p)) != want[p]) fuzz_fail("shown list is wrong");
}

void check_slots(int scroll) {
    filesel_scroll = scroll;
    filesel_fill_slots(0);
    for (int s = 0; s < FILESEL_SLOT_COUNT; s++) {
        const TreeObject &slot = filesel_tree[FILESEL_OBJ_SLOT_FIRST + s];
        if (std::strlen(slot.spec.string) > FILESEL_SLOT_CHARS) fuzz_fail("slot text too long");
        const int p = scroll + s;
        if (filesel_entries_left_out() && p == filesel_shown_count - 1 &&
            (std::strcmp(slot.spec.string, FILESEL_MORE_TEXT) != 0 ||
             !(slot.flags & OBJ_FLAG_DISABLED)))
            fuzz_fail("the marker's slot does not show it disabled");
    }
}

void check_pages() {
    int page = 0;
    for (; page < FUZZ_PAGES_MAX && page * FILESEL_SCROLL_STEP < filesel_shown_count; page++)
        check_slots(page * FILESEL_SCROLL_STEP);
    const int last = (filesel_shown_count - 1) / FILESEL_SCROLL_STEP * FILESEL_SCROLL_STEP;
    if (last >= page * FILESEL_SCROLL_STEP) check_slots(last);
    filesel_scroll = 0;
}

} // namespace

HS_FUZZ_TARGET(listing) {
    fuzz_start_toolkit();
    if (size == 0) return 0;
    std::string filter;
    Names names;
    const int options = parse(data, size, &filter, &names);
    const int cap = FUZZ_CAPS[options & 3];
    const int path_lengths[] = {1, 5, 200, 250};
    const int length = path_lengths[options >> 2 & 3];
    char path[FILESEL_PATH_SIZE];
    std::memset(path, 'p', static_cast<size_t>(length));
    path[0] = path[length - 1] = '/';
    path[length] = '\0';
    filesel_path = path;
    std::snprintf(filesel_filter, sizeof filesel_filter, "%s", filter.c_str());
    filesel_set_entry_cap(cap);
    filesel_list_names(give_name, &names);
    filesel_set_entry_cap(FILESEL_MAX_ENTRIES);
    check_table(listable(names), cap);
    check_shown(filesel_filter);
    check_pages();
    for (const char *again : {"*.*", "", "[", "*.[!a-", "x"}) {
        std::snprintf(filesel_filter, sizeof filesel_filter, "%s", again);
        filesel_apply_filter();
        check_shown(filesel_filter);
        check_pages();
    }
    return 0;
}
