// The frames of an animated GIF as images of their own: each frame takes a
// slot (its own rectangle, colour table and transparent index), and the
// outputs of one file's frames come back as one animated GIF with the
// input's frame count, delays, disposals, places and loop count. The frames
// count against the images an operation takes (PAL_MAX_IMAGES), one image
// each; Squeeze, which takes one image, refuses an animated GIF.
//
// Uses: palette/state (slots, the output plan), palette/operations (the
// operations), palette/rewrite (the outputs as indexed images),
// palette/quality and palette/mapping (the dithered outputs), formats/gif
// (the writer),
// formats/fileio (writing, failure records).
#pragma once
#include <cstdint>
#include <vector>

#include "formats/fileio.hpp"
#include "formats/indexed.hpp"
#include "palette/operations.hpp"
#include "palette/state.hpp"

// Whether a file of `frames` frames can be the images of slots `slot` on,
// for the operation whose images end before slot `most` (at most
// PAL_MAX_IMAGES), its outputs in image_format (PalRunMode's: 0 each in its
// input's format, else the FmtImageKind's number + 1). A still image
// (frames 1) always can. Returns 1, or 0 with the reason in reason (room for
// PAL_FAILURE_REASON_SIZE): Squeeze takes one image; more frames than the
// slots left; an output format other than GIF.
int pal_frames_fit(const PalOperation &operation, int frames, int slot, int most, int image_format,
                   char *reason);

// Whether a file of `frames` frames can be an image of the streaming Blend
// (palette/runner's Blend past 40 images), which holds one image per file: a
// still image can. Returns 1, or 0 with the reason in reason (room for
// PAL_FAILURE_REASON_SIZE).
int pal_frames_streamed(int frames, char *reason);

// The output of the slot, a frame of an animated GIF, in memory: its output
// pixels, palette and transparent index as its output image would be written
// (dithered by the outputs' options: pal_map_dither_indexed; dither above 0
// in the best-quality mode: pal_quality_dither_image), with
// the input frame's place, delay and disposal. path names the output in a
// failure. Reads the engine only (safe for different slots on several
// threads at once). Returns 1, or 0 with the failure filled in.
int pal_frame_make(const PalEngine &engine, int index, int quality, float dither, const char *path,
                   FmtGifFrame *frame, PalFailure *failure);

// Writes the frames made for slots first, first + 1, ... (one file's, in
// order) to path as one GIF (replacing the file in one step, under
// fmt_write_file's rules): the canvas and loop count of the input, one
// global colour table when the frames share their palette (every frame's
// palette is lengthened to the longest of them, all being the first entries
// of one output palette). Returns 1, or 0 with the failure filled in.
int pal_frames_write(const PalEngine &engine, int first, std::vector<FmtGifFrame> *frames,
                     const char *path, PalFailure *failure);
