// The image formats the program reads and writes, one table entry each: its
// name, its extension, a test on the first bytes of a file, and its reader
// and writer of the decoded pixels. Everything that names the image formats
// (the batch command's usage, the selectors' filters, the completion) takes
// them from this table.
//
// Uses: formats/pcx (the one image format), formats/fileio (failure records).
#pragma once
#include <cstdint>
#include <span>

#include "formats/fileio.hpp"
#include "formats/pcx.hpp"

// Whether the first size bytes of a file (at least sniff_size of them, or the
// whole file when it is shorter) are of this format.
using FmtImageSniff = int (*)(const uint8_t *bytes, int64_t size);
// Reads and decodes the file at path; 1, or 0 with the failure filled in.
using FmtImageReader = int (*)(const char *path, FmtPcxImage *image, PalFailure *failure);
// Encodes the image with the palette and writes it to path (replacing the
// file in one step); 1, or 0 with the failure filled in.
using FmtImageWriter = int (*)(const char *path, const FmtPcxImage &image,
                               const uint8_t (*palette)[3], PalFailure *failure);

// One image format.
struct FmtImageFormat {
    const char *name;      // in words, as the usage names it
    const char *extension; // the files' extension, with its dot
    int32_t sniff_size;    // the bytes sniff looks at
    FmtImageSniff sniff;
    FmtImageReader read;
    FmtImageWriter write;
};

inline constexpr FmtImageFormat FMT_IMAGE_FORMATS[] = {
    {.name = "PCX",
     .extension = FMT_PCX_EXTENSION,
     .sniff_size = FMT_PCX_SNIFF_SIZE,
     .sniff = fmt_pcx_sniff,
     .read = fmt_pcx_read_pixels_file,
     .write = fmt_pcx_write_pixels_file},
};

// Every image format.
constexpr std::span<const FmtImageFormat> fmt_image_formats() {
    return FMT_IMAGE_FORMATS;
}

// The format whose test the first bytes pass; null when none does.
const FmtImageFormat *fmt_image_format_of(const uint8_t *bytes, int64_t size);
