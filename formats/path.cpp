// The parts of a path.
#include "formats/path.hpp"

#include <cstdio>
#include <cstring>

// Splits a path by searching back for its last '/' or '.', and answers with views or pointers into
// the caller's text, so a result lasts only as long as that text. The extension search goes
// through the base name first, which keeps a dot in a folder out of it. Only the two joins build
// new text.
std::string_view fmt_path_base(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

const char *fmt_path_base(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string_view fmt_path_folder(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    size_t end = slash;
    // "a//b" cuts back to "a"; "//a" runs down to 0, and the first '/' is then given as the root.
    while (end > 0 && path[end - 1] == '/')
        end--;
    return end == 0 ? path.substr(0, 1) : path.substr(0, end);
}

size_t fmt_path_folder_length(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string_view fmt_path_extension(std::string_view path) {
    const std::string_view base = fmt_path_base(path);
    const size_t dot = base.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : base.substr(dot);
}

std::string fmt_path_join(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
    return joined;
}

int fmt_path_join(char *out, int size, const char *folder, const char *name) {
    const size_t length = std::strlen(folder);
    const char *between = (length == 0 || folder[length - 1] == '/') ? "" : "/";
    const int needed =
        std::snprintf(out, static_cast<size_t>(size), "%s%s%s", folder, between, name);
    // snprintf returns the length without the final null, so needed equal to size is already a
    // cut: "a/b" needs 3 and size 4.
    if (needed < 0 || needed >= size) {
        if (size > 0) out[0] = '\0';
        return 0;
    }
    return 1;
}
