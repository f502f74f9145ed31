// The indexed PNG, through libspng: palette images at 1, 2, 4 and 8 bits with
// their tRNS, and greyscale images at 1 to 8 bits read as a palette of their
// grey levels; interlaced or not. Written as a palette image.
//
// Uses: formats/indexed (the record, the result convention, the limits),
// libspng.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/indexed.hpp"
#include "formats/truecolour.hpp"

// The eight bytes every PNG file begins with.
constexpr uint8_t FMT_PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Pixels a PNG's bytes can give at most per byte of file at 8 bits (zlib's
// deflate expands at most 1032 times); lower depths give 8 / bits as many.
constexpr int64_t FMT_PNG_EXPANSION = 1032;
// The writer's bit depth: 1, 2, 4 or 8, or this for the fewest of those that
// hold every index of the palette (a PLTE may not be longer than its depth
// can index, and the palette is written whole).
constexpr int FMT_PNG_BITS_AUTO = 0;
// The writer's zlib level: 3 packs indexed pictures within a few per cent of
// the default 6 at about half its time.
constexpr int FMT_PNG_COMPRESSION_LEVEL = 3;

// Whether the bytes begin with the PNG signature.
int fmt_png_is(const uint8_t *bytes, size_t size);

// Reads a PNG file from memory into image. A palette image gives its PLTE in
// order; its transparent index is the one entry whose tRNS alpha is 0 (all
// others 255). A greyscale image of b bits gives 2^b grey levels spread
// evenly from 0 to 255, its tRNS grey (when it names a level) as the
// transparent index. Returns 1, or 0 with a reason: not a PNG, a damaged file
// (libspng's own text after "PNG: "), truecolour, grey with alpha or 16 bits
// (refused: "PNG is not indexed (read as truecolour)" and the like;
// fmt_png_read_truecolour reads them), a
// tRNS with partial alpha or several transparent entries, a size over the
// limits or over what the file can hold, no PLTE, or an index outside it.
// NOTE: the text of a damaged file's reason lives in a buffer of this thread
// that the next PNG read replaces.
int fmt_png_read(const uint8_t *bytes, size_t size, FmtIndexedImage *image, const char **reason);

// Writes the image as a palette PNG (colour type 3, not interlaced) with a
// PLTE of exactly the palette's length, at the given bit depth (or the
// fewest bits that hold the palette's indices, for FMT_PNG_BITS_AUTO), and a tRNS
// only when the image has a transparent index (alpha 0 for it, 255 for the
// entries before it). Returns 1 with out replaced by the file's bytes, or 0
// with a reason: the image is not valid, bits is not 1, 2, 4, 8 or
// FMT_PNG_BITS_AUTO, the palette is longer than the bits hold, or libspng
// failed.
int fmt_png_write(const FmtIndexedImage &image, int bits, std::vector<uint8_t> *out,
                  const char **reason);

// Whether the bytes are a PNG that fmt_png_read_truecolour reads and
// fmt_png_read does not: colour type 2 (red, green, blue) or 6 (with alpha)
// at 8 or 16 bits, grey with alpha at 8 or 16 bits, grey at 16 bits, or a
// palette image whose tRNS gives an entry an alpha other than 0 and 255.
int fmt_png_is_truecolour(const uint8_t *bytes, size_t size);

// Reads such a PNG from memory into image as 8-bit red, green, blue and
// alpha (16-bit samples by their high byte; a tRNS colour transparent; grey
// as three equal components); image.alpha is set for an alpha channel or a
// tRNS. Returns 1, or 0 with a reason: not a PNG, a damaged file (libspng's
// text after "PNG: ", in a buffer of this thread as fmt_png_read's), an
// image fmt_png_read reads, a size over the limits or over what the file can
// hold, or no memory for the pixels.
int fmt_png_read_truecolour(const uint8_t *bytes, size_t size, FmtTruecolourImage *image,
                            const char **reason);

// The PLTE of a palette PNG (colour type 3), its entries in order into
// palette (room for 256) and their number into *count, whatever its tRNS
// holds. Returns 1, or 0 with a reason: not a PNG, a damaged header, not a
// palette image, or no PLTE.
int fmt_png_read_plte(const uint8_t *bytes, size_t size, FmtRgb8 *palette, int *count,
                      const char **reason);
