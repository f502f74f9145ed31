// Writes a file of the desktop (the desktop entry, the AppStream metainfo,
// the mailcap entry) from its template with the media types of every image
// format the program reads, in the image table's order:
//   huesmith-media-types TEMPLATE OUTPUT
// "%HS_MEDIA_TYPES%" becomes every type, each followed by ';' (the desktop
// entry's MimeType); a line holding "%HS_MEDIA_TYPE%" is written once for
// each type, with the type in its place. Every other line is copied. Exits 1
// with a message when a file cannot be read or written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "formats/images.hpp"
#include "formats/media_types.hpp"

namespace {

constexpr std::string_view ALL_TYPES = "%HS_MEDIA_TYPES%";
constexpr std::string_view ONE_TYPE = "%HS_MEDIA_TYPE%";

std::vector<std::string> media_types() {
    std::vector<std::string> all;
    for (const FmtImageFormat &format : fmt_image_formats()) {
        const FmtMediaTypes &entry = FMT_MEDIA_TYPES[fmt_media_types_index(format.kind)];
        for (int i = 0; i < entry.count; i++)
            all.emplace_back(entry.types[static_cast<size_t>(i)]);
    }
    return all;
}

std::string replaced(std::string line, std::string_view token, const std::string &by) {
    for (size_t at = line.find(token); at != std::string::npos;
         at = line.find(token, at + by.size()))
        line.replace(at, token.size(), by);
    return line;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: huesmith-media-types TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "huesmith-media-types: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::vector<std::string> types = media_types();
    std::string joined;
    for (const std::string &type : types)
        joined.append(type).append(";");
    std::ofstream out(argv[2], std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(ONE_TYPE) != std::string::npos) {
            for (const std::string &type : types)
                out << replaced(line, ONE_TYPE, type) << '\n';
        } else {
            out << replaced(line, ALL_TYPES, joined) << '\n';
        }
    }
    out.close();
    if (!out || in.bad()) {
        std::cerr << "huesmith-media-types: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
