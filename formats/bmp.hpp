// The Windows bitmap (BMP) with a colour table: 1, 4 and 8 bits per pixel,
// uncompressed or run-length encoded (RLE4, RLE8), rows stored bottom-up or
// top-down, with a header of 12 (OS/2 and Windows 2), 40, 108 or 124 bytes.
// Read into an indexed image and written as 8 bits uncompressed.
//
// Uses: formats/indexed (the record, the result convention, the limits),
// formats/byteorder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/indexed.hpp"
#include "formats/truecolour.hpp"

// The file header: 14 bytes, little-endian.
constexpr size_t FMT_BMP_FILE_HEADER_SIZE = 14;
constexpr size_t FMT_BMP_MAGIC_AT = 0;        // "BM"
constexpr size_t FMT_BMP_FILE_SIZE_AT = 2;    // 32-bit: the file's length (not relied on)
constexpr size_t FMT_BMP_DATA_OFFSET_AT = 10; // 32-bit: where the pixel data starts

// The information header that follows, at offset 14. Its first field is its
// own size, which says which of the layouts it is.
constexpr size_t FMT_BMP_INFO_AT = FMT_BMP_FILE_HEADER_SIZE;
constexpr uint32_t FMT_BMP_CORE_SIZE = 12; // BITMAPCOREHEADER
constexpr uint32_t FMT_BMP_INFO_SIZE = 40; // BITMAPINFOHEADER
constexpr uint32_t FMT_BMP_V4_SIZE = 108;  // BITMAPV4HEADER
constexpr uint32_t FMT_BMP_V5_SIZE = 124;  // BITMAPV5HEADER

// Fields of the 12-byte core header (offsets from FMT_BMP_INFO_AT).
constexpr size_t FMT_BMP_CORE_WIDTH_AT = 4;  // 16-bit
constexpr size_t FMT_BMP_CORE_HEIGHT_AT = 6; // 16-bit, rows bottom-up
constexpr size_t FMT_BMP_CORE_PLANES_AT = 8; // 16-bit: 1
constexpr size_t FMT_BMP_CORE_BITS_AT = 10;  // 16-bit bits per pixel

// Fields of the 40-byte header, which the 108- and 124-byte ones begin with.
constexpr size_t FMT_BMP_WIDTH_AT = 4;        // 32-bit signed
constexpr size_t FMT_BMP_HEIGHT_AT = 8;       // 32-bit signed: below 0 for top-down rows
constexpr size_t FMT_BMP_PLANES_AT = 12;      // 16-bit: 1
constexpr size_t FMT_BMP_BITS_AT = 14;        // 16-bit bits per pixel
constexpr size_t FMT_BMP_COMPRESSION_AT = 16; // 32-bit: FMT_BMP_RGB, _RLE8 or _RLE4
constexpr size_t FMT_BMP_IMAGE_SIZE_AT = 20; // 32-bit: bytes of pixel data (0 allowed uncompressed)
constexpr size_t FMT_BMP_X_PPM_AT = 24;      // 32-bit pixels per metre
constexpr size_t FMT_BMP_Y_PPM_AT = 28;
constexpr size_t FMT_BMP_COLOURS_USED_AT = 32;      // 32-bit: colour table entries, 0 for 2^bits
constexpr size_t FMT_BMP_COLOURS_IMPORTANT_AT = 36; // 32-bit: not looked at

constexpr uint32_t FMT_BMP_RGB = 0;
constexpr uint32_t FMT_BMP_RLE8 = 1;
constexpr uint32_t FMT_BMP_RLE4 = 2;
constexpr uint32_t FMT_BMP_BITFIELDS = 3;      // truecolour: masks of red, green, blue
constexpr uint32_t FMT_BMP_ALPHABITFIELDS = 6; // and of alpha

// The colour table follows the information header: 3 bytes an entry (blue,
// green, red) after a core header, 4 bytes (blue, green, red, 0) otherwise.
constexpr size_t FMT_BMP_CORE_ENTRY_SIZE = 3;
constexpr size_t FMT_BMP_ENTRY_SIZE = 4;

// What the file header and every information header say, as both readers
// (fmt_bmp_read, fmt_bmp_read_truecolour) take them.
struct FmtBmpHeaders {
    uint32_t info_size;         // FMT_BMP_CORE_SIZE, _INFO_SIZE, _V4_SIZE or _V5_SIZE
    int64_t width, height;      // height as a count of rows, whichever way they run
    bool top_down;              // rows stored from the top (a 40-byte or longer header only)
    uint32_t bits, compression; // compression FMT_BMP_RGB for a core header
    uint32_t colours_used;      // table entries, 0 for 2^bits (always 0 for a core header)
    uint64_t data_at;           // where the pixel data starts (not checked against the size)
};

// Reads the headers of a BMP file. Returns 1, or 0 with a reason and
// *headers unspecified: not a BMP, a header size not one of the four, a
// header that runs past the end of the file, or a plane count other than 1.
int fmt_bmp_read_headers(const uint8_t *bytes, size_t size, FmtBmpHeaders *headers,
                         const char **reason);

// Run-length codes: a count of 1 or more then a value is a run; a count of 0
// is an escape whose next byte is one of these, or 3 or more for that many
// literal pixels (padded to an even number of bytes).
constexpr uint8_t FMT_BMP_RLE_END_OF_LINE = 0;
constexpr uint8_t FMT_BMP_RLE_END_OF_BITMAP = 1;
constexpr uint8_t FMT_BMP_RLE_DELTA = 2; // then two bytes: right by, down by
// Pixels an RLE file may give per byte of its data at most. A run gives 255
// pixels for 2 bytes, but an end of line, a delta or the end of the bitmap
// skips any number, so a bound has to be chosen: a file whose every line
// ends with its own 2-byte escape stays under it up to 8192 pixels wide.
// Larger claims are refused rather than allocated.
constexpr int64_t FMT_BMP_RLE_EXPANSION = 4096;

// Whether the bytes begin as a BMP file does ("BM" then a header size that
// this reader knows).
int fmt_bmp_is(const uint8_t *bytes, size_t size);

// Reads a BMP file from memory into image. Pixels outside what RLE data sets
// (after an end of line, a delta or the end of the bitmap) are index 0; RLE
// pixels past the end of their line are dropped; RLE data may stop without
// the end of the bitmap once its last line is complete. Every
// pixel's index must lie in the colour table. Returns 1, or 0 with a reason:
// not a BMP, a header size or depth or compression that is not one of the
// above, a size over the limits or over what the data can hold, a colour
// table or pixel data that runs past the end of the file, RLE codes that run
// past the last line or the file, or an index outside the colour table.
int fmt_bmp_read(const uint8_t *bytes, size_t size, FmtIndexedImage *image, const char **reason);

// Writes the image as a BMP with a 40-byte header: 8 bits per pixel,
// uncompressed, rows bottom-up padded to 4 bytes, a colour table of exactly
// the palette's length (its count in the colours-used field). The
// transparent index is not kept (BMP has none). Returns 1 with out replaced
// by the file's bytes, or 0 with a reason when the image is not valid.
int fmt_bmp_write(const FmtIndexedImage &image, std::vector<uint8_t> *out, const char **reason);

// Whether the bytes begin as a BMP of 16, 24 or 32 bits per pixel, which
// fmt_bmp_read_truecolour reads and fmt_bmp_read does not.
int fmt_bmp_is_truecolour(const uint8_t *bytes, size_t size);

// Reads a truecolour BMP from memory into image: 16, 24 or 32 bits per
// pixel, uncompressed, rows bottom-up or top-down. Without bit fields 16
// bits are 5 bits a colour, 24 and 32 bits blue, green, red (the fourth byte
// of 32 is not alpha); with BI_BITFIELDS (16 or 32 bits) the masks after a
// 40-byte header or inside a 108- or 124-byte one say where red, green and
// blue stand, and alpha too in the longer headers or with
// BI_ALPHABITFIELDS. A channel of fewer than 8 bits is widened by repeating
// its bits. An alpha mask over pixels whose alpha is all 0 counts as none
// (image.alpha false, every pixel opaque). Returns 1, or 0 with a reason:
// not a BMP, a header, plane count, depth or compression not one of the
// above, a mask that is empty, not one run of bits, wider than the pixel or
// overlapping another, a size over the limits, pixel data that runs past
// the end of the file, or no memory for the pixels.
int fmt_bmp_read_truecolour(const uint8_t *bytes, size_t size, FmtTruecolourImage *image,
                            const char **reason);
