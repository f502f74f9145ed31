// The palette engine's shared state: the set of loaded images, the merged
// palette of the colours they use, the default palette, and the text buffers
// shared with the file selector; loading, checking and counting of images.
//
// Uses: palette/fileio (reading files, failure records).
#pragma once
#include <cstdint>

#include "palette/fileio.hpp"

constexpr int PAL_MAX_IMAGES = 40;                    // image slots 0 to 39
constexpr int PAL_MAX_COLOURS = PAL_MAX_IMAGES * 256; // merged colours 40 images can bring
constexpr int PAL_PATH_SIZE = 256;                    // size of pal_path
constexpr int PAL_NAME_SIZE = 128;                    // size of pal_name

// PCX layout as the engine reads it.
constexpr int PAL_PCX_HEADER_SIZE = 128;
constexpr int PAL_PCX_PALETTE_SIZE = 768;
constexpr int PAL_PCX_MIN_SIZE = 898; // header, one data byte, marker, palette

// The colour (255, 0, 255) that ends a palette of fewer than 256 colours. It is
// never a real merged colour: real components are multiples of 4.
constexpr uint8_t PAL_END_MARKER[3] = {255, 0, 255};

// One image slot.
struct ImageSlot {
    uint8_t *buffer;    // the whole file as read (owned, malloc); null until first used;
                        // after rewriting: header, re-encoded data, copied marker, no palette
    int32_t size;       // bytes in buffer
    uint8_t *palette;   // buffer + size - 768 after a load: 256 x (r, g, b), low 2 bits clear
    int16_t remap[256]; // per palette index used by the image: its merged colour index
};

struct ImageSet {
    ImageSlot slot[PAL_MAX_IMAGES];
    int16_t count; // slots 0 .. count-1 take part in the current operation (set by the operations)
};

struct MergedPalette {
    uint8_t colour[PAL_MAX_COLOURS][3]; // distinct colours, components multiples of 4;
                                        // the first 256 entries are the output palette
    int32_t usage[PAL_MAX_COLOURS];     // pixels using the colour; never 0 for a listed colour
    uint8_t weight[PAL_MAX_COLOURS];    // merge weight (set by Blend, changed by the reduction)
    int16_t length;                     // number of listed colours
    int16_t first_length;               // length right after slot 0 was loaded
};

struct DefaultPalette {
    uint8_t colour[256][3];
    int16_t length;
};

// The engine state, written only by the palette engine (palette/*). All zero at
// program start.
extern ImageSet pal_images;
extern MergedPalette pal_merged;
extern DefaultPalette pal_default;
extern int32_t pal_histogram[256]; // pixels per palette index of the image being loaded
extern int16_t pal_translation[PAL_MAX_COLOURS]; // merged colour -> index in the new palette
extern int16_t pal_target_length;                // palette length asked for by Squeeze and Blend

// Shared with the file selector, which reads and changes them in place:
// pal_path the directory shown (then the chosen file's full path once the
// engine appends pal_name), pal_name the filter in and the chosen name out.
extern char pal_path[PAL_PATH_SIZE];
extern char pal_name[PAL_NAME_SIZE];

// Whether the bytes can be read as a 256-colour PCX: at least 898 bytes, and
// a header of manufacturer 10, run-length encoding 1, 8 bits per pixel and
// one plane. The reason for a refusal is "Not a 256 color pcx".
int pal_check_pcx(const uint8_t *bytes, int32_t size);

// Fills pal_histogram from the pixel data of the slot: every code from offset
// 128 on, while the position is below size - 769, and at least one.
void pal_count_pixels(int index);

// Puts a checked image into the slot and merges its colours: frees the slot's
// old buffer, takes ownership of the buffer (malloc'ed), counts its pixels,
// clears the two low bits of its palette, empties the merged palette first for
// slot 0, and fills the slot's remap entries of the palette indices in use.
// The buffer must have passed pal_check_pcx.
void pal_take_image(int index, uint8_t *buffer, int32_t size);

// Reads, checks and takes the file at path into the slot. Returns 1, or 0
// with the failure filled in (a refused file: PAL_FAILURE_REFUSED and the
// reason "Not a 256 color pcx"); the engine state is then unchanged.
int pal_load_image_file(int index, const char *path, PalFailure *failure);

// Frees the file buffers of all slots (program end).
void pal_free_images();
