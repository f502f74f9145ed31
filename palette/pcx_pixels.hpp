// The pixel path of a 256-colour PCX: its run-length encoded data decoded
// into a buffer of palette indices, one byte per pixel, and a PCX encoded
// back from such a buffer and a palette. The per-colour rewrite
// (palette/rewrite) changes indices inside the encoded data; this module is
// for work that needs each pixel on its own, such as error diffusion.
//
// Uses: palette/imageset (pal_check_pcx, the PCX layout constants),
// palette/fileio (reading and writing files, failure records).
#pragma once
#include <cstdint>
#include <memory>

#include "palette/fileio.hpp"

constexpr int PAL_PCX_MARKER = 12; // the byte in front of the 768-byte palette

// Header fields the pixel path reads (little-endian 16-bit values).
constexpr int PAL_PCX_X_MIN = 4;
constexpr int PAL_PCX_Y_MIN = 6;
constexpr int PAL_PCX_X_MAX = 8;
constexpr int PAL_PCX_Y_MAX = 10;
constexpr int PAL_PCX_LINE_BYTES = 66;

// A decoded image. Owns its pixels.
struct PalPixelImage {
    uint8_t header[128];               // the file's header as it stood
    int32_t width, height;             // from the header's window: max - min + 1
    int32_t line_bytes;                // encoded bytes per line, width or more
    std::unique_ptr<uint8_t[]> pixels; // width * height palette indices, row by row,
                                       // without the padding bytes at the line ends
    uint8_t palette[256][3];           // the file's palette, all 8 bits as stored
};

// Decodes the bytes of a PCX file. The file must pass pal_check_pcx (the
// engine's check: manufacturer 10, run-length encoding 1, 8 bits per pixel,
// one plane, at least 898 bytes); its window must be at least 1 by 1 with at
// least width bytes per line. The data is read as the engine reads it, one
// stream of codes from offset 128 while the position is below size - 769 (a
// byte of 192 or more repeats the next byte by its low six bits); runs may
// cross line ends, codes beyond the last line are ignored, and the marker
// byte is not looked at. Returns 1 with the image filled in, or 0 with
// *reason (when not null) saying why: the check failed ("Not a 256 color
// pcx"), the window is empty or wider than its lines, the data ends before
// the last line, the image would be too large for a file, or memory ran out. The image is left
// empty on failure.
int pal_decode_pcx(const uint8_t *bytes, int32_t size, PalPixelImage *image, const char **reason);

// Reads and decodes the file at path. Returns 1, or 0 with the failure
// filled in: PAL_FAILURE_SYSTEM when the file cannot be read,
// PAL_FAILURE_REFUSED with the reason of pal_decode_pcx otherwise.
int pal_read_pixels_file(const char *path, PalPixelImage *image, PalFailure *failure);

// The largest encoding of an image with this window: the header, two bytes
// for every byte of every line, the marker and the palette.
int64_t pal_encoded_bound(int32_t line_bytes, int32_t height);

// Encodes the image's header unchanged, then each line of line_bytes bytes
// (the pixels, then zeros for the padding) on its own: a run of 2 to 63 equal
// bytes as 192 + length and the byte, a single byte below 192 as itself and
// one of 192 or more as 193 and the byte; then the marker 12 and the 768
// bytes of palette (256 entries). Returns 1 with *out (new[]) and *size, or 0
// when the image has no pixels, is too large for a file, or memory ran out.
int pal_encode_pcx(const PalPixelImage &image, const uint8_t (*palette)[3],
                   std::unique_ptr<uint8_t[]> *out, int32_t *size);

// Encodes the image with the palette and writes it to path (replacing the
// file in one step, as pal_write_file does). Returns 1, or 0 with the failure
// filled in.
int pal_write_pixels_file(const char *path, const PalPixelImage &image, const uint8_t (*palette)[3],
                          PalFailure *failure);
