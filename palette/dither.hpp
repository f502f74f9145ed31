// Dithering an 8-bit RGB image to a palette: one palette index per pixel.
//
// Every kind works through a palette/distance finder, so that the finder's
// distance decides each nearest entry and its excluded entries (keys,
// transparent and reserved entries) are never a result. Exact colours are
// never dithered: a pixel whose colour is that of an allowed entry gets that
// entry (the lowest such index). In the error diffusions such a pixel spreads
// no error and the error that reaches it is dropped, so that flat areas of
// palette colours stay clean and no error crosses them.
// NOTE: a pixel of an excluded entry's colour (a key colour) is dithered
// like any other; the caller knows its key pixels and sets them afterwards.
//
// Each call owns all it works on: calls for different images may run on
// different threads at once, also with one shared finder, and give the same
// indices as one after the other.
//
// Uses: palette/distance (colours, the finder).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "palette/distance.hpp"

enum class PalDitherKind : uint8_t {
    none,        // the nearest entry of each pixel
    fs,          // Floyd-Steinberg error diffusion, serpentine
    atkinson,    // Atkinson's diffusion (3/4 of the error), serpentine
    sierra_lite, // Sierra's two-row lite filter, serpentine
    bayer2,      // ordered, 2x2 Bayer matrix
    bayer4,      // ordered, 4x4
    bayer8,      // ordered, 8x8
    positional,  // Knoll-Yliluoma pattern dithering on the 8x8 matrix
};

// A dither: its kind and its strength, from 0 (each pixel its nearest entry)
// to 1 (full).
struct PalDither {
    PalDitherKind kind;
    float strength;
};

constexpr int PAL_DITHER_ERROR_SIZE = 160; // room for pal_parse_dither's message

// Why pal_parse_dither refused a text: a message for the user, such as
// unknown dither kind "foo" (one of none, fs, ...).
struct PalDitherError {
    char text[PAL_DITHER_ERROR_SIZE];
};

// The kind's name, as pal_parse_dither reads it ("sierra-lite" for sierra_lite).
const char *pal_dither_name(PalDitherKind kind);

// Reads "KIND" or "KIND:STRENGTH": KIND one of none, fs, atkinson,
// sierra-lite, bayer2, bayer4, bayer8, positional; STRENGTH a decimal
// number from 0 to 1 ("0.5", "1", ".25"), 1 when not given. Returns 1 with
// *out set, or 0 with *out unchanged and error->text saying what is wrong:
// an unknown or empty kind, or a strength that is empty, not a number, or
// outside 0 to 1.
int pal_parse_dither(const char *text, PalDither *out, PalDitherError *error);

// An image of width x height 8-bit RGB pixels, row by row, no padding.
struct PalDitherImage {
    const PalRgb8 *pixels;
    int32_t width, height;
};

// Writes one palette index per pixel of image to out (width x height
// bytes), under the dither and the finder:
// - none: pal_nearest_find of each pixel; strength 0 of any kind is the same.
// - fs, atkinson, sierra_lite: each pixel's colour plus strength times the
//   error spread to it (rounded, each component held to 0..255) goes to its
//   nearest entry, and the difference between that colour and the entry's
//   is spread to the pixels not yet done; rows alternate left to right and
//   right to left, starting left to right.
// - bayer2, bayer4, bayer8: with M the n x n Bayer matrix (values 0 to
//   n * n - 1), each component of the pixel at (x, y) is moved by
//   round(spread * strength * ((M[y % n][x % n] + 0.5) / (n * n) - 0.5)),
//   held to 0..255, and the result goes to its nearest entry; spread is the
//   mean, over the allowed entries, of the rgb distance (square root of the
//   sum of squares) from each distinct allowed colour to the nearest other
//   one (0 when there is only one).
// - positional: for each pixel, 16 candidates are chosen in turn, each the
//   nearest entry to the pixel's colour plus strength times the error of
//   the candidates so far; sorted by luma (ties by index), the pixel takes
//   candidate M8[y % 8][x % 8] / 4. The same colour at the same place gives
//   the same index in every frame.
// Exact colours take their entry in every kind (see above). Returns 1, or 0
// with out unchanged when the working rows cannot be had or the image is
// empty (width or height below 1).
int pal_dither(const PalDitherImage &image, const PalNearest &nearest, const PalDither &dither,
               uint8_t *out);

// An error diffusion (fs, atkinson, sierra_lite) worked a line at a time,
// for an image read line by line: its lines, given in order from the top,
// get the indices pal_dither gives the whole image. Owned by one caller.
constexpr int PAL_DIFFUSION_ROWS = 3; // the rows of error: this one and the two below
struct PalDiffusion {
    const PalNearest *nearest;
    PalDitherKind kind;
    int32_t strength; // in 4096ths
    int32_t width, y; // the line width; the next line's number
    size_t stride;    // int32_t values a row of error holds, margins included
    std::unique_ptr<int32_t[]> store;
    int32_t *rows[PAL_DIFFUSION_ROWS];
};

// Starts a diffusion of the kind and strength of dither for lines of width
// pixels under the finder, which must outlive it. Returns 1, or 0 for a kind
// that is no error diffusion, a width below 1, or no memory.
int pal_diffusion_begin(PalDiffusion *out, const PalNearest &nearest, const PalDither &dither,
                        int32_t width);

// Writes the indices of the next line (width pixels) to out. exact, when
// given, holds each pixel's pal_nearest_exact answer (its lowest allowed
// entry of that very colour, or -1), which the caller may know cheaper (an
// indexed image's pixels by their index); the indices are the same.
void pal_diffusion_line(PalDiffusion &diffusion, const PalRgb8 *line, uint8_t *out,
                        const int16_t *exact = nullptr);

// The same for a line of an indexed image: line holds width indices into
// colours, exact_of each colour's exact entry as above (or -1). out may be
// line itself.
void pal_diffusion_indexed_line(PalDiffusion &diffusion, const uint8_t *line,
                                const PalRgb8 *colours, const int16_t *exact_of, uint8_t *out);

// The side of the kind's pattern: 2, 4 or 8 for bayer2, bayer4 and bayer8, 8
// for positional, 1 for none; 0 for the error diffusions, whose entries
// depend on the pixels before.
int pal_dither_pattern_size(PalDitherKind kind);

// For an image of few colours (an indexed image's palette), the pattern
// kinds as a table: with n = pal_dither_pattern_size(dither.kind), writes
// table[c * n * n + (y % n) * n + x % n] = the entry pal_dither gives a
// pixel of colour colours[c] at (x, y), for c from 0 to count - 1
// (count * n * n bytes). Returns 1, or 0 with table unchanged for an error
// diffusion, a count below 1, or no memory.
int pal_dither_pattern_table(const PalRgb8 *colours, int count, const PalNearest &nearest,
                             const PalDither &dither, uint8_t *table);
