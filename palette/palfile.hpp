// Palette files of an engine: its merged palette written next to the output
// images, and its default palette read, in any of the formats of
// formats/palformats. Each function works on the engine it is given; the
// formats' readers and writers below it know no engine.
//
// Uses: palette/state (merged and default palette), formats/fileio,
// formats/palformats (the formats' readers and writers), formats/pcx (the
// palette at a file's end), palette/messages.
#pragma once
#include <cstdint>

#include "formats/fileio.hpp"
#include "formats/palformats.hpp"
#include "palette/state.hpp"

// The palette file's name for an output image: the path with its last three
// characters replaced by "pal" ("dir/S1.pcx" gives "dir/S1.pal"). Returns 0
// when it does not fit in size bytes or the path is shorter than 3.
int pal_palette_file_name(char *out, int size, const char *image_path);

// The merged palette as text: one line "%d %d %d" and a line feed per listed
// colour, then "255 0 255" without a line feed when fewer than 256 are listed.
// Returns a malloc'ed buffer and its size in *size, or null with errno
// ENOMEM when there is no memory for it.
char *pal_format_palette(const PalEngine &engine, int32_t *size);

// Writes the merged palette's text to path (replacing the file in one step).
int pal_write_palette_to(const PalEngine &engine, const char *path, PalFailure *failure);

// Reads palette text into the default palette's entries, as pieces of at most
// 13 characters (fgets with a 14-byte buffer): a piece beginning with a digit
// gives one entry from its number at the start, after its first blank and
// after the next blank (atoi, low 8 bits); a piece with fewer than two blanks
// is skipped. Stops when 256 entries are filled. The length is not touched.
void pal_parse_palette_text(PalEngine &engine, const uint8_t *bytes, int32_t size);

// Sets the default palette's length: entries are counted from 0 until one is
// exactly (255, 0, 255) or 256 are counted, and each counted entry has the
// two low bits of its bytes cleared. Returns the length.
int pal_finish_default_palette(PalEngine &engine);

// Sets the default palette's length by the same rule, keeping every byte as
// it is (the best-quality mode's 8 bits). Returns the length.
int pal_count_default_palette(PalEngine &engine);

// Starts the engine afresh (pal_reset) with the merged palette as its default
// palette, for a run that goes on from this one (Augment's next group): the
// same entries and length as the merged palette written as Huesmith text and
// read back gives, for a palette without the end marker, the end marker after
// the last entry when there are fewer than 256 (with quality 0 the low two
// bits cleared, as pal_finish_default_palette does); but every entry is
// carried exactly, (255, 0, 255) too, and the length is the merged length (at
// most 256). The default palette's exact colours are the merged colours with
// all their bits. Returns the length.
int pal_carry_palette(PalEngine &engine, int quality);

// Reads the default palette from path: the last 768 bytes when the name ends
// in a lower-case 'x', else as text; entries the file does not supply keep
// their contents. Returns 1 with the length set (it may be 0), or 0 with the
// failure filled in (a PCX tail of a file shorter than 768 bytes is refused).
int pal_read_default_palette(PalEngine &engine, const char *path, PalFailure *failure);

// Reads bytes, in the format fmt_palette_to_read gives for name, into the
// default palette. Huesmith text and the PCX tail read exactly as
// pal_read_default_palette does (the terminator rule sets the length), but
// with FMT_READ_KEEP_LOW_BITS their bytes are kept as they are; another
// format sets entries 0 to count - 1, with their two low bits cleared unless
// flags has FMT_READ_KEEP_LOW_BITS, and the length to the file's count
// (255, 0, 255 is an ordinary colour there). Entries the file does not supply
// keep what they held. Returns 1, or 0 with *error filled in and the default
// palette unchanged (a PCX tail shorter than 768 bytes: line 0 and "Not a 256
// color pcx").
int pal_decode_default_palette(PalEngine &engine, const char *name, const uint8_t *bytes,
                               int32_t size, int flags, FmtFormatError *error);

// Reads the default palette from the file at path as above. Returns 1, or 0
// with the failure filled in: a system failure as fmt_read_file reports it,
// or PAL_FAILURE_REFUSED with the reason fmt_describe_error gives (the PCX
// tail's refusal keeps its reason "Not a 256 color pcx"); *line (when not
// null) gets the error's line, 0 otherwise.
int pal_read_default_palette_file(PalEngine &engine, const char *path, int flags,
                                  PalFailure *failure, int32_t *line);

// Writes the merged palette to path in format. Huesmith text is written by
// pal_write_palette_to, every listed colour; the other formats take the first
// 256 listed colours at most (an image holds no more). The file is replaced
// in one step (fmt_write_file). Returns 1, or 0 with the failure filled in
// (PAL_FAILURE_REFUSED "Palette format not written" for the PCX tail or an
// unknown format, nothing written).
int pal_write_merged_palette(const PalEngine &engine, const char *path, int format,
                             PalFailure *failure);
