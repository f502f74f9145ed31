// The GIF, through giflib: every frame of a file with the global and each
// local colour table, and each frame's graphic control block (transparent
// index, delay, disposal); the NETSCAPE2.0 loop count. Written with one
// global colour table.
//
// Uses: formats/indexed (the records, the result convention, the limits),
// giflib.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/indexed.hpp"

// Pixels a GIF's LZW data can give at most per byte: a 12-bit code stands for
// up to 4096 pixels.
constexpr int64_t FMT_GIF_EXPANSION = 4096 * 8 / 12;
// The loop count's application block: its name and the one sub-block.
constexpr uint8_t FMT_GIF_NETSCAPE[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
constexpr int FMT_GIF_LOOP_BLOCK_SIZE = 3; // 1, then the count, 16-bit little-endian
constexpr int FMT_GIF_LOOP_BLOCK_ID = 1;
constexpr int FMT_GIF_GCB_SIZE = 4; // the graphic control block's data

// Whether the bytes begin with "GIF87a" or "GIF89a".
int fmt_gif_is(const uint8_t *bytes, size_t size);

// Reads a GIF file from memory into animation: the canvas, the global table,
// and every frame in file order with its own image (interlaced frames put in
// row order), palette (its local table, else the global one), rectangle,
// delay, disposal and transparent index (-1 when its graphic control block
// names none, or an index past its table). Returns 1, or 0 with a reason:
// not a GIF, damaged data (giflib's own text after "GIF: "), no frame, a
// frame without a colour table, a frame over the limits or over what the rest
// of the file can hold, or an index outside its table.
// NOTE: the text of a damaged file's reason lives in a buffer of this thread
// that the next GIF read or write replaces.
int fmt_gif_read(const uint8_t *bytes, size_t size, FmtGifAnimation *animation,
                 const char **reason);

// Reads frame index (0 for the first) of a GIF file from memory: as
// fmt_gif_read, with animation->frames holding that frame alone; the data of
// the other frames is passed over without being decoded (their descriptors
// and colour tables are checked). *count is the number of frames in the
// file. Returns 1, or 0 with fmt_gif_read's reasons or "GIF: the file has no
// such frame" (an index below 0 or past the last frame).
int fmt_gif_read_frame(const uint8_t *bytes, size_t size, int index, FmtGifAnimation *animation,
                       int *count, const char **reason);

// The number of frames of a GIF file in *count, no frame decoded. Returns 1,
// or 0 with a reason as fmt_gif_read_frame's.
int fmt_gif_count_frames(const uint8_t *bytes, size_t size, int *count, const char **reason);

// Writes the animation as a GIF89a: a canvas that holds the given one and
// every frame's rectangle; one global colour table, the first frame's
// palette padded with black to the next power of two (at least 2 entries);
// a local table, padded alike, only for a frame whose palette differs from
// the first's; the loop count when it is 0 or more; a graphic control block
// for each frame that has a transparent index, a delay or a disposal, or for
// every frame of an animation. Returns 1 with out replaced by the file's
// bytes, or 0 with a reason: no frame, a frame that is not valid, a
// rectangle beyond 65535, or giflib failed.
int fmt_gif_write(const FmtGifAnimation &animation, std::vector<uint8_t> *out, const char **reason);
