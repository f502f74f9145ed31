// Truecolour images: the record that the PNG and BMP readers fill for an
// image of direct colours (red, green, blue and alpha a pixel), and its
// conversion into an indexed image of at most 256 entries, which is the form
// the engine works on.
//
// The conversion: a pixel whose alpha is below the plan's cut is transparent,
// every other pixel is opaque (its alpha dropped). All transparent pixels
// share one entry, the indexed image's transparent index. The opaque pixels
// keep their colours exactly when they have few enough distinct ones;
// otherwise libimagequant chooses the entries from the image's full
// histogram, or, when the plan gives a palette, each pixel takes its nearest
// entry of that palette (which also gives the transparent pixels an entry of
// that palette that no opaque pixel takes).
//
// Uses: formats/indexed (the indexed record, the result convention, the
// limits), libimagequant (GPL-3.0-or-later), whose OpenMP loops it keeps to
// the calling thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/indexed.hpp"

// Bytes a pixel of FmtTruecolourImage takes: red, green, blue, alpha.
constexpr int FMT_RGBA_SIZE = 4;
// The alpha of a fully opaque pixel.
constexpr uint8_t FMT_ALPHA_OPAQUE = 255;
// The default cut: a pixel of alpha below it is transparent.
constexpr int FMT_ALPHA_CUT_DEFAULT = 128;
// The highest cut there is (every pixel but the fully opaque ones transparent).
constexpr int FMT_ALPHA_CUT_MAX = 255;

// An image of direct colours. A valid one has width and height within the
// limits of formats/indexed and width * height * 4 bytes in rgba (row by
// row, top row first). alpha tells whether the file had an alpha channel or
// a transparent colour (without one, every alpha is 255).
struct FmtTruecolourImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool alpha = false;
};

// How fmt_truecolour_to_indexed converts.
struct FmtTruecolourPlan {
    // Pixels of alpha below this (0 to 255) are transparent: 0 makes every
    // pixel opaque.
    int32_t alpha_cut = FMT_ALPHA_CUT_DEFAULT;
    // Null: the image's own colours. Else each opaque pixel goes to its
    // nearest entry (least sum of squared differences of red, green and
    // blue; ties to the lowest index) of these palette_length (1 to 256)
    // colours, skipping the entries whose byte in skip (when not null) is
    // not 0 unless every entry is skipped.
    const FmtRgb8 *palette = nullptr;
    int32_t palette_length = 0;
    const uint8_t *skip = nullptr;
    // Not null: the decoded image itself is moved here once it is made
    // indexed (formats/images' loads), for outputs mapped from each pixel's
    // own colour; left empty by a file that holds no direct colours.
    FmtTruecolourImage *keep = nullptr;
};

// Converts the image into indexed as described at the top:
// - transparent pixels (any when the image has some) take index 0, whose
//   colour is the first such pixel's colour when no opaque pixel has it on
//   6 bits a component, else the first colour of (255, 0, 255), then
//   the 6-bit grid from black, that no opaque pixel has on 6 bits;
// - the image's own colours, when the distinct opaque colours fit in the
//   room left (256, less the transparent entry): each at the next index, in
//   the order of their first pixel; beyond the room libimagequant chooses
//   that many colours from the histogram of the opaque pixels (all 8 bits,
//   no dithering) and each pixel takes its nearest of them;
// - with a plan's palette, when the image has transparent pixels or more
//   opaque colours than the room: its palette_length entries at their own
//   indices, each opaque pixel at its nearest (as the plan says); the
//   transparent pixels take the first entry not skipped whose colour no
//   entry of an opaque pixel has on 6 bits a component (an entry of the
//   first transparent pixel's own colour before any other), which becomes
//   the transparent index; without such an entry they go to their colour's
//   nearest entry as opaque pixels do, and there is no transparent index.
// The same image and plan give the same bytes on every run and thread.
// Returns 1 with indexed replaced, or 0 with a reason: the image is not
// valid, or memory ran out or libimagequant failed.
int fmt_truecolour_to_indexed(const FmtTruecolourImage &image, const FmtTruecolourPlan &plan,
                              FmtIndexedImage *indexed, const char **reason);

// The image's distinct colours (alpha ignored) in the order of their first
// pixel, at most most of them: returns 1 with colours filled, or 0 when
// there are more than most (colours then holds the first most + 1).
int fmt_truecolour_colours(const FmtTruecolourImage &image, size_t most,
                           std::vector<FmtRgb8> *colours);
