// The batch command's checks before work: every input can be read and is a
// 256-colour PCX file, every output's folder exists and may be written, and
// no output replaces what it must not. A run that passes them has written
// nothing yet; one that fails them writes nothing.
//
// Uses: app/batch_options (BatchOutcome, exit statuses), palette/imageset
// (the PCX check), formats/pcx (its least size), formats/fileio (the safe
// writer's checks of a target), palette/messages, palette/parallel (the
// threads of step 4).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/batch_options.hpp"

constexpr int32_t BATCH_NO_SOURCE = -1; // an output made from no one image

// One file the run will write.
struct BatchOutput {
    std::string path;
    int32_t source; // index of the input image it is made from, or BATCH_NO_SOURCE
};

// What the run reads and writes, and what it may replace.
struct BatchPlan {
    const char *palette;                    // the default palette (-p), or null
    const std::vector<std::string> *images; // the input images in order
    std::vector<BatchOutput> outputs;       // every file the run writes, in order
    int16_t protect_inputs;                 // 1: no output may be one of the input images (the same
                                            // file, also through a link or another path) ...
    int16_t in_place;                       // ... except, with this, the output made from it
    int16_t no_clobber;                     // 1: no output may exist already
    int16_t decode_pixels = 0;              // 1: each image is decoded pixel by pixel (-q with
                                            // --dither): its pixels are checked before work
    int16_t diffuse = 0;                    // 1: ... and dithered by an error diffusion (above 0)
    int64_t max_memory = 0;                 // the most bytes one such image may take (--max-memory)
    const char *max_memory_text = "";       // that limit as the messages give it
    const char *mode_word = "-q";           // the option the size message names
    int jobs = 1;                           // threads the checks of step 4 may take
};

// Runs the checks in this order and stops at the first problem, which it
// puts in the outcome (the message names the file):
//   1. the default palette, then each image in order, can be opened and read
//      (status 1 with the system's reason, "Not a regular file" for a pipe or
//      a device); each image's first 898 bytes pass the PCX check (status 2,
//      "Not a 256 color pcx");
//   2. the folder of each output, in order, exists, is a folder and may be
//      written (status 1, naming the folder as the path has it, "." for a
//      bare name);
//   3. for each output in order: it is not an earlier output's file (status
//      2), not an input image under protect_inputs (status 2), does not
//      exist under no_clobber (status 2), and is a path the safe writer takes
//      (fmt_write_check: not a folder, a device, a pipe or a link to one, not
//      an existing file that may not be written; status 2 with its reason).
//   4. with decode_pixels, for each image in order: the most its buffers
//      hold at once (the file and the pixels, and the decoded lines or the
//      encoded output, and with diffuse a diffusion's rows of error, 36
//      bytes a pixel of a line) stays within max_memory, found from the
//      header (status 2, "IMAGE: too large for -q (N megapixels; at most M
//      with --max-memory SIZE)", with mode_word in place of -q); then the
//      whole file passes the pixel decoder's checks (fmt_pcx_decode_check;
//      status 2 with its reason).
// Returns 1 when every check passes. Reads at most 898 bytes of each image
// (the whole of each with decode_pixels, on up to jobs threads, one image a
// thread at a time; the outcome is that of the first image in order to fail)
// and writes nothing. The palette is not protected: it is read before
// anything is written, so a palette file may replace it.
int batch_check(const BatchPlan &plan, BatchOutcome *outcome);

// Whether some output would be one of the input images (the same file); a
// run without protect_inputs that has such an output must read every image
// before it writes the first output.
int batch_outputs_meet_inputs(const BatchPlan &plan);
