// The steps of the four operations in their order, written once for both
// front ends: the interactive commands (palette/interactive) and the batch
// command (app/batch_main). A run works on the engine it is given (the
// interactive program's pal_engine, or an engine of the caller's own) and on
// nothing else: two engines run one after the other, or one between the
// steps of another's hooks, never touch each other. The front end hands in
// its own parts as a table of hooks (where the files come from, the length
// asked for, the names of the outputs, how the user is told about what
// happened) and the run's modes as a record beside them.
//
// pal_run(engine, operation, hooks, mode) takes, for every operation:
//   1. Force, Augment: hooks.choose_default, then the default palette is read
//      into the engine in the format its first bytes or its name give
//      (formats/palformats; a failure is reported; an empty palette is told
//      to empty_default; Force with every entry below the length reserved is
//      refused); the operation stops on any of these. With
//      mode.default_ready set, this step is left out and the default palette
//      is the one in the engine.
//   2. Files 0, 1, ...: hooks.choose_image, then the file's images are
//      loaded into the engine's slots (a failure is reported), until the
//      chooser ends the list, a failure ends it, or max_images are loaded.
//      A file is one image in one slot; an animated GIF is one image per
//      frame, each in a slot of its own (palette/frames: the frames count
//      against max_images; Squeeze, an output format other than GIF and
//      frames beyond the slots left are refused as the file's failure; a
//      failure after a file's first frame stops the operation). Fewer than
//      min_images slots stop the operation. With mode.hold_one_image set,
//      each image's buffer is released right after its load
//      (pal_release_image).
//   3. Squeeze, Blend: hooks.ask_length (given the merged length).
//   4. pal_keys_prepare (palette/keys), the reduction or the fitting, then
//      pal_keys_finish; hooks.tried when the reduction falls
//      short (never in the best-quality mode, see PalRunMode's quality);
//      Blend wraps its reduction in busy(1) and always ends with busy(0).
//   5. Files 0, 1, ... (each file's slots): hooks.name_output (given the
//      default name of the file's index, in the output's format: "B1.pcx",
//      "B1.png"; an animated GIF's frames are written as one GIF, of the
//      frames in order, with the input's timing, places and loops);
//      with hold_one_image set, the image is read again from the path its
//      chooser gave (a failure is reported as ReloadImage and skips the
//      output); the output is written (a failure is reported, a success told
//      to hooks.written with the image as written where the run holds it);
//      with hold_one_image the buffer is freed. The palette file follows the
//      first output that was written: hooks.name_palette is given the name
//      after that output (S1.pcx: S1.pal), the file is written in
//      mode.palette_format and told to hooks.written (without an image).
//
// On threads (mode.jobs above 1), steps 2 and 5 change as follows; every
// output byte, every failure told and their order are those of a run on one
// thread whenever the hooks' answers do not depend on what was told before
// them:
//   2. choose_image is asked for every file first; then the images are read
//      and counted on the threads (with hold_one_image each is released
//      right after, so that at most one image per thread is in memory) and
//      merged strictly in the order of the slots; the first failure in that
//      order is reported and ends the list as on one thread (the images after
//      it are dropped).
//   5. name_output is asked for every file first; then the outputs are
//      re-read (hold_one_image), rewritten and written on the threads, each
//      file's write-back started as soon as it is written; then the threads
//      wait for each file's data on the disk and rename it over its target
//      (all the files written wait at once); then, in the order of the
//      slots, each failure is reported or each success told to written, and
//      the palette file is written after the first output that was written.
//      A failure hook's PAL_RUN_STOP ends the reports and the palette file;
//      the outputs are written by then.
//   The outputs of the slots must not be one another's inputs. The threads
//   share nothing but the run's own record, each slot's part written by that
//   slot's job only.
//
// The streaming Blend (mode.stream, with mode.quality): choose_image is asked
// for image 0, 1, ... until it gives null, with no limit of 40; fewer than
// min_images stop the operation. The images are read and counted on the
// threads 40 at a time and added to one histogram (palette/quality's
// PalColourTally) strictly in their order, each counted hooks.weight times, so
// that memory holds one image per thread and one histogram whatever their
// number; the first failure in that order is reported as LoadImage and ends
// the list as in step 2. Each image's key (its transparency, the key
// colour) is noted as it is counted (palette/keys' pal_keys_stream_note), so
// that the key, fixed and reserved entries and the range are those of the
// same images loaded into slots. ask_length and the palette choice follow (a
// failure reported as ChoosePalette), then the outputs' options (mode.map)
// as for the other runs: with an order or dropping asked, every image is
// read again first (a second pass, 40 at a time) to count the pixels of its
// output, so that the order counts every output. The outputs are written 40
// at a time as in step 5 on threads: each image is read again (a failure, or
// bytes other than those counted, is reported as ReloadImage and skips its
// output), put into a slot by pal_quality_place_image, pal_keys_stream_place
// and pal_map_place_slot, written and freed. name_output gets the
// image's own index; its default name is that of its place among the 40.
// For up to 40 images with hooks.weight null, the files written are the bytes
// of the run without stream in hold_one_image; the written hook never gets
// the image.
//
// Uses: palette/parallel (the threads), palette/operations (the operations and their engine steps),
// palette/frames (an animated GIF's frames),
// palette/state, palette/imageset (loading), palette/keys (the key, fixed
// and reserved entries between step 3 and step 4's end), formats/palformats (the
// default palette), palette/palfile (the palette file), palette/reduce (the
// end marker), palette/quality (the best-quality mode), palette/rewrite (output names and files),
// formats/fileio (failure records), palette/messages.
#pragma once
#include <cstdint>

#include "formats/fileio.hpp"
#include "palette/mapping.hpp"
#include "palette/operations.hpp"
#include "palette/state.hpp"

// What the runner was doing when a file failed.
enum class PalStep : int16_t {
    ReadDefault,   // reading the default palette
    LoadImage,     // loading an image into a slot
    WriteImage,    // writing an output image
    WritePalette,  // writing the palette file
    ReloadImage,   // reading an image again for its output (hold_one_image)
    ChoosePalette, // choosing the best-quality palette (quality; the operation stops)
};

// PalRunMode's palette_bits.
constexpr int PAL_RAW_6_BITS = 6;
constexpr int PAL_RAW_8_BITS = 8;

// What a failure hook asks the runner to do next.
constexpr int PAL_RUN_STOP = 0;  // end the operation here
constexpr int PAL_RUN_GO_ON = 1; // go on as after a cancel at that step: the default
                                 // palette stops the operation, an image ends the
                                 // list, an output is skipped

// An output image as written, handed to the written hook: the file's bytes
// up to its palette (the header, the pixel data, the bytes that stood behind
// the data) and its 768-byte palette. Both point into the engine's slot and
// merged palette: valid during the call only, not to be changed.
struct PalWrittenImage {
    int16_t slot;           // the slot whose output it is (an animated GIF's: its first frame's)
    const uint8_t *bytes;   // the file's first size bytes
    int64_t size;           // may pass 2 GiB
    const uint8_t *palette; // the file's last 768 bytes: the first 256 merged colours
};

// The front end's parts: callbacks only. Each hook gets `context` first. A
// path a hook returns must stay valid until the runner calls the next hook.
// The hooks marked "may be null" do nothing when missing (a missing failure
// hook goes on). The hooks are called on the thread that called pal_run.
struct PalHooks {
    void *context;

    // The default palette's file (Force, Augment), or null: the operation stops.
    const char *(*choose_default)(void *context);
    // The image file of index `index` (0 for the first file), or null: the
    // list of images ends there. A file is in slot `index` as long as no
    // animated GIF came before it (pal_image_slot_of gives its first slot).
    const char *(*choose_image)(void *context, const PalOperation &operation, int index);
    // The palette length asked for (Squeeze, Blend); `current` is the merged
    // length. Any int: above 256 counts as 256, below 0 as 0.
    int (*ask_length)(void *context, const PalOperation &operation, int current);
    // The path of file `index`'s output, given its default name ("B1.pcx"),
    // or null: that output is skipped.
    const char *(*name_output)(void *context, const PalOperation &operation, int index,
                               const char *default_name);

    // The reduction did not reach the length: it stopped at `reached` colours
    // for a target of `target` (may be null).
    void (*tried)(void *context, int reached, int target);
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
    // The file at path was written: an output image or the palette file (may
    // be null). For an output image path is the one name_output gave, and
    // image the output as written whenever the run made it whole in memory
    // (jobs 0, and the best-quality mode without dithering); it is null for
    // the palette file and for an output streamed or dithered.
    void (*written)(void *context, const char *path, const PalWrittenImage *image);
    // The palette file's path, given the one named after the first output
    // written ("out/B1.pal"), or null: no palette file is written (may be
    // null: the given one).
    const char *(*name_palette)(void *context, const char *default_path);
    // The streaming Blend (PalRunMode's stream): how many times image
    // `index`'s pixels count in the palette's histogram (may be null:
    // PAL_FIRST_IMAGE_WEIGHT for image 0, PAL_LATER_IMAGE_WEIGHT for the
    // others, the weights of every other Blend).
    uint32_t (*weight)(void *context, int index) = nullptr;
};

// How a run works; all zero is the interactive program's way.
struct PalRunMode {
    // The threads for the per-image work. 0, the interactive program's way:
    // all on the calling thread in the order above, each output made whole by
    // rewriting its slot (pal_write_image_to) and handed to the written hook.
    // 1: the same order, each output streamed from its slot as loaded
    // (pal_stream_image_to, no whole output in memory). More: see "On
    // threads" above.
    int16_t jobs;
    // 1: every image is held only while it is used, so that memory holds one
    // image instead of all: each is read to merge its colours and released,
    // then read again right before its output is written (it must hold the
    // same bytes, else that output fails) and freed after it. The outputs
    // are the bytes the usual way gives.
    int16_t hold_one_image;
    // 1: the default palette is the one in the engine (a run that goes on
    // from an earlier one); Force and Augment do not read one. It must hold
    // at least one colour.
    int16_t default_ready;
    // The palette file's format (formats/palformats' FMT_PALETTE_ numbers); 0
    // or FMT_PALETTE_HUESMITH: Huesmith's own text, every listed colour.
    int16_t palette_format;
    // 1: the best-quality mode (palette/quality) in place of steps 1, 2, 4
    // and 5's write: the default palette keeps its 8 bits, the images are
    // loaded with theirs, pal_quality_fit chooses the palette (its failure
    // is reported as ChoosePalette and stops the operation), and with dither
    // above 0 each output is written by pal_quality_write_dithered at that
    // level (0 to 1). On threads its loads and outputs are those of steps 2
    // and 5 above (each dithered output on its own thread); the palette
    // choice stays on the calling thread, so the bytes are the same for any
    // jobs.
    int16_t quality;
    float dither;
    // The outputs' format: 0, each in its input's format (formats/images);
    // else the FmtImageKind's number + 1. Output names take its extension.
    int16_t image_format;
    // 1: PNG outputs at the fewest bits of 1, 2, 4 and 8 that hold their
    // palette; 0: at 8 bits.
    int16_t png_auto;
    // A raw default palette's bits (formats/palformats' RAW, LMP and VGA):
    // 6 or 8 that many, 0 by its values (6 when none is above 63).
    int16_t palette_bits;
    // Truecolour images (formats/truecolour): 1 when alpha_cut is given,
    // 0 for the default cut of 128; pixels of alpha below the cut are the
    // image's one transparent entry.
    int16_t alpha_cut_set;
    int16_t alpha_cut;
    // 1, for Blend with quality: any number of images, streamed (see "The
    // streaming Blend" above); hold_one_image and jobs as for the other runs.
    int16_t stream = 0;
    // The outputs' distance, dither, depth and order (palette/mapping), in
    // both modes; all zero: none. When any is asked, the images' colours and
    // pixel counts are kept at their load as the best-quality mode keeps
    // them, and after the palette's choice pal_map_prepare and pal_map_order
    // run (the order after counting the dithered outputs' pixels where it
    // needs them: each output is then dithered twice); dithered outputs are
    // written whole by pal_map_write_dithered.
    PalMapOptions map = {};
};

// Runs the operation on the engine through the hooks, in the mode, in the
// order above. Returns 1 when it came to its outputs (whether or not each
// was written), 0 when it stopped before them. What the engine holds after
// the run is what the next run on it starts from.
int pal_run(PalEngine &engine, const PalOperation &operation, const PalHooks &hooks,
            const PalRunMode &mode);

// The number of colours of the palette the outputs carry after the engine's
// last run's reduction or fitting: the merged length for Squeeze, Blend and
// Augment, the default palette's length for Force.
int pal_run_palette_length(const PalEngine &engine, const PalOperation &operation);
