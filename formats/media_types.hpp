// The media types (MIME types) of the image formats, as the desktop names
// the files it hands to the program: one entry for every format of the image
// table (formats/images), the names desktops know it by (a type and its
// aliases). The desktop entry, the metainfo and the mailcap entry are
// made from them at build time (tools/media_types.cpp).
//
// Uses: formats/images (the formats' kinds).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "formats/images.hpp"

constexpr int FMT_MEDIA_TYPES_MAX = 2; // names of one format

struct FmtMediaTypes {
    FmtImageKind kind;
    int8_t count; // names in types, 1 or more
    std::array<const char *, FMT_MEDIA_TYPES_MAX> types;
};

inline constexpr FmtMediaTypes FMT_MEDIA_TYPES[] = {
    {.kind = FmtImageKind::pcx, .count = 2, .types = {"image/x-pcx", "image/vnd.zbrush.pcx"}},
    {.kind = FmtImageKind::png, .count = 1, .types = {"image/png"}},
    {.kind = FmtImageKind::gif, .count = 1, .types = {"image/gif"}},
    {.kind = FmtImageKind::bmp, .count = 2, .types = {"image/bmp", "image/x-bmp"}},
    {.kind = FmtImageKind::lbm, .count = 1, .types = {"image/x-ilbm"}},
};

// The index of a kind's entry in FMT_MEDIA_TYPES, or -1 when it has none.
constexpr int fmt_media_types_index(FmtImageKind kind) {
    for (size_t i = 0; i < std::size(FMT_MEDIA_TYPES); i++)
        if (FMT_MEDIA_TYPES[i].kind == kind) return static_cast<int>(i);
    return -1;
}

// Every format the program reads has its media types.
constexpr bool fmt_every_format_has_media_types() {
    for (const FmtImageFormat &format : fmt_image_formats()) {
        const int i = fmt_media_types_index(format.kind);
        if (i < 0 || FMT_MEDIA_TYPES[i].count < 1) return false;
    }
    return true;
}
static_assert(fmt_every_format_has_media_types(), "an image format without its media types");
