// Best-quality palettes: libimagequant chooses a palette of exactly the length
// asked for from a histogram of colours, optionally around fixed colours kept
// at their indices, with full 8-bit components; colours go to their nearest
// palette entry, or whole images are remapped pixel by pixel with error
// diffusion.
//
// Uses: nothing from other modules; libimagequant (GPL-3.0-or-later), whose
// OpenMP loops it keeps to the calling thread (omp_set_num_threads(1)).
#pragma once
#include <cstdint>

constexpr int PAL_QUANTIZE_MAX_COLOURS = 256; // the entries a PCX palette holds

// One colour of a histogram with its weight: the number of pixels that use
// it, times whatever favour the caller gives it (Blend counts the first
// image's pixels ten times).
struct PalColourCount {
    uint8_t rgb[3];
    uint32_t count; // 0: the colour takes no part
};

// Chooses a palette for the histogram's colours. The first fixed_count
// entries of palette are the fixed colours, unchanged and in their order
// (duplicates included); behind them come the chosen colours, none equal to
// a fixed colour or to another chosen one. The chosen colours lower the
// weighted sum of squared distances (red, green and blue on the 0-255 scale)
// from every histogram colour to its nearest entry: libimagequant picks them
// (from two starts, the better one kept), then k-means rounds and swaps of
// entries on the exact 8-bit values finish them. The same inputs give the
// same palette on every run and any number of processors.
// Length: let the room be min(wanted, 256) - fixed_count (nothing when that
// is below 1) and the new colours the distinct histogram colours of non-zero
// count that equal no fixed colour; then *length = fixed_count + min(room,
// new colours). When all new colours fit, they are the chosen ones, exactly
// and in the order of their first appearance in the histogram.
// Histogram entries may repeat a colour (their counts add up). palette must
// have room for 256 entries (fixed may be palette itself); entries behind the
// length are not written. Returns 1, or 0 when memory ran out or
// libimagequant failed (palette and *length may then hold anything), or when
// fixed_count is outside 0 to 256 or count is negative.
int pal_quantize(const PalColourCount *histogram, int32_t count, const uint8_t (*fixed)[3],
                 int fixed_count, int wanted, uint8_t (*palette)[3], int *length);

// For each of the count colours, the index of its nearest palette entry among
// the first length: least sum of squared differences of red, green and
// blue, an exact match at once, ties to the lowest index (the rule of the
// per-colour rewrite). A length of 0 gives 0 for every colour.
void pal_nearest_entries(const uint8_t (*colours)[3], int32_t count, const uint8_t (*palette)[3],
                         int length, int16_t *nearest);

// Remaps an image of palette indices (width * height, row by row, colours
// from source, 256 entries) to the first length entries of palette, writing
// the new indices to out (width * height bytes; it may be pixels itself).
// level 0 maps every pixel to the nearest entry of its colour, exactly as
// pal_nearest_entries does; above 0 (at most 1) libimagequant's Floyd-
// Steinberg error diffusion spreads each pixel's error over its neighbours,
// the more the higher the level, and less on edges and noise, which it finds
// in the image. Every index written is below length, and of
// entries with equal colours only the first is used. Returns 1, or 0 when
// length is outside 1 to 256, the size is not positive, or memory ran out or
// libimagequant failed (out may then hold anything).
int pal_dither_pixels(const uint8_t *pixels, int32_t width, int32_t height,
                      const uint8_t (*source)[3], const uint8_t (*palette)[3], int length,
                      float level, uint8_t *out);
