// How the pixels of the outputs go to the output palette once an operation
// has chosen it, in both modes: the colour distance of every nearest entry,
// dithering, the colour depth of the target, and the order of the output
// palette. palette/runner calls these between the palette's choice and the
// outputs; with every option at its default (all zero) none of them is
// called and the outputs are those of the remap tables alone.
//
// The entries that no nearest entry and no dither may give (keys,
// transparent and reserved entries) and those that keep their place in any
// order come from one function, pal_map_masks, which takes them from
// palette/keys.
//
// Uses: palette/distance (the finder), palette/dither (the dithers),
// palette/palorder (the orders), palette/quality (the best-quality mode's
// diffusion, counted before an order), palette/rewrite (writing pixels),
// palette/reduce (the end marker), palette/keys (the masks), palette/state,
// formats/pcx (decoding).
#pragma once
#include <cstdint>
#include <memory>

#include "formats/fileio.hpp"
#include "palette/dither.hpp"
#include "palette/distance.hpp"
#include "palette/operations.hpp"
#include "palette/palorder.hpp"
#include "palette/state.hpp"

constexpr int PAL_DEPTH_LEAST_BITS = 3; // --depth takes 3 to 8 bits a component
constexpr int PAL_DEPTH_MOST_BITS = 8;

// What the options ask of the outputs; all zero is none of them.
struct PalMapOptions {
    // The dither of every output. none with strength 0: each colour through
    // its remap entry. In the best-quality mode the run's own level
    // (PalRunMode's dither) stands for fs under rgb and this stays none.
    PalDither dither;
    PalDistance distance; // of every nearest entry; rgb: the remap tables as chosen
    PalSort sort;         // the output palette's order
    int16_t drop_unused;  // 1: entries no output pixel uses are dropped
    uint8_t depth[3];     // bits of red, green and blue the target shows; 0: any 8-bit colour
};

// Whether any option is asked for.
int pal_map_active(const PalMapOptions &options);

// The levels of a component of bits bits (3 to 8) as the target expands
// them: level q is q's bits repeated from the top (5 bits: q * 8 + q / 4;
// 6 bits: q * 4 + q / 16, the VGA rule). Returns the value of the level
// nearest value (ties to the lower one).
uint8_t pal_depth_snap(uint8_t value, int bits);

// Before the palette's choice: notes the distance and the depth in the
// engine, where the best-quality mode's choice reads them (its histogram at
// the depth, its last k-means rounds under the distance).
void pal_map_begin(PalEngine &engine, const PalMapOptions &options);

// The entries below count of the output palette that no nearest entry and
// no dither gives (excluded), and those that keep their place in any order
// (pinned): the one place where the operation's keys, reserved and fixed
// entries turn into masks. excluded is palette/keys' blocked mask (the key
// and transparent entries, the reserved ones, those outside the range and
// the gaps of a layout; without pins the reserved entries of Force and
// Augment, none for Squeeze and Blend); pinned is excluded with the fixed
// entries of an active run, which dithers use like any other.
void pal_map_masks(const PalEngine &engine, const PalOperation &operation, PalEntryMask *excluded,
                   PalEntryMask *pinned);

// After the palette's choice (the reduction or fitting, or pal_quality_fit)
// with engine.output set: snaps the entries that are not pinned to the depth
// (the default palette's too for Force and Augment); sets every remap entry
// of the slots (whose source colours and pixel counts the engine's quality
// part holds: the load of the best-quality mode keeps them, also in the
// default mode when options are asked) to its colour's nearest allowed
// output entry under the distance, when the distance is not rgb or a depth
// moved colours; and builds the finder of the dithered outputs (for the
// error diffusions one that answers per cell of 18-bit colour, see
// palette/distance's cells mode, so that a cell is searched once for all
// the outputs). In the
// default mode the source colours are taken at VGA precision (the low two
// bits of each component clear), as the mode sees every image. Returns 1, or
// 0 when memory ran out (nothing is to be written then).
int pal_map_prepare(PalEngine &engine, const PalOperation &operation, const PalMapOptions &options,
                    int quality);

// Whether the outputs are written by pal_map_write_dithered (after pal_map_prepare).
int pal_map_dithered(const PalEngine &engine);

// After pal_map_prepare, when the outputs are not dithered: the outputs of
// the slots that keep truecolour pixels (palette/imageset's
// pal_truecolour_keep) are then written by pal_map_write_dithered with each
// pixel at its nearest allowed output entry under the options' distance,
// not through the remap of their 256-colour form. Returns 1, or 0 when
// memory ran out.
int pal_map_direct(PalEngine &engine, const PalOperation &operation, const PalMapOptions &options);

// Whether the slot's output is written by pal_map_write_dithered: every
// output when dithered, else a slot of truecolour pixels after pal_map_direct.
int pal_map_writes_slot(const PalEngine &engine, int slot);

// Whether pal_map_order needs the pixels of the dithered outputs counted:
// an order by usage or dropping, with outputs dithered (by
// pal_map_write_dithered or the best-quality mode's level above 0).
int pal_map_counts_pixels(const PalEngine &engine, const PalMapOptions &options, float level);

// Adds the pixels per output entry of the slot's output, dithered as it will
// be written (by pal_map_write_dithered, else by the best-quality mode's
// diffusion at level), to usage (256 counts); path names the output in a
// failure. Returns 1, or 0 with the failure filled in as the write would
// fill it.
int pal_map_count_output(const PalEngine &engine, int slot, const char *path, float level,
                         uint64_t *usage, PalFailure *failure);

// Puts the output palette in the options' order and drops its unused
// entries: usage is the pixels per entry of the dithered outputs
// (pal_map_count_output), or null to count them from the remap tables and
// the slots' pixel counts. The palette, the lengths, the remap entries, the
// best-quality mode's usable entries and the dithered outputs' final indices
// all follow, so that every output shows the colours it shows unordered; the
// end marker (Squeeze, Blend and Augment) stands behind the new length.
void pal_map_order(PalEngine &engine, const PalOperation &operation, const PalMapOptions &options,
                   const uint64_t *usage);

// Writes the slot's output dithered (pal_map_dithered): each pixel's source
// colour dithered to the output palette, the indices in the output palette's
// order; the pixels of the slot's transparent index (its origin's) take
// that index's remap entry instead, which an output in PNG or GIF keeps as
// its transparent index; a PCX output a band of lines at a time (a few lines and one band's
// codes in memory), one in another format decoded whole and written by
// palette/rewrite's encoders. Reads the engine only: safe for different slots at
// once. Returns 1, or 0 with the failure filled in (PAL_FAILURE_REFUSED with
// the decoder's reason, PAL_FAILURE_SYSTEM for memory or the write).
int pal_map_write_dithered(const PalEngine &engine, int slot, const char *path,
                           PalFailure *failure);

// The slot's output as pal_map_write_dithered writes it in a format other
// than PCX, into out (palette/rewrite's pal_output_indexed) instead of a
// file: a frame of an animated GIF (palette/frames). Returns 1, or 0 with the
// failure filled in as the write would fill it.
int pal_map_dither_indexed(const PalEngine &engine, int slot, const char *path,
                           FmtIndexedImage *out, PalFailure *failure);

// The streaming Blend (palette/runner), which puts each image into a slot
// only after the palette's choice, pal_map_prepare and (for an order)
// pal_map_order, runs those steps with no slot loaded and then gives each
// slot what they give a loaded one:
// pal_map_remap_finder, right after pal_map_prepare (before any order),
// makes the finder by which pal_map_prepare remaps the slots (null when it
// remaps none: no depth, distance rgb). Returns 1, or 0 when memory ran out.
int pal_map_remap_finder(const PalEngine &engine, const PalOperation &operation,
                         const PalMapOptions &options, std::unique_ptr<PalNearest> *finder);
// pal_map_place_slot, for a slot put in place by palette/quality's
// pal_quality_place_image (its remap entries on the usable entries, of the
// order when one was made) and palette/keys' pal_keys_stream_place: each
// remap entry as pal_map_prepare and pal_map_order leave it, by the finder
// (null: none) and the order's places (engine.map's final places, each entry
// itself before an order). Touches that slot's remap only.
void pal_map_place_slot(PalEngine &engine, int slot, const PalNearest *finder);
// Adds the slot's pixels per output entry by its remap entries and pixel
// counts to usage (256 counts): what pal_map_order counts for a null usage.
void pal_map_count_remapped(const PalEngine &engine, int slot, uint64_t *usage);
