// The image formats the program reads and writes, one table entry each: its
// name, its extension, a test on the first bytes of a file, and its reader
// and writer of the decoded pixels. Everything that names the image formats
// (the batch command's usage, the selectors' filters, the completion) takes
// them from this table.
//
// The engine works on 256-colour PCX bytes. An image of another format is
// loaded as such bytes made in memory (fmt_image_load_file), its exact 8-bit
// palette and what its format keeps beside the pixels (transparency, a GIF's
// timing, an LBM's form) in an FmtImageOrigin; an output is encoded in its
// format from the pixels and palette the engine gives (fmt_image_encode).
//
// Uses: formats/pcx, formats/png, formats/gif, formats/bmp, formats/lbm (the
// codecs), formats/indexed (the neutral record), formats/fileio (failure
// records), formats/messages (the refusals beside the codecs' own).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "formats/fileio.hpp"
#include "formats/indexed.hpp"
#include "formats/messages.hpp"
#include "formats/pcx.hpp"
#include "formats/truecolour.hpp"

// The image formats, in the table's order.
enum class FmtImageKind : int8_t { pcx, png, gif, bmp, lbm };

// Whether the first size bytes of a file (at least sniff_size of them, or the
// whole file when it is shorter) are of this format.
using FmtImageSniff = int (*)(const uint8_t *bytes, int64_t size);
// Reads and decodes the file at path; 1, or 0 with the failure filled in.
using FmtImageReader = int (*)(const char *path, FmtPcxImage *image, PalFailure *failure);
// Encodes the image with the palette and writes it to path (replacing the
// file in one step); 1, or 0 with the failure filled in.
using FmtImageWriter = int (*)(const char *path, const FmtPcxImage &image,
                               const uint8_t (*palette)[3], PalFailure *failure);

// The first bytes the tests of the codecs other than PCX look at.
constexpr int32_t FMT_PNG_SNIFF_SIZE = 8;  // the signature
constexpr int32_t FMT_GIF_SNIFF_SIZE = 6;  // "GIF89a"
constexpr int32_t FMT_BMP_SNIFF_SIZE = 18; // "BM", then the header size at 14
constexpr int32_t FMT_LBM_SNIFF_SIZE = 12; // "FORM", its length, its type

int fmt_png_sniff(const uint8_t *bytes, int64_t size);
int fmt_gif_sniff(const uint8_t *bytes, int64_t size);
int fmt_bmp_sniff(const uint8_t *bytes, int64_t size);
int fmt_lbm_sniff(const uint8_t *bytes, int64_t size);

// Reads any image format into the PCX image record (every palette entry past
// the file's own is black). As fmt_pcx_read_pixels_file for a PCX.
int fmt_image_read_pixels_file(const char *path, FmtPcxImage *image, PalFailure *failure);
// Writes the image and its 256 palette entries in the format of the kind.
template <FmtImageKind Kind>
int fmt_image_write_pixels_file(const char *path, const FmtPcxImage &image,
                                const uint8_t (*palette)[3], PalFailure *failure);

// One image format.
struct FmtImageFormat {
    const char *name;      // in words, as the usage names it
    const char *extension; // the files' extension, with its dot
    const char *word;      // the word of --format, lower case
    FmtImageKind kind;
    int32_t sniff_size; // the bytes sniff looks at
    FmtImageSniff sniff;
    FmtImageReader read;
    FmtImageWriter write;
};

inline constexpr FmtImageFormat FMT_IMAGE_FORMATS[] = {
    {.name = "PCX",
     .extension = FMT_PCX_EXTENSION,
     .word = "pcx",
     .kind = FmtImageKind::pcx,
     .sniff_size = FMT_PCX_SNIFF_SIZE,
     .sniff = fmt_pcx_sniff,
     .read = fmt_pcx_read_pixels_file,
     .write = fmt_pcx_write_pixels_file},
    {.name = "PNG",
     .extension = ".png",
     .word = "png",
     .kind = FmtImageKind::png,
     .sniff_size = FMT_PNG_SNIFF_SIZE,
     .sniff = fmt_png_sniff,
     .read = fmt_image_read_pixels_file,
     .write = fmt_image_write_pixels_file<FmtImageKind::png>},
    {.name = "GIF",
     .extension = ".gif",
     .word = "gif",
     .kind = FmtImageKind::gif,
     .sniff_size = FMT_GIF_SNIFF_SIZE,
     .sniff = fmt_gif_sniff,
     .read = fmt_image_read_pixels_file,
     .write = fmt_image_write_pixels_file<FmtImageKind::gif>},
    {.name = "BMP",
     .extension = ".bmp",
     .word = "bmp",
     .kind = FmtImageKind::bmp,
     .sniff_size = FMT_BMP_SNIFF_SIZE,
     .sniff = fmt_bmp_sniff,
     .read = fmt_image_read_pixels_file,
     .write = fmt_image_write_pixels_file<FmtImageKind::bmp>},
    {.name = "LBM",
     .extension = ".lbm",
     .word = "lbm",
     .kind = FmtImageKind::lbm,
     .sniff_size = FMT_LBM_SNIFF_SIZE,
     .sniff = fmt_lbm_sniff,
     .read = fmt_image_read_pixels_file,
     .write = fmt_image_write_pixels_file<FmtImageKind::lbm>},
};

// Every image format.
constexpr std::span<const FmtImageFormat> fmt_image_formats() {
    return FMT_IMAGE_FORMATS;
}

// The entry of a kind.
const FmtImageFormat &fmt_image_format(FmtImageKind kind);

// The format whose test the first bytes pass; null when none does.
const FmtImageFormat *fmt_image_format_of(const uint8_t *bytes, int64_t size);
// The format whose extension the name ends in (of either case); null when none.
const FmtImageFormat *fmt_image_format_named(const char *name);
// The format whose --format word is word; null when none.
const FmtImageFormat *fmt_image_format_by_word(const char *word);
// The format of a file: by its first bytes, else by its name; PCX when
// neither tells (or the file cannot be read).
FmtImageKind fmt_image_kind_of_file(const char *path);

// What an image of another format than PCX keeps beside its pixels and
// palette, for an output in its format.
struct FmtImageOrigin {
    FmtImageKind kind = FmtImageKind::pcx;
    int16_t colours = 0;                         // the file's palette entries (0 for a PCX)
    int16_t transparent = -1;                    // its transparent index, -1 for none
    FmtRgb8 exact[256] = {};                     // its palette, all 8 bits as the file holds them
    FmtLbmForm lbm = {};                         // an LBM's form
    int32_t canvas_width = 0, canvas_height = 0; // a GIF's canvas
    int32_t left = 0, top = 0;                   // and the frame's place on it
    int32_t delay = 0;
    uint8_t disposal = FMT_GIF_DISPOSE_UNSPECIFIED;
    int32_t loops = -1;
    int16_t frame = 0;       // a GIF's frame that the image is (0 for the first)
    int16_t frames = 1;      // and the frames of its file (1 for a still image)
    bool truecolour = false; // the file held direct colours, made indexed at its load
    uint8_t background = 0;  // a GIF's background index
};

// Reads the whole file at path as fmt_pcx_read_file does. A file of another
// image format (by its first bytes) is decoded and given as the bytes of a
// 256-colour PCX of the same pixels (one line of exactly width bytes per
// row, the file's palette in the first entries with all 8 bits, black after
// them), with *origin filled in; a PCX is given as it is, origin's kind pcx.
// The format is the one the first bytes pass the test of, else the one the
// name's extension gives (a PCX named .png is a PCX). An animated GIF gives
// its first frame as the image (the frame's own rectangle, table and
// transparent index), origin->frames its number of frames.
// A truecolour PNG or BMP is made indexed by fmt_truecolour_to_indexed with
// the plan (null: the default plan, the image's own colours at the default
// alpha cut), origin->truecolour set, and its decoded pixels moved to the
// plan's keep when it gives one.
// Returns 1, or 0 with *buffer empty and the failure filled in: a system
// failure, a damaged file of a known format (the codec's reason, naming the
// format), or "Not a 256 color pcx" for any other file.
int fmt_image_load_file(const char *path, PalBuffer *buffer, int32_t *size, FmtImageOrigin *origin,
                        PalFailure *failure, const FmtTruecolourPlan *plan = nullptr);
// As fmt_image_load_file, for frame `frame` of a GIF (origin->frame is it);
// any other file has only frame 0 (another is refused as no such frame).
int fmt_image_load_frame_file(const char *path, int frame, PalBuffer *buffer, int32_t *size,
                              FmtImageOrigin *origin, PalFailure *failure,
                              const FmtTruecolourPlan *plan = nullptr);

// As fmt_image_load_file, on the bytes of a file already read (name, which
// may be null, only tells the format when the bytes do not); a PCX's bytes
// are copied. Returns 1, or 0 with a reason.
int fmt_image_load_bytes(const char *name, const uint8_t *bytes, int32_t size, PalBuffer *buffer,
                         int32_t *out_size, FmtImageOrigin *origin, const char **reason,
                         const FmtTruecolourPlan *plan = nullptr);
// As fmt_image_load_bytes, for frame `frame` (as fmt_image_load_frame_file).
int fmt_image_load_frame_bytes(const char *name, const uint8_t *bytes, int32_t size, int frame,
                               PalBuffer *buffer, int32_t *out_size, FmtImageOrigin *origin,
                               const char **reason, const FmtTruecolourPlan *plan = nullptr);

// The number of frames of the file at path: a GIF's (by its first bytes or
// its name), 1 for any other file, and 1 when the file is not a regular
// file (a pipe is never opened), cannot be read or is damaged (its load then
// tells why).
int fmt_image_frame_count(const char *path);

// Whether the bytes are an image of another format than PCX by their first
// bytes.
inline int fmt_image_other_than_pcx(const uint8_t *bytes, int64_t size) {
    const FmtImageFormat *format = fmt_image_format_of(bytes, size);
    return format && format->kind != FmtImageKind::pcx;
}

// The palette of an image of another format than PCX (by its first bytes; a
// GIF's first frame's): its entries in file order into palette (room for
// 256) and their number into *count (a palette PNG's PLTE whatever its
// alpha). A truecolour image of at most 256
// pixels, or of one row or one column (a strip), gives its pixels' colours
// in the order of their first pixel, each colour once (alpha not looked
// at). Returns 1, or 0 with the codec's reason, or for a truecolour image
// FMT_MSG_STRIP_COLOURS (a strip of more than 256 colours) or
// FMT_MSG_NOT_A_STRIP (more than 256 pixels in more than one row and column).
// *truecolour (when not null) tells whether the colours are a truecolour
// image's pixels.
int fmt_image_palette(const uint8_t *bytes, size_t size, FmtRgb8 *palette, int *count,
                      const char **reason, bool *truecolour = nullptr);

// What an output needs beside its pixels.
struct FmtImageOutput {
    FmtImageKind kind;            // the format written
    int png_bits;                 // 8, or FMT_PNG_BITS_AUTO
    const FmtImageOrigin *origin; // the input's (its transparency, timing, form); may be null
};

// Encodes pixels (width * height indices, row by row) with the palette's
// first length entries (1 to 256; every index must be below it) in the
// output's format. transparent is the output's transparent index or -1. A
// PCX gets the header of a 256-colour PCX of the size and all 256 entries of
// palette. Returns 1 with out replaced by the file's bytes, or 0 with a
// reason.
int fmt_image_encode(const FmtImageOutput &output, const uint8_t *pixels, int32_t width,
                     int32_t height, const uint8_t (*palette)[3], int length, int transparent,
                     std::vector<uint8_t> *out, const char **reason);
