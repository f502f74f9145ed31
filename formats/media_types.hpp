// The media types (MIME types) of the image formats, as the desktop names
// the files it hands to the program: one entry for every format of the image
// table (formats/images), its registered type first and the other names in
// use after it. The desktop entry, the metainfo and the mailcap entry are
// made from them at build time (tools/media_types.cpp).
//
// Uses: formats/images (the formats' kinds).
#pragma once
#include <array>
#include <span>
#include <string_view>

#include "formats/images.hpp"

constexpr int FMT_MEDIA_TYPES_MAX = 2; // names of one format

struct FmtMediaTypes {
    FmtImageKind kind;
    std::array<const char *, FMT_MEDIA_TYPES_MAX> types; // null after the last
};

inline constexpr FmtMediaTypes FMT_MEDIA_TYPES[] = {
    {.kind = FmtImageKind::pcx, .types = {"image/x-pcx", "image/vnd.zbrush.pcx"}},
    {.kind = FmtImageKind::png, .types = {"image/png", nullptr}},
    {.kind = FmtImageKind::gif, .types = {"image/gif", nullptr}},
    {.kind = FmtImageKind::bmp, .types = {"image/bmp", "image/x-bmp"}},
    {.kind = FmtImageKind::lbm, .types = {"image/x-ilbm", nullptr}},
};

// The entry of a kind, or null when the kind has none.
constexpr const FmtMediaTypes *fmt_media_types(FmtImageKind kind) {
    for (const FmtMediaTypes &entry : FMT_MEDIA_TYPES)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

// Every format the program reads has its media types.
constexpr bool fmt_every_format_has_media_types() {
    for (const FmtImageFormat &format : fmt_image_formats()) {
        const FmtMediaTypes *entry = fmt_media_types(format.kind);
        if (!entry || !entry->types[0]) return false;
    }
    return true;
}
static_assert(fmt_every_format_has_media_types(), "an image format without its media types");
