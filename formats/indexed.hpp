// The neutral records that the image codecs (formats/png, gif, bmp, lbm) read
// into and write from: an indexed image, a GIF animation of such images, and
// the form of an LBM file; the codecs' common result convention and size
// limits.
//
// Every codec function returns int: 1 when it did its work, 0 when it refused
// the input, with *reason (when reason is not null) set to a constant text
// that says why ("BMP: the RLE8 data runs past the end of the file"). A
// refused read leaves the record empty. The texts are constants, which the
// caller does not free (the PNG and GIF codecs' texts for a damaged file,
// which quote their libraries, last until that codec's next call on the same
// thread).
//
// Uses: nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The largest image a reader takes: at most FMT_MAX_SIDE by FMT_MAX_SIDE and
// at most FMT_MAX_PIXELS pixels (one byte each), and never more than its file
// can hold (each codec bounds the pixels its bytes can give).
constexpr int64_t FMT_MAX_SIDE = 65535;
constexpr int64_t FMT_MAX_PIXELS = int64_t{1} << 31;
// The most palette entries an indexed image has.
constexpr int FMT_MAX_COLOURS = 256;

// One palette entry, 8 bits a component, exactly as a file holds it.
struct FmtRgb8 {
    uint8_t r, g, b;
    friend bool operator==(const FmtRgb8 &, const FmtRgb8 &) = default;
};

// An image of palette indices. A valid image (fmt_image_valid) has width and
// height of at least 1 and within the limits above, one index per pixel in pixels (row by row, top
// row first), 1 to 256 palette entries in file order, every index below the palette's length, and a
// transparent index that is -1 (none) or an index of the palette.
struct FmtIndexedImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<FmtRgb8> palette;
    int16_t transparent = -1;
};

// What a GIF decoder does with a frame before it draws the next one (the
// graphic control block's disposal method).
constexpr uint8_t FMT_GIF_DISPOSE_UNSPECIFIED = 0;
constexpr uint8_t FMT_GIF_DISPOSE_KEEP = 1;
constexpr uint8_t FMT_GIF_DISPOSE_BACKGROUND = 2;
constexpr uint8_t FMT_GIF_DISPOSE_PREVIOUS = 3;

// One frame of a GIF: its own image (the palette is the colour table that
// applies to it, its local table or else the global one; transparent is its
// graphic control block's index), its place on the canvas, and its timing.
struct FmtGifFrame {
    FmtIndexedImage image;
    int32_t left = 0, top = 0; // the image's top left corner on the canvas
    int32_t delay = 0;         // in hundredths of a second
    uint8_t disposal = FMT_GIF_DISPOSE_UNSPECIFIED;
    bool local_table = false; // the frame had its own colour table
};

// A whole GIF file: the canvas (logical screen), its frames in file order.
struct FmtGifAnimation {
    int32_t width = 0, height = 0;   // the canvas; frames may reach beyond it
    std::vector<FmtRgb8> global;     // the global colour table, empty when there is none
    uint8_t background = 0;          // the background index of the global table
    int32_t loops = -1;              // the loop count of a NETSCAPE2.0 block, -1 without one
    std::vector<FmtGifFrame> frames; // at least one in a file that was read
};

// The two forms of an LBM (IFF) picture.
enum class FmtLbmKind : uint8_t {
    pbm, // "PBM ": chunky, one byte per pixel (Deluxe Paint's DOS form)
    ilbm // "ILBM": interleaved bit planes
};

// The form of an LBM file, as a reader found it and as a writer writes it.
struct FmtLbmForm {
    FmtLbmKind kind = FmtLbmKind::pbm;
    int32_t planes = 8;     // bits per pixel, 1 to 8 (PBM: 8)
    bool compressed = true; // ByteRun1 or uncompressed
};

// The reasons fmt_check_size gives, one set per codec.
struct FmtSizeReasons {
    const char *empty;     // a width or height of 0 (or below)
    const char *too_large; // over the limits above
    const char *too_short; // more pixels than the file's bytes can hold
};

// Sets *reason (when not null) to text; returns 0.
int fmt_refuse(const char **reason, const char *text);

// Checks a size that a header gives before anything is allocated for it:
// width and height at least 1 and at most FMT_MAX_SIDE, their product at most
// FMT_MAX_PIXELS and at most can_hold (what the file's bytes can give at
// most). Returns 1, or 0 with the matching reason.
int fmt_check_size(int64_t width, int64_t height, int64_t can_hold, const FmtSizeReasons &texts,
                   const char **reason);

// Whether the image is valid as described at FmtIndexedImage. Returns 1, or
// 0 with a reason naming the first fault found.
int fmt_image_valid(const FmtIndexedImage &image, const char **reason);

// The largest index that a pixel of the image uses (0 for no pixels).
int fmt_largest_index(const FmtIndexedImage &image);

// The fewest bits of 1, 2, 4 and 8 that hold every index from 0 to largest.
int fmt_bits_for(int largest);
