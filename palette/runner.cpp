// The steps of the four operations in their order.
#include "palette/runner.hpp"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/images.hpp"
#include "formats/palformats.hpp"
#include "palette/frames.hpp"
#include "palette/imageset.hpp"
#include "palette/keys.hpp"
#include "palette/messages.hpp"
#include "palette/palfile.hpp"
#include "palette/parallel.hpp"
#include "palette/quality.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int RUN_PATH_SIZE = PATH_MAX;                    // the palette file's name
constexpr uint64_t RUN_DIGEST_START = 0xcbf29ce484222325u; // FNV-1a's offset basis
constexpr uint64_t RUN_DIGEST_PRIME = 0x100000001b3u;      // FNV-1a's prime

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// How the load of one slot ended.
enum class RunLoad { Loaded, EndOfList, Stop };

// One slot's load on a thread.
struct RunRead {
    PalImageRead image;
    PalFailure failure;
    int ok;
};

// One frame's output on a thread, for its file's GIF.
struct RunFrame {
    FmtGifFrame frame;
    PalStep step; // where it failed
    PalFailure failure;
    int ok;
};

// One file's output on a thread.
struct RunWrite {
    std::string path; // the output's path
    int named;        // 0: name_output gave none, the output is skipped
    PalStep step;     // where it failed
    PalFailure failure;
    int ok;
    int ended;            // 1: the output was written whole, no writer left open
    FmtFileWriter writer; // the output's file while it is open, written and flushing
};

// What the steps of one run share, and what its threads are given as their
// context: one record per slot that only that slot's job writes.
struct RunState {
    PalEngine &engine;
    const PalOperation &operation;
    const PalHooks &hooks;
    const PalRunMode &mode;
    int palette_due;                    // 1 until the palette file is written or skipped
    std::string images[PAL_MAX_IMAGES]; // each slot's file, read again with hold_one_image
    RunRead reads[PAL_MAX_IMAGES];
    RunWrite writes[PAL_MAX_IMAGES]; // per file
    // The files (the hooks' indices) and their slots: file f's images are
    // slots file_slot[f] to file_slot[f + 1] - 1, more than one for the
    // frames of an animated GIF.
    int files;
    int file_slot[PAL_MAX_IMAGES + 1];
    int file_of[PAL_MAX_IMAGES];  // per slot: its file
    int frame_of[PAL_MAX_IMAGES]; // per slot: its frame of that file
    RunFrame frames[PAL_MAX_IMAGES];
    std::string chosen[PAL_MAX_IMAGES];  // on threads: each file chosen
    int frame_counts[PAL_MAX_IMAGES];    // and its frames
    uint64_t usage[PAL_MAX_IMAGES][256]; // per slot: its dithered output's pixels per entry
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Hands the failure to the hook of its kind; what the runner does next.
static int runner_report(const PalHooks &hooks, PalStep step, const PalFailure &failure) {
    auto *hook = failure.kind == PAL_FAILURE_REFUSED ? hooks.refused : hooks.failed;
    return hook ? hook(hooks.context, step, failure) : PAL_RUN_GO_ON;
}

// Chooses and reads the default palette, in any of the formats palformats
// reads. 1 when it holds at least one colour, and Force has an entry that is
// not reserved to give a colour.
static int runner_read_default(const RunState &run) {
    const PalHooks &hooks = run.hooks;
    PalEngine &engine = run.engine;
    const char *path = hooks.choose_default(hooks.context);
    if (!path) return 0;
    PalFailure failure = {};
    int flags = run.mode.quality ? FMT_READ_KEEP_LOW_BITS : 0;
    if (run.mode.palette_bits == PAL_RAW_6_BITS) flags |= FMT_READ_RAW_6_BITS;
    if (run.mode.palette_bits == PAL_RAW_8_BITS) flags |= FMT_READ_RAW_8_BITS;
    if (!pal_read_default_palette_file(engine, path, flags, &failure, nullptr)) {
        runner_report(hooks, PalStep::ReadDefault, failure);
        return 0;
    }
    if (engine.default_palette.length == 0) {
        if (hooks.empty_default) hooks.empty_default(hooks.context, path);
        return 0;
    }
    if (run.operation.kind == PalOperationKind::Force && !pal_default_has_choice(engine)) {
        pal_fail(&failure, PAL_FAILURE_REFUSED, path, PAL_MSG_ALL_RESERVED);
        runner_report(hooks, PalStep::ReadDefault, failure);
        return 0;
    }
    return 1;
}

// Whether the loads keep each image's colours and pixel counts: for the
// best-quality mode and for the outputs' options.
static bool runner_keeps_sources(const PalRunMode &mode) {
    return mode.quality || pal_map_active(mode.map);
}

// The slots of an animated GIF's frames from slot on, for the file of
// `file`.
static void runner_place_file(RunState *run, int file, int slot, int frames, const char *path) {
    for (int k = 0; k < frames; k++) {
        run->images[slot + k] = path;
        run->file_of[slot + k] = file;
        run->frame_of[slot + k] = k;
    }
    run->file_slot[file + 1] = slot + frames;
    run->files = file + 1;
}

// The most slots the operation's images take.
static int runner_most_images(const PalOperation &operation) {
    return operation.max_images < PAL_MAX_IMAGES ? operation.max_images : PAL_MAX_IMAGES;
}

// Chooses the file of `file` and loads its images into the slots from slot
// on (an animated GIF's frames, one a slot); *taken is the slots it took. A
// failure after a file's first frame stops the operation whatever the hook
// answers: its frames before are merged.
static RunLoad runner_load_file(RunState *run, int file, int slot, int *taken) {
    const PalHooks &hooks = run->hooks;
    PalEngine &engine = run->engine;
    const char *path = hooks.choose_image(hooks.context, run->operation, file);
    if (!path) return RunLoad::EndOfList;
    const int frames = fmt_image_frame_count(path);
    PalFailure failure = {};
    char reason[PAL_FAILURE_REASON_SIZE];
    if (!pal_frames_fit(run->operation, frames, slot, runner_most_images(run->operation),
                        run->mode.image_format, reason)) {
        pal_fail(&failure, PAL_FAILURE_REFUSED, path, reason);
        const int next = runner_report(hooks, PalStep::LoadImage, failure);
        return next == PAL_RUN_STOP ? RunLoad::Stop : RunLoad::EndOfList;
    }
    const std::string chosen = path; // the hooks' path lasts until the next hook
    for (int k = 0; k < frames; k++) {
        const int loaded =
            runner_keeps_sources(run->mode)
                ? pal_quality_load_image_file(engine, slot + k, chosen.c_str(), &failure, k)
                : pal_load_image_file(engine, slot + k, chosen.c_str(), &failure, k);
        if (!loaded) {
            const int next = runner_report(hooks, PalStep::LoadImage, failure);
            return next == PAL_RUN_STOP || k > 0 ? RunLoad::Stop : RunLoad::EndOfList;
        }
        if (run->mode.hold_one_image) pal_release_image(engine, slot + k);
    }
    runner_place_file(run, file, slot, frames, chosen.c_str());
    *taken = frames;
    return RunLoad::Loaded;
}

// Reads and counts the image of one slot (a thread's job; context the run).
static void runner_read_job(void *context, int slot) {
    RunState *run = static_cast<RunState *>(context);
    RunRead &read = run->reads[slot];
    // The engine is only read while the images are read on the threads.
    const FmtTruecolourPlan plan = pal_truecolour_plan(run->engine, &read.image.direct);
    read.ok = pal_read_image_file(run->images[slot].c_str(), run->mode.hold_one_image, &read.image,
                                  &read.failure, &plan, run->frame_of[slot]);
}

// Counts the frames of one chosen file (a thread's job; context the run).
static void runner_frames_job(void *context, int file) {
    RunState *run = static_cast<RunState *>(context);
    run->frame_counts[file] = fmt_image_frame_count(run->chosen[file].c_str());
}

// Loads slots on the threads: chooses every file first, gives each its
// slots (an animated GIF's frames one each), reads and counts the images at
// once, then merges them in the order of the slots, up to the first failure
// (a file that does not fit is told in its place). As runner_load_images.
static int runner_load_images_parallel(RunState *run) {
    const PalOperation &operation = run->operation;
    const PalHooks &hooks = run->hooks;
    PalEngine &engine = run->engine;
    const int most = runner_most_images(operation);
    std::string *chosen = run->chosen;
    int listed = 0;
    while (listed < most) {
        const char *path = hooks.choose_image(hooks.context, operation, listed);
        if (!path) break;
        chosen[listed++] = path;
    }
    pal_parallel_for(listed, run->mode.jobs, runner_frames_job, run);
    int slots = 0, placed = 0;
    PalFailure refusal = {};
    for (; placed < listed; placed++) {
        const int frames = run->frame_counts[placed];
        char reason[PAL_FAILURE_REASON_SIZE];
        if (!pal_frames_fit(operation, frames, slots, most, run->mode.image_format, reason)) {
            pal_fail(&refusal, PAL_FAILURE_REFUSED, chosen[placed].c_str(), reason);
            break;
        }
        runner_place_file(run, placed, slots, frames, chosen[placed].c_str());
        slots += frames;
    }
    pal_parallel_for(slots, run->mode.jobs, runner_read_job, run);
    int count = 0;
    RunLoad load = RunLoad::Loaded;
    for (; count < slots; count++) {
        RunRead &read = run->reads[count];
        if (!read.ok) {
            const int next = runner_report(hooks, PalStep::LoadImage, read.failure);
            const bool within = run->frame_of[count] > 0;
            load = next == PAL_RUN_STOP || within ? RunLoad::Stop : RunLoad::EndOfList;
            break;
        }
        if (runner_keeps_sources(run->mode))
            pal_quality_merge_image(engine, count, &read.image);
        else
            pal_merge_image(engine, count, &read.image);
    }
    if (count == slots && placed < listed) {
        const int next = runner_report(hooks, PalStep::LoadImage, refusal);
        load = next == PAL_RUN_STOP ? RunLoad::Stop : RunLoad::EndOfList;
    }
    for (RunRead &read : run->reads)
        read.image.buffer.reset(); // the images after a failure
    // The files whose images were all merged.
    while (run->files > 0 && run->file_slot[run->files] > count)
        run->files--;
    count = run->file_slot[run->files];
    engine.images.count = static_cast<int16_t>(count);
    return load != RunLoad::Stop && count >= operation.min_images;
}

// Loads slots from 0 up and sets the image count. 1 when at least
// min_images were loaded and no failure stopped the operation.
static int runner_load_images(RunState *run) {
    run->files = 0;
    run->file_slot[0] = 0;
    if (run->mode.jobs > 1) return runner_load_images_parallel(run);
    const PalOperation &operation = run->operation;
    const int most = runner_most_images(operation);
    int count = 0, taken = 0;
    RunLoad load = RunLoad::Loaded;
    while (count < most &&
           (load = runner_load_file(run, run->files, count, &taken)) == RunLoad::Loaded)
        count += taken;
    run->engine.images.count = static_cast<int16_t>(count);
    return load != RunLoad::Stop && count >= operation.min_images;
}

static void runner_tried(const RunState &run) {
    const PalHooks &hooks = run.hooks;
    int reached = run.engine.merged.length, target = run.engine.target_length;
    pal_keys_tried_counts(run.engine, &reached, &target);
    if (hooks.tried) hooks.tried(hooks.context, reached, target);
}

static void runner_written(const PalHooks &hooks, const char *path, const PalWrittenImage *image) {
    if (hooks.written) hooks.written(hooks.context, path, image);
}

static void runner_busy(const PalHooks &hooks, int on) {
    if (hooks.busy) hooks.busy(hooks.context, on);
}

// The reduction or the fitting, and the end marker where the operation has one.
static void runner_transform(const RunState &run) {
    PalEngine &engine = run.engine;
    switch (run.operation.kind) {
        case PalOperationKind::Squeeze:
            if (!pal_squeeze_reduce(engine)) runner_tried(run);
            pal_mark_end(engine);
            break;
        case PalOperationKind::Blend:
            if (pal_blend_needs_reduction(engine)) {
                runner_busy(run.hooks, 1);
                if (!pal_blend_reduce(engine)) runner_tried(run);
            }
            runner_busy(run.hooks, 0);
            pal_mark_end(engine);
            break;
        case PalOperationKind::Force:
            pal_force_fit(engine);
            break;
        case PalOperationKind::Augment:
            pal_augment_fit(engine);
            pal_mark_end(engine);
            break;
    }
}

// The best-quality mode's palette in place of runner_transform; a failure
// is reported and stops the operation.
static int runner_quality_fit(const RunState &run) {
    if (pal_quality_fit(run.engine, run.operation)) return 1;
    PalFailure failure = {};
    errno = ENOMEM;
    pal_fail(&failure, PAL_FAILURE_SYSTEM, run.operation.output_label, nullptr);
    runner_report(run.hooks, PalStep::ChoosePalette, failure);
    return 0;
}

// Writes the palette file named after the output image at image_path, or
// where name_palette puts it.
static int runner_write_palette_file(const RunState &run, const char *image_path) {
    const PalHooks &hooks = run.hooks;
    char named[RUN_PATH_SIZE];
    if (!pal_palette_file_name(named, sizeof named, image_path)) return PAL_RUN_GO_ON;
    const char *path = hooks.name_palette ? hooks.name_palette(hooks.context, named) : named;
    if (!path) return PAL_RUN_GO_ON;
    PalFailure failure = {};
    const int format = run.mode.palette_format;
    const int own_text = format == 0 || format == FMT_PALETTE_HUESMITH;
    if (own_text ? !pal_write_palette_to(run.engine, path, &failure)
                 : !pal_write_merged_palette(run.engine, path, format, &failure))
        return runner_report(hooks, PalStep::WritePalette, failure);
    runner_written(hooks, path, nullptr);
    return PAL_RUN_GO_ON;
}

// The slot's output as pal_write_image_to left it: the rewritten slot and
// the first 256 merged colours.
static PalWrittenImage runner_rewritten_image(const PalEngine &engine, int slot) {
    const ImageSlot &image = engine.images.slot[slot];
    return {.slot = static_cast<int16_t>(slot),
            .bytes = image.buffer.get(),
            .size = image.size,
            .palette = engine.merged.colour[0]};
}

// Writes the slot's output to path; with hold_one_image the image is read
// again first and freed after. Returns 1 when it was written, else 0 with
// *next the failure hook's answer.
static int runner_write_image(RunState *run, int slot, const char *path, int *next) {
    const PalHooks &hooks = run->hooks;
    const PalRunMode &mode = run->mode;
    PalEngine &engine = run->engine;
    PalFailure failure = {};
    if (mode.hold_one_image &&
        !pal_reload_image_file(engine, slot, run->images[slot].c_str(), &failure)) {
        *next = runner_report(hooks, PalStep::ReloadImage, failure);
        return 0;
    }
    // The interactive program's way (jobs 0) and the best-quality mode make
    // the output whole in the slot; jobs 1 streams it.
    const bool mapped = pal_map_writes_slot(engine, slot);
    const bool dithered = mapped || (mode.quality && mode.dither > 0);
    const bool whole = !dithered && (mode.jobs == 0 || mode.quality);
    const int written = mapped ? pal_map_write_dithered(engine, slot, path, &failure)
                        : dithered
                            ? pal_quality_write_dithered(engine, slot, path, mode.dither, &failure)
                        : whole ? pal_write_image_to(engine, slot, path, &failure)
                                : pal_stream_image_to(engine, slot, path, &failure);
    if (!written) {
        if (mode.hold_one_image) pal_free_image(engine, slot);
        *next = runner_report(hooks, PalStep::WriteImage, failure);
        return 0;
    }
    const PalWrittenImage image = runner_rewritten_image(engine, slot);
    runner_written(hooks, path, whole ? &image : nullptr);
    if (mode.hold_one_image) pal_free_image(engine, slot);
    return 1;
}

// Whether the file's images are the frames of an animated GIF.
static bool runner_animated(const RunState &run, int file) {
    return run.file_slot[file + 1] - run.file_slot[file] > 1;
}

// Makes the output frame of one slot of an animated GIF into run->frames:
// with hold_one_image the image is read again first and freed after.
static void runner_make_frame(RunState *run, int slot, const char *path) {
    RunFrame &made = run->frames[slot];
    PalEngine &engine = run->engine;
    const int hold = run->mode.hold_one_image;
    made.step = PalStep::ReloadImage;
    made.ok =
        !hold || pal_reload_image_file(engine, slot, run->images[slot].c_str(), &made.failure);
    if (!made.ok) return;
    made.step = PalStep::WriteImage;
    made.ok = pal_frame_make(engine, slot, run->mode.quality, run->mode.dither, path, &made.frame,
                             &made.failure);
    if (hold) pal_free_image(engine, slot);
}

// Writes the frames made of the file's slots as one GIF to path: the first
// failure of a frame, in their order, or of the write, into *failure and
// *step. Returns 1 when it was written.
static int runner_write_made_frames(RunState *run, int file, const char *path, PalStep *step,
                                    PalFailure *failure) {
    const int first = run->file_slot[file], end = run->file_slot[file + 1];
    std::vector<FmtGifFrame> frames;
    for (int slot = first; slot < end; slot++) {
        RunFrame &made = run->frames[slot];
        if (!made.ok) {
            *step = made.step;
            *failure = made.failure;
            return 0;
        }
        frames.push_back(std::move(made.frame));
        made.frame = {};
    }
    *step = PalStep::WriteImage;
    return pal_frames_write(run->engine, first, &frames, path, failure);
}

// Writes the output of an animated GIF's file to path, one GIF of its frames
// (as runner_write_image for one image): made whole (jobs 0), the slots are
// rewritten and the first frame's handed to the written hook.
static int runner_write_frames(RunState *run, int file, const char *path, int *next) {
    const PalRunMode &mode = run->mode;
    PalEngine &engine = run->engine;
    const int first = run->file_slot[file], end = run->file_slot[file + 1];
    for (int slot = first; slot < end; slot++) {
        runner_make_frame(run, slot, path);
        if (!run->frames[slot].ok) break;
    }
    PalStep step = PalStep::WriteImage;
    PalFailure failure = {};
    if (!runner_write_made_frames(run, file, path, &step, &failure)) {
        *next = runner_report(run->hooks, step, failure);
        return 0;
    }
    const bool dithered = pal_map_dithered(engine) || (mode.quality && mode.dither > 0);
    const bool whole = !dithered && (mode.jobs == 0 || mode.quality) && !mode.hold_one_image;
    bool rewritten = whole;
    for (int slot = first; rewritten && slot < end; slot++)
        rewritten = pal_rewrite_image(engine, slot);
    const PalWrittenImage image = runner_rewritten_image(engine, first);
    runner_written(run->hooks, path, rewritten ? &image : nullptr);
    return 1;
}

// Names and writes the output of one file (its slot's, or one GIF of an
// animated GIF's frames), and the palette file after the first output
// written. PAL_RUN_STOP when a failure hook asked to stop.
static int runner_write_file(RunState *run, int file) {
    const PalHooks &hooks = run->hooks;
    const int slot = run->file_slot[file];
    char name[PAL_OUTPUT_NAME_SIZE];
    pal_output_name_in(name, run->operation.output_label, file, pal_output_kind(run->engine, slot));
    const char *path = hooks.name_output(hooks.context, run->operation, file, name);
    if (!path) return PAL_RUN_GO_ON;
    int next = PAL_RUN_GO_ON;
    const std::string named = path;
    if (runner_animated(*run, file) ? !runner_write_frames(run, file, named.c_str(), &next)
                                    : !runner_write_image(run, slot, named.c_str(), &next))
        return next;
    if (!run->palette_due) return PAL_RUN_GO_ON;
    run->palette_due = 0;
    return runner_write_palette_file(*run, named.c_str());
}

// Starts the slot's output, or writes it whole: the options' dither
// (mapped), -q's diffusion (dithered; whole in a format other than PCX), or
// the slot's bytes streamed. write.ended says it was written whole.
static void runner_begin_output(RunState *run, int slot, RunWrite &write, bool mapped,
                                bool dithered) {
    const float level = run->mode.dither;
    write.ended = mapped || (dithered && pal_output_kind(run->engine, slot) != FmtImageKind::pcx);
    write.ok = mapped
                   ? pal_map_write_dithered(run->engine, slot, write.path.c_str(), &write.failure)
               : write.ended ? pal_quality_write_dithered(run->engine, slot, write.path.c_str(),
                                                          level, &write.failure)
               : dithered    ? pal_quality_write_begin(run->engine, slot, write.path.c_str(), level,
                                                       &write.writer, &write.failure)
                             : pal_stream_image_begin(run->engine, slot, write.path.c_str(),
                                                      &write.writer, &write.failure);
}

// Writes the output of one slot of a named file (a thread's job; context
// the run): with hold_one_image the image is read again first and freed
// after. A file of one image is left open, its write-back started, for
// runner_end_job; a frame of an animated GIF is made in memory.
static void runner_write_job(void *context, int slot) {
    RunState *run = static_cast<RunState *>(context);
    const int file = run->file_of[slot];
    RunWrite &write = run->writes[file];
    if (!write.named) return;
    if (runner_animated(*run, file)) return runner_make_frame(run, slot, write.path.c_str());
    const int hold = run->mode.hold_one_image;
    write.step = PalStep::ReloadImage;
    write.ok = !hold ||
               pal_reload_image_file(run->engine, slot, run->images[slot].c_str(), &write.failure);
    if (!write.ok) return;
    write.step = PalStep::WriteImage;
    const PalRunMode &mode = run->mode;
    const bool mapped = pal_map_writes_slot(run->engine, slot);
    const bool dithered = mode.quality && mode.dither > 0;
    // A dithered output in another format than PCX is written whole at once,
    // and so is every output the options dither.
    runner_begin_output(run, slot, write, mapped, dithered);
    if (hold) pal_free_image(run->engine, slot);
}

// Ends the output of one file (a thread's job; context the run): waits for
// the data that runner_write_job left open on the disk and renames it over
// the target, or writes an animated GIF's frames as one file.
static void runner_end_job(void *context, int file) {
    RunState *run = static_cast<RunState *>(context);
    RunWrite &write = run->writes[file];
    if (!write.named) return;
    if (runner_animated(*run, file)) {
        write.ok =
            runner_write_made_frames(run, file, write.path.c_str(), &write.step, &write.failure);
        write.ended = 1;
        return;
    }
    if (write.ok && !write.ended) write.ok = fmt_write_end(&write.writer, &write.failure);
}

// Names every output, writes them on the threads, then tells what became
// of each in the order of the files, with the palette file after the first
// output written. As the loop over runner_write_file.
static void runner_write_images_parallel(RunState *run) {
    const PalHooks &hooks = run->hooks;
    const int files = run->files;
    RunWrite *writes = run->writes;
    for (int file = 0; file < files; file++) {
        char name[PAL_OUTPUT_NAME_SIZE];
        pal_output_name_in(name, run->operation.output_label, file,
                           pal_output_kind(run->engine, run->file_slot[file]));
        const char *path = hooks.name_output(hooks.context, run->operation, file, name);
        writes[file].named = path != nullptr;
        writes[file].path = path ? path : "";
        writes[file].ok = 0;
        writes[file].ended = 0;
    }
    // Every output is written and on its way to the disk before any thread
    // waits for one, so that the waits overlap.
    pal_parallel_for(run->engine.images.count, run->mode.jobs, runner_write_job, run);
    pal_parallel_for(files, run->mode.jobs, runner_end_job, run);
    for (int file = 0; file < files; file++) {
        const RunWrite &write = writes[file];
        if (!write.named) continue;
        if (!write.ok) {
            if (runner_report(hooks, write.step, write.failure) == PAL_RUN_STOP) return;
            continue;
        }
        runner_written(hooks, write.path.c_str(), nullptr);
        if (!run->palette_due) continue;
        run->palette_due = 0;
        if (runner_write_palette_file(*run, write.path.c_str()) == PAL_RUN_STOP) return;
    }
}

// Writes the outputs of the files in order (on threads with jobs above 1).
static void runner_write_images(RunState *run) {
    if (run->mode.jobs > 1) return runner_write_images_parallel(run);
    for (int file = 0; file < run->files; file++) {
        if (runner_write_file(run, file) == PAL_RUN_STOP) break;
    }
}

// Counts the pixels per entry of one slot's dithered output (a thread's
// job; context the run), reading the image again first with hold_one_image
// and releasing it after. An image that cannot be read or decoded counts
// nothing: its write fails and is reported then.
static void runner_count_job(void *context, int slot) {
    RunState *run = static_cast<RunState *>(context);
    PalEngine &engine = run->engine;
    const int hold = run->mode.hold_one_image;
    PalFailure failure = {};
    const char *path = run->images[slot].c_str();
    if (hold && !pal_reload_image_file(engine, slot, path, &failure)) return;
    pal_map_count_output(engine, slot, path, run->mode.dither, run->usage[slot], &failure);
    if (hold) pal_release_image(engine, slot);
}

// The outputs' options after the palette's choice: the distance, the
// depth and the dither, then the order, from the dithered outputs' pixels
// where the order needs them. A failure is reported as the palette's choice
// and stops the operation.
static int runner_map(RunState *run) {
    PalEngine &engine = run->engine;
    const PalRunMode &mode = run->mode;
    if (!pal_map_prepare(engine, run->operation, mode.map, mode.quality)) {
        PalFailure failure = {};
        errno = ENOMEM;
        pal_fail(&failure, PAL_FAILURE_SYSTEM, run->operation.output_label, nullptr);
        runner_report(run->hooks, PalStep::ChoosePalette, failure);
        return 0;
    }
    // Truecolour images' own pixels at their nearest entries, unless -q dithers them.
    if (!(mode.quality && mode.dither > 0) && !pal_map_direct(engine, run->operation, mode.map)) {
        PalFailure failure = {};
        errno = ENOMEM;
        pal_fail(&failure, PAL_FAILURE_SYSTEM, run->operation.output_label, nullptr);
        runner_report(run->hooks, PalStep::ChoosePalette, failure);
        return 0;
    }
    if (!pal_map_counts_pixels(engine, mode.map, mode.dither)) {
        pal_map_order(engine, run->operation, mode.map, nullptr);
        return 1;
    }
    const int count = engine.images.count;
    pal_parallel_for(count, mode.jobs > 1 ? mode.jobs : 1, runner_count_job, run);
    uint64_t usage[256] = {};
    for (int slot = 0; slot < count; slot++)
        for (int e = 0; e < 256; e++)
            usage[e] += run->usage[slot][e];
    pal_map_order(engine, run->operation, mode.map, usage);
    return 1;
}

// ---------------------------------------------------------------------------
// Internal helpers: the streaming Blend
// ---------------------------------------------------------------------------

// What the streaming Blend keeps of each image between its two reads.
struct RunCounted {
    int64_t size;
    uint64_t digest;
    int16_t transparent_entry; // its transparent pixels' key entry (palette/keys), or -1
};

// What the streaming Blend's threads share besides the run: the images'
// paths, the first image of the batch of slots at work, and what was counted.
struct RunStream {
    RunState *run;
    std::vector<std::string> paths;
    std::vector<RunCounted> counted;
    size_t first;
    std::unique_ptr<PalNearest> remap; // the outputs' options' finder (palette/mapping), or null
};

// A digest of an image's bytes as read (FNV-1a over 8-byte words, then the
// bytes left), to tell the same file when it is read again.
static uint64_t runner_digest(const uint8_t *bytes, int64_t size) {
    uint64_t digest = RUN_DIGEST_START ^ static_cast<uint64_t>(size);
    int64_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        digest = (digest ^ word) * RUN_DIGEST_PRIME;
    }
    for (; at < size; at++)
        digest = (digest ^ bytes[at]) * RUN_DIGEST_PRIME;
    return digest;
}

// Reads and counts one image of the batch (a thread's job; context the
// stream): the buffer goes at once, its digest stays.
static void runner_stream_count_job(void *context, int slot) {
    RunStream *stream = static_cast<RunStream *>(context);
    RunRead &read = stream->run->reads[slot];
    const std::string &path = stream->paths[stream->first + static_cast<size_t>(slot)];
    const FmtTruecolourPlan plan = pal_truecolour_plan(stream->run->engine);
    read.ok = pal_read_image_file(path.c_str(), 0, &read.image, &read.failure, &plan);
    if (!read.ok) return;
    read.image.digest = runner_digest(read.image.buffer.get(), read.image.size);
    read.image.buffer.reset();
}

static uint64_t runner_weight(const RunState &run, size_t index) {
    const PalHooks &hooks = run.hooks;
    if (hooks.weight) return hooks.weight(hooks.context, static_cast<int>(index));
    return index == 0 ? PAL_FIRST_IMAGE_WEIGHT : PAL_LATER_IMAGE_WEIGHT;
}

// Counts every image into the tally, PAL_MAX_IMAGES at a time on the
// threads, added in their order. 1 when at least min_images were counted and
// no failure stopped the operation; the paths are cut to the images counted.
static int runner_stream_count(RunStream *stream, PalColourTally *tally) {
    RunState *run = stream->run;
    const size_t listed = stream->paths.size();
    size_t count = 0;
    RunLoad load = RunLoad::Loaded;
    for (stream->first = 0; load == RunLoad::Loaded && stream->first < listed;
         stream->first += PAL_MAX_IMAGES) {
        const size_t left = listed - stream->first;
        const int batch = static_cast<int>(left < PAL_MAX_IMAGES ? left : PAL_MAX_IMAGES);
        pal_parallel_for(batch, run->mode.jobs, runner_stream_count_job, stream);
        for (int k = 0; k < batch && load == RunLoad::Loaded; k++) {
            RunRead &read = run->reads[k];
            if (!read.ok) {
                const int next = runner_report(run->hooks, PalStep::LoadImage, read.failure);
                load = next == PAL_RUN_STOP ? RunLoad::Stop : RunLoad::EndOfList;
                break;
            }
            const int transparent_entry =
                pal_keys_stream_note(run->engine, read.image.origin.transparent, read.image.stored,
                                     read.image.histogram);
            if (!pal_quality_tally_add(run->engine, *tally, read.image.stored, read.image.histogram,
                                       runner_weight(*run, count))) {
                PalFailure failure = {};
                errno = ENOMEM;
                pal_fail(&failure, PAL_FAILURE_SYSTEM, stream->paths[count].c_str(), nullptr);
                runner_report(run->hooks, PalStep::LoadImage, failure);
                load = RunLoad::Stop;
                break;
            }
            stream->counted.push_back(
                {.size = read.image.size,
                 .digest = read.image.digest,
                 .transparent_entry = static_cast<int16_t>(transparent_entry)});
            count++;
        }
    }
    stream->paths.resize(count);
    return load != RunLoad::Stop && static_cast<int>(count) >= run->operation.min_images;
}

// Reads one image of the batch again and puts it into its slot with its
// key and the outputs' options, as a loaded slot stands after the palette's
// choice. 1, or 0 with the failure filled in (the step: ReloadImage).
static int runner_stream_place(RunStream *stream, int slot, PalFailure *failure) {
    RunState *run = stream->run;
    const size_t image = stream->first + static_cast<size_t>(slot);
    const char *path = stream->paths[image].c_str();
    PalImageRead &read = run->reads[slot].image;
    const FmtTruecolourPlan plan = pal_truecolour_plan(run->engine);
    if (!pal_read_image_file(path, 0, &read, failure, &plan)) return 0;
    const RunCounted &counted = stream->counted[image];
    if (read.size != counted.size ||
        runner_digest(read.buffer.get(), read.size) != counted.digest) {
        read.buffer.reset();
        pal_fail(failure, PAL_FAILURE_SYSTEM, path, PAL_MSG_CHANGED);
        return 0;
    }
    pal_quality_place_image(run->engine, slot, &read);
    pal_keys_stream_place(run->engine, slot, counted.transparent_entry);
    if (pal_map_active(run->mode.map)) pal_map_place_slot(run->engine, slot, stream->remap.get());
    return 1;
}

// Counts the pixels per entry of one image's output for the outputs'
// order (a thread's job; context the stream), as runner_count_job does: an
// image that cannot be read again counts nothing (its write reports it).
static void runner_stream_usage_job(void *context, int slot) {
    RunStream *stream = static_cast<RunStream *>(context);
    RunState *run = stream->run;
    PalEngine &engine = run->engine;
    PalFailure failure = {};
    uint64_t *usage = run->usage[slot];
    std::memset(usage, 0, sizeof run->usage[slot]);
    if (!runner_stream_place(stream, slot, &failure)) return;
    const char *path = stream->paths[stream->first + static_cast<size_t>(slot)].c_str();
    if (pal_map_counts_pixels(engine, run->mode.map, run->mode.dither))
        pal_map_count_output(engine, slot, path, run->mode.dither, usage, &failure);
    else
        pal_map_count_remapped(engine, slot, usage);
    pal_free_image(engine, slot);
}

// Reads one image of the batch again, puts it into its slot and writes its
// output (a thread's job; context the stream), as runner_write_job does.
static void runner_stream_write_job(void *context, int slot) {
    RunStream *stream = static_cast<RunStream *>(context);
    RunState *run = stream->run;
    RunWrite &write = run->writes[slot];
    if (!write.named) return;
    write.step = PalStep::ReloadImage;
    write.ok = runner_stream_place(stream, slot, &write.failure);
    if (!write.ok) return;
    write.step = PalStep::WriteImage;
    const PalRunMode &mode = run->mode;
    const bool mapped = pal_map_dithered(run->engine);
    const bool dithered = mode.dither > 0;
    runner_begin_output(run, slot, write, mapped, dithered);
    pal_free_image(run->engine, slot);
}

// The outputs' options after the palette's choice, as runner_map: the
// depth, distance and dither prepared, then the order from every image's
// pixels, each image read again for them in batches of PAL_MAX_IMAGES (a
// second pass over the images). A failure is reported as the palette's
// choice and stops the operation.
static int runner_stream_map(RunStream *stream) {
    RunState *run = stream->run;
    PalEngine &engine = run->engine;
    const PalRunMode &mode = run->mode;
    if (!pal_map_prepare(engine, run->operation, mode.map, 1) ||
        !pal_map_remap_finder(engine, run->operation, mode.map, &stream->remap)) {
        PalFailure failure = {};
        errno = ENOMEM;
        pal_fail(&failure, PAL_FAILURE_SYSTEM, run->operation.output_label, nullptr);
        runner_report(run->hooks, PalStep::ChoosePalette, failure);
        return 0;
    }
    if (mode.map.sort == PalSort::none && !mode.map.drop_unused) return 1;
    uint64_t usage[256] = {};
    const size_t count = stream->paths.size();
    for (stream->first = 0; stream->first < count; stream->first += PAL_MAX_IMAGES) {
        const size_t left = count - stream->first;
        const int batch = static_cast<int>(left < PAL_MAX_IMAGES ? left : PAL_MAX_IMAGES);
        engine.images.count = static_cast<int16_t>(batch);
        pal_parallel_for(batch, mode.jobs > 1 ? mode.jobs : 1, runner_stream_usage_job, stream);
        for (int slot = 0; slot < batch; slot++)
            for (int e = 0; e < 256; e++)
                usage[e] += run->usage[slot][e];
    }
    engine.images.count = 0;
    pal_map_order(engine, run->operation, mode.map, usage);
    return 1;
}

// Names, writes and tells the outputs of one batch of slots, with the
// palette file after the first output written. PAL_RUN_STOP when a failure
// hook asked to stop.
static int runner_stream_write_batch(RunStream *stream, int batch) {
    RunState *run = stream->run;
    const PalHooks &hooks = run->hooks;
    RunWrite *writes = run->writes;
    for (int slot = 0; slot < batch; slot++) {
        const int image = static_cast<int>(stream->first) + slot;
        char name[PAL_OUTPUT_NAME_SIZE];
        const FmtImageKind kind = run->mode.image_format > 0
                                      ? static_cast<FmtImageKind>(run->mode.image_format - 1)
                                      : fmt_image_kind_of_file(stream->paths[image].c_str());
        pal_output_name_in(name, run->operation.output_label, slot, kind);
        const char *path = hooks.name_output(hooks.context, run->operation, image, name);
        writes[slot].named = path != nullptr;
        writes[slot].path = path ? path : "";
        writes[slot].ok = 0;
        writes[slot].ended = 0;
    }
    pal_parallel_for(batch, run->mode.jobs, runner_stream_write_job, stream);
    pal_parallel_for(batch, run->mode.jobs, runner_end_job, run);
    for (int slot = 0; slot < batch; slot++) {
        const RunWrite &write = writes[slot];
        if (!write.named) continue;
        if (!write.ok) {
            if (runner_report(hooks, write.step, write.failure) == PAL_RUN_STOP)
                return PAL_RUN_STOP;
            continue;
        }
        runner_written(hooks, write.path.c_str(), nullptr);
        if (!run->palette_due) continue;
        run->palette_due = 0;
        if (runner_write_palette_file(*run, write.path.c_str()) == PAL_RUN_STOP)
            return PAL_RUN_STOP;
    }
    return PAL_RUN_GO_ON;
}

// The streaming Blend: every image counted into one histogram, the palette
// chosen from it, the outputs written PAL_MAX_IMAGES at a time.
static int runner_stream(RunState *run) {
    const PalHooks &hooks = run->hooks;
    PalEngine &engine = run->engine;
    const std::unique_ptr<RunStream> stream(new RunStream{run, {}, {}, 0, nullptr});
    for (int index = 0;; index++) {
        const char *path = hooks.choose_image(hooks.context, run->operation, index);
        if (!path) break;
        stream->paths.emplace_back(path);
    }
    // An animated GIF's frames are images of their own, which this way of
    // holding one image per file cannot give back as one file.
    for (const std::string &path : stream->paths) {
        char reason[PAL_FAILURE_REASON_SIZE];
        if (pal_frames_streamed(fmt_image_frame_count(path.c_str()), reason)) continue;
        PalFailure failure = {};
        pal_fail(&failure, PAL_FAILURE_REFUSED, path.c_str(), reason);
        runner_report(hooks, PalStep::LoadImage, failure);
        return 0;
    }
    PalColourTally tally;
    pal_keys_stream_begin(engine);
    const int counted = runner_stream_count(stream.get(), &tally);
    for (RunRead &read : run->reads)
        read.image.buffer.reset();
    engine.images.count = 0;
    if (!counted) return 0;
    const int32_t distinct = static_cast<int32_t>(tally.colour.size());
    pal_set_target_length(engine, hooks.ask_length(hooks.context, run->operation,
                                                   distinct < INT16_MAX ? distinct : INT16_MAX));
    pal_keys_stream_prepare(engine, run->operation);
    if (!pal_quality_fit_tally(engine, tally)) {
        PalFailure failure = {};
        errno = ENOMEM;
        pal_fail(&failure, PAL_FAILURE_SYSTEM, run->operation.output_label, nullptr);
        runner_report(hooks, PalStep::ChoosePalette, failure);
        return 0;
    }
    tally = {}; // its memory goes before the outputs
    pal_keys_finish(engine, run->operation);
    const int length = engine.merged.length;
    engine.output = {.format = run->mode.image_format,
                     .png_auto = run->mode.png_auto,
                     .length = static_cast<int16_t>(length < 256 ? length : 256),
                     .exact = 0};
    if (pal_map_active(run->mode.map) && !runner_stream_map(stream.get())) return 0;
    const size_t count = stream->paths.size();
    for (stream->first = 0; stream->first < count; stream->first += PAL_MAX_IMAGES) {
        const size_t left = count - stream->first;
        const int batch = static_cast<int>(left < PAL_MAX_IMAGES ? left : PAL_MAX_IMAGES);
        engine.images.count = static_cast<int16_t>(batch);
        if (runner_stream_write_batch(stream.get(), batch) == PAL_RUN_STOP) break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_run(PalEngine &engine, const PalOperation &operation, const PalHooks &hooks,
            const PalRunMode &mode) {
    // NOTE: about 250 kB with its per-slot records, too much for a thread's stack.
    const std::unique_ptr<RunState> owned(new RunState{.engine = engine,
                                                       .operation = operation,
                                                       .hooks = hooks,
                                                       .mode = mode,
                                                       .palette_due = operation.palette_file,
                                                       .images = {},
                                                       .reads = {},
                                                       .writes = {},
                                                       .files = 0,
                                                       .file_slot = {},
                                                       .file_of = {},
                                                       .frame_of = {},
                                                       .frames = {},
                                                       .chosen = {},
                                                       .frame_counts = {},
                                                       .usage = {}});
    RunState *run = owned.get();
    pal_truecolour_prepare(engine, operation.kind == PalOperationKind::Force, mode.alpha_cut_set,
                           mode.alpha_cut);
    pal_map_begin(engine, mode.map);
    if (mode.stream && mode.quality && operation.kind == PalOperationKind::Blend)
        return runner_stream(run);
    // Dithered outputs of truecolour images start from each pixel's own colour,
    // and the best-quality mode's Squeeze and Blend choose from all of them.
    const bool chooses = mode.quality && (operation.kind == PalOperationKind::Squeeze ||
                                          operation.kind == PalOperationKind::Blend);
    pal_truecolour_keep(engine, chooses || (mode.map.dither.kind != PalDitherKind::none &&
                                            mode.map.dither.strength > 0.0f));
    if (operation.default_palette && !mode.default_ready) {
        if (!runner_read_default(*run)) return 0;
        // Force's truecolour images go to their nearest entries of the palette just read.
        pal_truecolour_prepare(engine, operation.kind == PalOperationKind::Force,
                               mode.alpha_cut_set, mode.alpha_cut);
    }
    if (!runner_load_images(run)) return 0;
    if (operation.field_width > 0)
        pal_set_target_length(engine,
                              hooks.ask_length(hooks.context, operation, engine.merged.length));
    pal_keys_prepare(engine, operation, mode.quality, mode.image_format);
    if (!mode.quality)
        runner_transform(*run);
    else if (!runner_quality_fit(*run))
        return 0;
    pal_keys_finish(engine, operation);
    const int length = pal_run_palette_length(engine, operation);
    engine.output = {.format = mode.image_format,
                     .png_auto = mode.png_auto,
                     .length = static_cast<int16_t>(length < 256 ? length : 256),
                     .exact = static_cast<int16_t>(!mode.quality)};
    if ((pal_map_active(mode.map) || engine.truecolour.keep_pixels) && !runner_map(run)) return 0;
    runner_write_images(run);
    return 1;
}

int pal_run_palette_length(const PalEngine &engine, const PalOperation &operation) {
    if (operation.kind == PalOperationKind::Force) return engine.default_palette.length;
    return engine.merged.length;
}
