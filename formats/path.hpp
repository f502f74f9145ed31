// The parts of a path as every file name is taken apart and put together:
// the name after the last '/', the folder before it, the extension of the
// name, and a folder and a name joined. Only '/' separates; nothing is looked
// up on the disk, and "." and ".." are names like any other.
//
// Uses: nothing from other modules.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The part after the last '/': the whole path when it has none, "" when it
// ends in '/'. The C string form points into path.
std::string_view fmt_path_base(std::string_view path);
const char *fmt_path_base(const char *path);

// The folder a name is looked up in: the part before the last '/' less the
// slashes that end it; "." for a path without '/', "/" for a name in the root
// ("/a", "//a"). A path that ends in '/' gives the folder before that slash
// ("a/b/" gives "a/b").
std::string_view fmt_path_folder(std::string_view path);

// The length of the folder part with its last '/' (0 when there is none):
// path's first that many characters name the folder as written.
size_t fmt_path_folder_length(std::string_view path);

// The extension of the base name: from its last '.' on, the dot included
// ("a.tar.gz" gives ".gz", ".profile" gives ".profile"); "" when the base
// name has no dot. A dot in the folder part does not count.
std::string_view fmt_path_extension(std::string_view path);

// Joins folder and name: the folder as it stands when it is empty or ends in
// '/', else with a '/' between. The C form writes into out (size bytes) and
// returns 1, or 0 when the result would not fit (out then holds "").
std::string fmt_path_join(std::string_view folder, std::string_view name);
int fmt_path_join(char *out, int size, const char *folder, const char *name);
