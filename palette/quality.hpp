// The best-quality mode of the four operations: the images' colours with all
// 8 bits, palettes chosen by palette/quantize instead of the reduction's
// merging of near colours, the default palette's 8 bits kept, and, when
// asked, every pixel remapped with error diffusion. palette/runner takes
// these steps in place of the usual load, reduction or fitting, and write
// when its run mode asks for it; the program's own way is untouched.
//
// Uses: palette/quantize (choosing palettes, nearest entries),
// palette/distance (the error diffusion's nearest-entry finder), formats/pcx
// (the pixel path, the file layout), palette/imageset (loading into slots),
// palette/operations (the operations, Blend's weights), palette/reduce (the
// end marker), palette/keys (the pins), palette/state (slots, merged and default palette, reserved
// entries), formats/fileio (reading, writing, failure records),
// palette/messages.
#pragma once
#include <cstdint>
#include <vector>

#include "formats/fileio.hpp"
#include "palette/imageset.hpp"
#include "palette/operations.hpp"
#include "palette/quantize.hpp"
#include "palette/state.hpp"

// Loads the file into the slot as pal_load_image_file does (the same
// checks, failures and merge), and keeps aside what the mode works on: the
// file's palette with all 8 bits and its pixels per palette index (in the
// engine's quality part). Slots are taken from 0 upward; frame is the GIF
// frame the slot takes.
int pal_quality_load_image_file(PalEngine &engine, int index, const char *path, PalFailure *failure,
                                int frame = 0);

// Puts an image read by pal_read_image_file into the slot as
// pal_merge_image does, and keeps aside what the mode works on as
// pal_quality_load_image_file keeps it: the same state as that load of the
// same file. Slots are taken from 0 upward.
void pal_quality_merge_image(PalEngine &engine, int index, PalImageRead *image);

// The mode's palette for the slots 0 .. images.count - 1 loaded above, in
// place of the reduction or the fitting; every remap entry of those slots
// then gives the output index of its 8-bit colour, and the first 256 merged
// colours are the output palette:
// - Squeeze, Blend: pal_quantize chooses min(target length, the images'
//   distinct colours) colours from the histogram of every slot's colours
//   with their pixel counts (Blend counts slot 0's pixels
//   PAL_FIRST_IMAGE_WEIGHT times); the merged length becomes that number and
//   the end marker stands behind it.
// - Force: the default palette's 256 entries as read; the merged length stays.
// - Augment: the default entries stay at their indices; pal_quantize fills
//   the room (the places at or behind the default length that are not
//   reserved, in order) around the default entries that are not reserved as
//   fixed colours, and the default length grows over what it added and over
//   the reserved entries behind it, as pal_augment_fit does; the merged
//   length becomes the default length, the end marker follows.
// With a depth noted (pal_map_begin), the histogram's colours are taken at
// that depth's levels; with a distance other than rgb, the chosen colours
// are settled by up to 16 more k-means rounds in which each colour goes to
// its nearest entry under that distance.
// Every colour goes to its nearest entry (least sum of squared differences,
// ties to the lowest index) among the entries below the length that are not
// reserved (Force and Augment). Every colour keeps its 8 bits, (255, 0, 255)
// too. With an active run of palette/keys, Squeeze and Blend choose around
// the run's fixed colours and lay the palette out around the pins
// (pal_keys_place), the usable entries being those that took a colour;
// Force and Augment pass by the run's blocked entries. The finder of the
// usable colours that the dithered outputs share is built last
// (engine.quality.nearest). Returns 1, or 0 when
// memory ran out or libimagequant failed; the engine state may then hold
// anything but the outputs are not to be written.
int pal_quality_fit(PalEngine &engine, const PalOperation &operation);

// Writes the slot's output through the pixel path after pal_quality_fit,
// a band of lines at a time (its memory is a few lines and the band's codes,
// whatever the image's size; an output in another format than PCX is
// gathered whole, one byte a pixel, for palette/rewrite's encoders): the slot's image (as loaded,
// or as read again) decoded line by line, every pixel remapped from its 8-bit colour to the usable
// entries of the output palette (the entries of the nearest-colour rule above) by Floyd-Steinberg
// error diffusion at level (0 to 1), and encoded with the first 256 merged colours as its palette
// (the slot's buffer is left as it was). The diffusion: lines alternate left to right and right to
// left, starting left to right; a pixel takes (1 - (1 - level)^2) * 15/16 of the error that reached
// it, times a weight that is small where the plain mapping (each colour to its nearest usable
// entry) gives short runs of an entry that the lines above and below do not share, divided by 1 +
// the pixel's contrast (the sum of its components' differences to its four neighbours' colours) /
// 400, and 0.8 of that when the error is beyond the image's bound (2.4 times the plain mapping's
// mean squared error, at least 256); the colour, held to 0..255, goes to the nearer of its plain
// entry and the answer of the run's shared finder for its cell (palette/distance's cells mode; the
// lower index of equal distances); the error it leaves is spread at 0.9 when beyond the bound. A
// pixel of a usable colour takes that entry, spreads nothing and drops the error that reached it.
// The same bytes on any thread. Returns 1, or 0 with the failure filled in: PAL_FAILURE_REFUSED
// with fmt_pcx_decode's reason for an image the pixel path cannot decode (nothing is left at path),
// PAL_FAILURE_SYSTEM for memory or the write. Safe to call for different slots at the same time.
int pal_quality_write_dithered(const PalEngine &engine, int index, const char *path, float level,
                               PalFailure *failure);

// The slot's output as pal_quality_write_dithered writes it in a format
// other than PCX, into out (palette/rewrite's pal_output_indexed) instead of
// a file; name names the output in a failure. Returns 1, or 0 with the
// failure filled in as pal_quality_write_dithered fills it.
int pal_quality_dither_image(const PalEngine &engine, int index, const char *name, float level,
                             FmtIndexedImage *out, PalFailure *failure);

// pal_quality_write_dithered in two steps for an output in PCX, so that the
// waits for the disk of many outputs overlap: writes every byte to the temporary file and starts
// its write-back, then returns 1 with the write still open, to be ended by
// fmt_write_end; or 0 with the failure filled in and nothing left behind.
int pal_quality_write_begin(const PalEngine &engine, int index, const char *path, float level,
                            FmtFileWriter *writer, PalFailure *failure);

// A histogram of 8-bit colours that images are added to one after another,
// so that any number of them can share one palette (palette/runner's
// streaming Blend): each colour once, in the order of its first appearance,
// with the sum of its weighted pixel counts (each sum held at UINT32_MAX).
// Adding the images of slots 0, 1, ... in order, each with the weight Blend
// gives it, makes exactly the histogram pal_quality_fit builds from those
// slots. Its memory grows with the distinct colours, never with the images.
struct PalColourTally {
    std::vector<PalColourCount> colour; // in the order of first appearance
    std::vector<uint32_t> key;          // the hash table: a colour's key + 1, 0 when empty
    std::vector<int32_t> place;         // that colour's place in colour
};

// Adds one image: for each palette index v from 0 to 255 whose count is
// above 0, counts[v] * weight pixels of palette[v] (768 bytes, all 8 bits).
// Returns 1, or 0 when memory ran out (the tally then holds the colours
// added before, each once).
int pal_tally_add(PalColourTally &tally, const uint8_t *palette, const int64_t counts[256],
                  uint64_t weight);

// pal_tally_add with each colour taken at the run's depth (pal_map_begin),
// as pal_quality_fit's histogram takes the slots' colours.
int pal_quality_tally_add(const PalEngine &engine, PalColourTally &tally, const uint8_t *palette,
                          const int64_t counts[256], uint64_t weight);

// Squeeze's and Blend's step of pal_quality_fit on a tally in place of the
// slots' histogram: min(target length, the tally's colours) colours chosen
// by pal_quantize, the marker avoided, the merged length and the end marker
// set, the remap entries of the slots 0 .. images.count - 1 set, the shared
// finder built, exactly as pal_quality_fit does for the same histogram.
// Returns 1, or 0 as pal_quality_fit does.
int pal_quality_fit_tally(PalEngine &engine, const PalColourTally &tally);

// Puts an image read by pal_read_image_file into the slot after
// pal_quality_fit or pal_quality_fit_tally, merging nothing: the slot takes
// the image's buffer, size, digest and origin, the mode keeps its 8-bit
// palette and pixel counts, and each remap entry gives the output index of
// its colour's nearest usable entry (the rule of pal_quality_fit), so that
// the slot's output can be written. Touches that slot's parts only: safe to
// call for different slots at the same time.
void pal_quality_place_image(PalEngine &engine, int index, PalImageRead *image);
// Adds the pixels per output entry that pal_quality_write_dithered would
// write for the slot at level to usage (256 counts), writing nothing; path
// names the output in a failure. Returns 1, or 0 with the failure filled in
// as that write fills it.
int pal_quality_count_dithered(const PalEngine &engine, int index, const char *path, float level,
                               uint64_t *usage, PalFailure *failure);

// After the output palette's colours changed in place (a colour depth): the
// usable entries take their entries' new colours and the dithered outputs'
// shared finder is built again. Returns 1, or 0 when memory ran out.
int pal_quality_refresh_usable(PalEngine &engine);
