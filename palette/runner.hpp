// The steps of the four operations in their order, written once for both
// front ends: the interactive commands (palette/interactive) and the batch
// command (app/batch_main). The front end hands in its own parts as a table
// of hooks: where the files come from, the length asked for, the names of
// the outputs, and how the user is told about what happened.
//
// The order, for every operation:
//   1. Force, Augment: choose_default, then the default palette is read in
//      the format its first bytes or its name give (palette/palformats; a
//      failure is reported; an empty palette is told to empty_default; Force
//      with every entry below the length reserved is refused); the operation
//      stops on any of these.
//   2. Slots 0, 1, ...: choose_image, then the image is loaded (a failure is
//      reported), until the chooser ends the list, a failure ends it, or
//      max_images are loaded. Fewer than min_images stop the operation.
//   3. Squeeze, Blend: ask_length (given the merged length).
//   4. The reduction or the fitting; "tried" when the reduction falls short;
//      Blend wraps its reduction in busy(1) and always ends with busy(0).
//   5. Slots 0 .. count - 1: name_output (given the default name), then the
//      output is written (a failure is reported); the palette file follows
//      the first output that was written, named after it (S1.pcx: S1.pal).
//
// Uses: palette/operations (the operations and their engine steps),
// palette/state, palette/imageset (loading), palette/palformats (the
// default palette), palette/palfile (the palette file), palette/reduce (the
// end marker), palette/rewrite (output names and files), palette/fileio
// (failure records), palette/messages.
#pragma once
#include <cstdint>

#include "palette/fileio.hpp"
#include "palette/operations.hpp"

// What the runner was doing when a file failed.
enum class PalStep : int16_t {
    ReadDefault,  // reading the default palette
    LoadImage,    // loading an image into a slot
    WriteImage,   // writing an output image
    WritePalette, // writing the palette file
};

// What a failure hook asks the runner to do next.
constexpr int PAL_RUN_STOP = 0;  // end the operation here
constexpr int PAL_RUN_GO_ON = 1; // go on as after a cancel at that step: the default
                                 // palette stops the operation, an image ends the
                                 // list, an output is skipped

// The front end's parts. Each hook gets `context` first. A path a hook returns
// must stay valid until the runner calls the next hook. The hooks marked
// "may be null" do nothing when missing (a missing failure hook goes on).
struct PalHooks {
    void *context;

    // The default palette's file (Force, Augment), or null: the operation stops.
    const char *(*choose_default)(void *context);
    // The image file for slot `index`, or null: the list of images ends there.
    const char *(*choose_image)(void *context, const PalOperation &operation, int index);
    // The palette length asked for (Squeeze, Blend); `current` is the merged
    // length. Any int: above 256 counts as 256, below 0 as 0.
    int (*ask_length)(void *context, const PalOperation &operation, int current);
    // The path of slot `index`'s output, given its default name ("B1.pcx"), or
    // null: that output is skipped.
    const char *(*name_output)(void *context, const PalOperation &operation, int index,
                               const char *default_name);

    // The reduction did not reach the length (may be null).
    void (*tried)(void *context);
    // A file refused as not fit for the step (PAL_FAILURE_REFUSED); returns
    // PAL_RUN_STOP or PAL_RUN_GO_ON (may be null).
    int (*refused)(void *context, PalStep step, const PalFailure &failure);
    // A file that could not be read or written (PAL_FAILURE_SYSTEM); returns
    // PAL_RUN_STOP or PAL_RUN_GO_ON (may be null).
    int (*failed)(void *context, PalStep step, const PalFailure &failure);
    // The busy cursor on (1) or off (0) (may be null).
    void (*busy)(void *context, int on);
    // The default palette read from path has no colour; the operation stops
    // (may be null).
    void (*empty_default)(void *context, const char *path);
};

// Runs the operation on the engine state through the hooks, in the order
// above. Returns 1 when it came to its outputs (whether or not each was
// written), 0 when it stopped before them.
int pal_run(const PalOperation &operation, const PalHooks &hooks);
