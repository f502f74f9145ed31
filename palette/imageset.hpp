// Loading images into the engine state: checking that the bytes are a
// 256-colour PCX, counting the pixels of each palette index, and merging the
// colours in use into the merged palette.
//
// Uses: palette/state (the engine state), palette/fileio (reading files,
// failure records), palette/pcx (the file layout), palette/messages.
#pragma once
#include <cstdint>

#include "palette/fileio.hpp"
#include "palette/pcx.hpp"
#include "palette/state.hpp"

// Whether the bytes can be read as a 256-colour PCX: at least 898 bytes, and
// a header of manufacturer 10, run-length encoding 1, 8 bits per pixel and
// one plane. The reason for a refusal is "Not a 256 color pcx".
int pal_check_pcx(const uint8_t *bytes, int64_t size);

// Fills histogram with the pixels per palette index of the PCX bytes (they
// must pass pal_check_pcx): every code from offset 128 on, while the position
// is below size - 769, and at least one. The counts are exact (a 65535 by
// 65535 image has more than 2^32 pixels). Touches nothing else.
void pal_count_pixels(const uint8_t *bytes, int64_t size, int64_t histogram[256]);

// The merged usage after count more pixels: usage + count, or INT32_MAX when
// the sum does not fit (as the reduction stores a usage sum beyond INT32_MAX).
int32_t pal_add_usage(int32_t usage, int64_t count);

// Puts a checked image into the slot and merges its colours: frees the slot's
// old buffer, takes ownership of the buffer, counts its pixels, clears the
// two low bits of its palette, empties the merged palette first for slot 0,
// and fills the slot's remap entries of the palette indices in use. The
// buffer must have passed pal_check_pcx. Slots are taken from 0 upward: the
// merged list is in the order of the slots. Usages are added with
// pal_add_usage.
void pal_take_image(int index, PalBuffer buffer, int64_t size);

// Reads, checks and takes the file at path into the slot. Returns 1, or 0
// with the failure filled in (a refused file: PAL_FAILURE_REFUSED and the
// reason "Not a 256 color pcx"; a file that does not fit in memory: the
// system's "Cannot allocate memory"); the engine state is then unchanged.
int pal_load_image_file(int index, const char *path, PalFailure *failure);

// Frees the buffer of a slot just loaded and keeps what the load found: the
// remap entries, the size and a digest of the bytes, so that the file can be
// read again for its output by pal_reload_image_file. The merged palette is
// not touched.
void pal_release_image(int index);

// Reads the file at path again into a slot that pal_release_image released,
// merging nothing. Returns 1 when the slot holds the bytes it was loaded with
// (the same size and digest, palette prepared as a load prepares it), or 0
// with the failure filled in: the read's own, or PAL_FAILURE_SYSTEM with the
// reason "changed since it was read"; the slot then stays released.
int pal_reload_image_file(int index, const char *path, PalFailure *failure);

// Frees the buffer of one slot (an image whose output is written); its remap
// entries stay.
void pal_free_image(int index);
