// PCX rewriting: re-encoding an image's pixel data through its remap table,
// the default output names, and writing the output files: a PCX by
// rewriting its codes, an output in another format (formats/images) from
// the slot's pixels through the remap, with the palette's colours as the
// images brought them (engine.exact) and the slot's transparency, timing and
// form (its origin), as engine.output plans.
//
// Uses: palette/state (slots, merged palette), formats/fileio (writing),
// formats/pcx (the file layout, the re-encoding of its codes), palette/keys
// (entries written as they stand, the key entry of a transparent index).
#pragma once
#include <cstdint>

#include "formats/fileio.hpp"
#include "formats/images.hpp"
#include "formats/pcx.hpp"
#include "palette/state.hpp"

constexpr int PAL_OUTPUT_NAME_SIZE = 7; // "B1.pcx" and its terminator

// The default output name of a slot: the label's first character, then '1' to
// '9' for slots 0 to 8 and the character 56 + slot for slots 9 to 39 ('A' to
// 'Z', then '[' to '_'), then ".pcx".
void pal_output_name(char *out, const char *label, int index);
// The default output name in a format: as pal_output_name, with the
// format's extension ("B1.gif").
void pal_output_name_in(char *out, const char *label, int index, FmtImageKind kind);

// The format the slot's output is written in: engine.output's, else its
// input's.
FmtImageKind pal_output_kind(const PalEngine &engine, int index);

// Writes decoded output pixels of the slot (indices of the output palette,
// the first 256 merged colours) to path in its output format, with the
// input's transparent index as the key entry palette/keys kept for it.
// Returns 1, or 0 with the failure filled in.
int pal_write_pixels_to(const PalEngine &engine, int index, const char *path,
                        const FmtPcxImage &image, PalFailure *failure);

// The palette index a merged colour is written as: itself when below 256,
// else the nearest of merged colours 0 to 255 (sum of squared differences,
// ties to the lower index). A list longer than 256 is left by a reduction
// that fell short; its colours from 256 on have no place in the output palette.
int pal_output_index(const PalEngine &engine, int merged);

// The byte count of the slot's image once re-encoded (as pal_rewrite_image
// would make it, without making it): up to about twice the input's size, so
// past 2 GiB for an input past 1 GiB.
int64_t pal_rewritten_size(const PalEngine &engine, int index);

// Replaces the slot's buffer by the re-encoded image: the header, the pixel
// data with every palette index v replaced by pal_output_index(remap[v]) (a
// single pixel is written as one byte when the new index is below 192 and as
// the run of one 193, index otherwise; other runs keep their code), then the
// bytes that stood between the data's end and the palette. No palette follows.
// Made in one pass. Returns 1, or 0 with errno ENOMEM and the slot unchanged
// when the new buffer cannot be had.
int pal_rewrite_image(PalEngine &engine, int index);

// Rewrites the slot and writes it with the first 256 merged colours as its
// palette to path (replacing the file in one step, under the rules of
// fmt_write_file). Returns 1, or 0 with the failure filled in: an image whose
// output does not fit in memory gives "Cannot allocate memory" and leaves the
// slot as it was; after any other failure the slot is rewritten.
int pal_write_image_to(PalEngine &engine, int index, const char *path, PalFailure *failure);

// Writes the bytes pal_write_image_to writes, without rewriting the slot: the
// image is encoded in one pass a piece at a time and each piece written as
// it is made, so that no whole output is held; the slot is left as it was
// (its buffer the image as loaded). Reads the engine only, so that slots
// can be written on several threads at once. Returns 1, or 0 with the
// failure filled in (no memory for a piece: "Cannot allocate memory").
int pal_stream_image_to(const PalEngine &engine, int index, const char *path, PalFailure *failure);

// pal_stream_image_to in two steps, so that the waits for the disk of many
// outputs overlap: writes every byte to the temporary file and starts its
// write-back, then returns 1 with the write still open, to be ended by
// fmt_write_end (which waits for the data and renames); or 0 with the
// failure filled in and nothing left behind.
int pal_stream_image_begin(const PalEngine &engine, int index, const char *path,
                           FmtFileWriter *writer, PalFailure *failure);
