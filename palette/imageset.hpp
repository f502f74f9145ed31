// Loading images into an engine: reading checked 256-colour PCX files
// (formats/pcx) and images of the other formats as such bytes
// (formats/images), and merging the colours in use into the engine's merged
// palette.
//
// Uses: palette/state (the engine), formats/fileio (reading files,
// failure records), formats/pcx (the file layout, the check and the pixel
// counts), palette/keys (what the merge met, for the run's pins),
// palette/messages.
#pragma once
#include <cstdint>

#include "formats/fileio.hpp"
#include "formats/pcx.hpp"
#include "palette/state.hpp"

// The merged usage after count more pixels: usage + count, or INT32_MAX when
// the sum does not fit (as the reduction stores a usage sum beyond INT32_MAX).
int32_t pal_add_usage(int32_t usage, int64_t count);

// Puts a checked image into the slot and merges its colours: frees the slot's
// old buffer, takes ownership of the buffer, counts its pixels, clears the
// two low bits of its palette, empties the merged palette first for slot 0,
// and fills the slot's remap entries of the palette indices in use. The
// buffer must have passed fmt_pcx_check. Slots are taken from 0 upward: the
// merged list is in the order of the slots. Usages are added with
// pal_add_usage.
void pal_take_image(PalEngine &engine, int index, PalBuffer buffer, int64_t size);
// pal_take_image for an image loaded from a file of the origin's format
// (formats/images): the slot keeps the origin, whose exact colours the
// merge notes.
void pal_take_image_of(PalEngine &engine, int index, PalBuffer buffer, int64_t size,
                       const FmtImageOrigin &origin);

// An image read and counted for a slot but not merged yet: what
// pal_read_image_file makes, on any thread, and pal_merge_image takes, in the
// order of the slots.
struct PalImageRead {
    PalBuffer buffer;                      // the file, palette prepared; null once released
    int64_t size;                          // bytes of the file
    int64_t histogram[256];                // pixels per palette index
    uint8_t palette[FMT_PCX_PALETTE_SIZE]; // the prepared palette (low two bits clear)
    uint8_t stored[FMT_PCX_PALETTE_SIZE];  // the palette as the file holds it, all 8 bits
    uint64_t digest;                       // of the prepared bytes, when released
    FmtImageOrigin origin;                 // the file's format (formats/images)
    FmtTruecolourImage direct;             // a truecolour file's pixels, when the plan keeps them
};

// Reads and checks the file at path, counts its pixels and prepares its
// palette as pal_load_image_file does, touching no engine state (so that
// images can be read on several threads at once). With release 1 the buffer
// is freed at once and the digest kept, as pal_release_image keeps it.
// Returns 1, or 0 with the failure filled in as pal_load_image_file fills it.
// A truecolour image is made indexed with plan (null: formats/images' default).
// frame is the GIF frame to read (formats/images).
int pal_read_image_file(const char *path, int release, PalImageRead *image, PalFailure *failure,
                        const FmtTruecolourPlan *plan = nullptr, int frame = 0);

// Puts a read image into the slot and merges its colours, exactly as
// pal_take_image does with the same file; a released image leaves the slot
// as pal_release_image leaves it. Slots are taken from 0 upward. The image's
// buffer moves to the slot.
void pal_merge_image(PalEngine &engine, int index, PalImageRead *image);

// Reads, checks and takes the file at path into the slot, in any image format
// (formats/images); a truecolour image made indexed as engine.truecolour says. Returns 1, or 0 with
// the failure filled in (a refused file: PAL_FAILURE_REFUSED and the reason "Not a 256 color pcx",
// or the codec's for a damaged file of another format; a file that does not fit in memory: the
// system's "Cannot allocate memory"); the engine state is then unchanged.
// frame is the GIF frame that the slot takes (each frame of an animated GIF
// is an image of its own, in a slot of its own).
int pal_load_image_file(PalEngine &engine, int index, const char *path, PalFailure *failure,
                        int frame = 0);

// The first slot of the images of file `file` (0 for the first file), the
// files' images in slots one after the other: each file takes one slot, an
// animated GIF one per frame (its slots' origin.frames). Counts over the
// slots loaded (images.count); a file past them gives the slot after them.
int pal_image_slot_of(const PalEngine &engine, int file);

// Frees the buffer of a slot just loaded and keeps what the load found: the
// remap entries, the size and a digest of the bytes, so that the file can be
// read again for its output by pal_reload_image_file. The merged palette is
// not touched.
void pal_release_image(PalEngine &engine, int index);

// Reads the file at path again into a slot that pal_release_image released
// (the same GIF frame), merging nothing. Returns 1 when the slot holds the bytes it was loaded with
// (the same size and digest, palette prepared as a load prepares it), or 0
// with the failure filled in: the read's own, or PAL_FAILURE_SYSTEM with the
// reason "changed since it was read"; the slot then stays released.
int pal_reload_image_file(PalEngine &engine, int index, const char *path, PalFailure *failure);

// Frees the buffer of one slot (an image whose output is written); its remap
// entries stay.
void pal_free_image(PalEngine &engine, int index);

// Sets how the loads that follow make truecolour images indexed
// (engine.truecolour): the alpha cut (alpha_cut_set 0: the default), and
// the images' own colours, reduced to 256 by libimagequant when they have
// more; for Force (force 1), when an image has more colours than fit or
// transparent pixels, each pixel to its nearest entry of the default
// palette as read (its 8-bit colours where it has them), the reserved
// entries left out, and the transparent pixels to an entry no opaque pixel
// takes (formats/truecolour).
void pal_truecolour_prepare(PalEngine &engine, int force, int alpha_cut_set, int alpha_cut);

// Whether the loads that follow keep each truecolour image's own pixels in
// its slot (ImageSlot::direct) beside its indexed bytes, for outputs mapped
// from them: 1 keeps them (4 bytes a pixel, freed with the slot's buffer by
// pal_release_image and pal_free_image, read again by
// pal_reload_image_file), 0 (the default) keeps none.
void pal_truecolour_keep(PalEngine &engine, int keep);

// The plan of formats/truecolour that engine.truecolour gives; it points
// into the engine, valid while that is not changed. When the engine keeps
// truecolour pixels (pal_truecolour_keep), the load moves them to keep.
FmtTruecolourPlan pal_truecolour_plan(const PalEngine &engine, FmtTruecolourImage *keep = nullptr);
