// The steps of the four operations in their order.
#include "palette/runner.hpp"

#include <cerrno>
#include <climits>
#include <string>

#include "formats/palformats.hpp"
#include "palette/imageset.hpp"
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

constexpr int RUN_PATH_SIZE = PATH_MAX; // the palette file's name

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// How the load of one slot ended.
enum class RunLoad { Loaded, EndOfList, Stop };

// What the steps of one run share.
struct RunState {
    const PalOperation &operation;
    const PalHooks &hooks;
    std::string images[PAL_MAX_IMAGES]; // the chosen files, read again with hold_one_image
    int palette_due;                    // 1 until the palette file is written or skipped
};

// One slot's load on a thread.
struct RunRead {
    PalImageRead image;
    PalFailure failure;
    int ok;
};

// One slot's output on a thread.
struct RunWrite {
    std::string path; // the output's path
    int named;        // 0: name_output gave none, the output is skipped
    PalStep step;     // where it failed
    PalFailure failure;
    int ok;
    FmtFileWriter writer; // the output's file while it is open, written and flushing
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// What the threads of a parallel step share: the run, and one record per
// slot that only that slot's job writes.
static struct {
    RunState *run;
    RunRead reads[PAL_MAX_IMAGES];
    RunWrite writes[PAL_MAX_IMAGES];
} runner_jobs;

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
static int runner_read_default(const PalOperation &operation, const PalHooks &hooks) {
    const char *path = hooks.choose_default(hooks.context);
    if (!path) return 0;
    PalFailure failure = {};
    const int flags = hooks.quality ? FMT_READ_KEEP_LOW_BITS : 0;
    if (!pal_read_default_palette_file(path, flags, &failure, nullptr)) {
        runner_report(hooks, PalStep::ReadDefault, failure);
        return 0;
    }
    if (pal_engine.default_palette.length == 0) {
        if (hooks.empty_default) hooks.empty_default(hooks.context, path);
        return 0;
    }
    if (operation.kind == PalOperationKind::Force && !pal_default_has_choice()) {
        pal_fail(&failure, PAL_FAILURE_REFUSED, path, PAL_MSG_ALL_RESERVED);
        runner_report(hooks, PalStep::ReadDefault, failure);
        return 0;
    }
    return 1;
}

// Chooses and loads the image of one slot.
static RunLoad runner_load_slot(RunState *run, int slot) {
    const PalHooks &hooks = run->hooks;
    const char *path = hooks.choose_image(hooks.context, run->operation, slot);
    if (!path) return RunLoad::EndOfList;
    PalFailure failure = {};
    const int loaded = hooks.quality ? pal_quality_load_image_file(slot, path, &failure)
                                     : pal_load_image_file(slot, path, &failure);
    if (loaded) {
        if (hooks.hold_one_image) {
            run->images[slot] = path;
            pal_release_image(slot);
        }
        return RunLoad::Loaded;
    }
    const int next = runner_report(hooks, PalStep::LoadImage, failure);
    return next == PAL_RUN_STOP ? RunLoad::Stop : RunLoad::EndOfList;
}

// Reads and counts the image of one slot (a thread's job).
static void runner_read_job(void *, int slot) {
    const RunState *run = runner_jobs.run;
    RunRead &read = runner_jobs.reads[slot];
    read.ok = pal_read_image_file(run->images[slot].c_str(), run->hooks.hold_one_image, &read.image,
                                  &read.failure);
}

// Loads slots on the threads: chooses every image first, reads and counts
// them at once, then merges them in the order of the slots, up to the first
// failure. As runner_load_images.
static int runner_load_images_parallel(RunState *run) {
    const PalOperation &operation = run->operation;
    const PalHooks &hooks = run->hooks;
    const int most = operation.max_images < PAL_MAX_IMAGES ? operation.max_images : PAL_MAX_IMAGES;
    int listed = 0;
    while (listed < most) {
        const char *path = hooks.choose_image(hooks.context, operation, listed);
        if (!path) break;
        run->images[listed++] = path;
    }
    runner_jobs.run = run;
    pal_parallel_for(listed, hooks.jobs, runner_read_job, nullptr);
    int count = 0;
    RunLoad load = RunLoad::Loaded;
    for (; count < listed; count++) {
        RunRead &read = runner_jobs.reads[count];
        if (!read.ok) {
            const int next = runner_report(hooks, PalStep::LoadImage, read.failure);
            load = next == PAL_RUN_STOP ? RunLoad::Stop : RunLoad::EndOfList;
            break;
        }
        pal_merge_image(count, &read.image);
    }
    for (RunRead &read : runner_jobs.reads)
        read.image.buffer.reset(); // the images after a failure
    pal_engine.images.count = static_cast<int16_t>(count);
    return load != RunLoad::Stop && count >= operation.min_images;
}

// Loads slots from 0 up and sets the image count. 1 when at least
// min_images were loaded and no failure stopped the operation.
static int runner_load_images(RunState *run) {
    if (run->hooks.jobs > 1 && !run->hooks.quality) return runner_load_images_parallel(run);
    const PalOperation &operation = run->operation;
    int count = 0;
    RunLoad load = RunLoad::Loaded;
    while (count < operation.max_images && count < PAL_MAX_IMAGES &&
           (load = runner_load_slot(run, count)) == RunLoad::Loaded)
        count++;
    pal_engine.images.count = static_cast<int16_t>(count);
    return load != RunLoad::Stop && count >= operation.min_images;
}

static void runner_tried(const PalHooks &hooks) {
    if (hooks.tried) hooks.tried(hooks.context, pal_engine.merged.length, pal_engine.target_length);
}

static void runner_written(const PalHooks &hooks, const char *path) {
    if (hooks.written) hooks.written(hooks.context, path);
}

static void runner_busy(const PalHooks &hooks, int on) {
    if (hooks.busy) hooks.busy(hooks.context, on);
}

// The reduction or the fitting, and the end marker where the operation has one.
static void runner_transform(const PalOperation &operation, const PalHooks &hooks) {
    switch (operation.kind) {
        case PalOperationKind::Squeeze:
            if (!pal_squeeze_reduce()) runner_tried(hooks);
            pal_mark_end();
            break;
        case PalOperationKind::Blend:
            if (pal_blend_needs_reduction()) {
                runner_busy(hooks, 1);
                if (!pal_blend_reduce()) runner_tried(hooks);
            }
            runner_busy(hooks, 0);
            pal_mark_end();
            break;
        case PalOperationKind::Force:
            pal_force_fit();
            break;
        case PalOperationKind::Augment:
            pal_augment_fit();
            pal_mark_end();
            break;
    }
}

// The best-quality mode's palette in place of runner_transform; a failure
// is reported and stops the operation.
static int runner_quality_fit(const PalOperation &operation, const PalHooks &hooks) {
    if (pal_quality_fit(operation)) return 1;
    PalFailure failure = {};
    errno = ENOMEM;
    pal_fail(&failure, PAL_FAILURE_SYSTEM, operation.output_label, nullptr);
    runner_report(hooks, PalStep::ChoosePalette, failure);
    return 0;
}

// Writes the palette file named after the output image at image_path, or
// where name_palette puts it.
static int runner_write_palette_file(const PalHooks &hooks, const char *image_path) {
    char named[RUN_PATH_SIZE];
    if (!pal_palette_file_name(named, sizeof named, image_path)) return PAL_RUN_GO_ON;
    const char *path = hooks.name_palette ? hooks.name_palette(hooks.context, named) : named;
    if (!path) return PAL_RUN_GO_ON;
    PalFailure failure = {};
    const int own_text = hooks.palette_format == 0 || hooks.palette_format == FMT_PALETTE_HUESMITH;
    if (own_text ? !pal_write_palette_to(path, &failure)
                 : !pal_write_merged_palette(path, hooks.palette_format, &failure))
        return runner_report(hooks, PalStep::WritePalette, failure);
    runner_written(hooks, path);
    return PAL_RUN_GO_ON;
}

// Writes the slot's output to path; with hold_one_image the image is read
// again first and freed after. Returns 1 when it was written, else 0 with
// *next the failure hook's answer.
static int runner_write_image(RunState *run, int slot, const char *path, int *next) {
    const PalHooks &hooks = run->hooks;
    PalFailure failure = {};
    if (hooks.hold_one_image && !pal_reload_image_file(slot, run->images[slot].c_str(), &failure)) {
        *next = runner_report(hooks, PalStep::ReloadImage, failure);
        return 0;
    }
    // The interactive program's way (jobs 0) and the best-quality mode leave
    // the slot rewritten, as the interactive written hook reads it.
    const int written = hooks.quality && hooks.dither > 0
                            ? pal_quality_write_dithered(slot, path, hooks.dither, &failure)
                        : hooks.jobs == 0 || hooks.quality
                            ? pal_write_image_to(slot, path, &failure)
                            : pal_stream_image_to(slot, path, &failure);
    if (hooks.hold_one_image) pal_free_image(slot);
    if (!written) {
        *next = runner_report(hooks, PalStep::WriteImage, failure);
        return 0;
    }
    runner_written(hooks, path);
    return 1;
}

// Names and writes the output of one slot, and the palette file after the
// first output written. PAL_RUN_STOP when a failure hook asked to stop.
static int runner_write_slot(RunState *run, int slot) {
    const PalHooks &hooks = run->hooks;
    char name[PAL_OUTPUT_NAME_SIZE];
    pal_output_name(name, run->operation.output_label, slot);
    const char *path = hooks.name_output(hooks.context, run->operation, slot, name);
    if (!path) return PAL_RUN_GO_ON;
    int next = PAL_RUN_GO_ON;
    if (!runner_write_image(run, slot, path, &next)) return next;
    if (!run->palette_due) return PAL_RUN_GO_ON;
    run->palette_due = 0;
    return runner_write_palette_file(hooks, path);
}

// Writes the output of one named slot (a thread's job): with hold_one_image
// the image is read again first and freed after. The file is left open,
// its write-back started, for runner_end_job.
static void runner_write_job(void *, int slot) {
    RunWrite &write = runner_jobs.writes[slot];
    if (!write.named) return;
    const int hold = runner_jobs.run->hooks.hold_one_image;
    write.step = PalStep::ReloadImage;
    write.ok =
        !hold || pal_reload_image_file(slot, runner_jobs.run->images[slot].c_str(), &write.failure);
    if (!write.ok) return;
    write.step = PalStep::WriteImage;
    write.ok = pal_stream_image_begin(slot, write.path.c_str(), &write.writer, &write.failure);
    if (hold) pal_free_image(slot);
}

// Ends the output of one slot that runner_write_job left open (a thread's
// job): waits for its data on the disk and renames it over the target.
static void runner_end_job(void *, int slot) {
    RunWrite &write = runner_jobs.writes[slot];
    if (write.named && write.ok) write.ok = fmt_write_end(&write.writer, &write.failure);
}

// Names every output, writes them on the threads, then tells what became
// of each in the order of the slots, with the palette file after the first
// output written. As the loop over runner_write_slot.
static void runner_write_images_parallel(RunState *run) {
    const PalHooks &hooks = run->hooks;
    const int count = pal_engine.images.count;
    RunWrite *writes = runner_jobs.writes;
    for (int slot = 0; slot < count; slot++) {
        char name[PAL_OUTPUT_NAME_SIZE];
        pal_output_name(name, run->operation.output_label, slot);
        const char *path = hooks.name_output(hooks.context, run->operation, slot, name);
        writes[slot].named = path != nullptr;
        writes[slot].path = path ? path : "";
        writes[slot].ok = 0;
    }
    // Every output is written and on its way to the disk before any thread
    // waits for one, so that the waits overlap.
    runner_jobs.run = run;
    pal_parallel_for(count, hooks.jobs, runner_write_job, nullptr);
    pal_parallel_for(count, hooks.jobs, runner_end_job, nullptr);
    for (int slot = 0; slot < count; slot++) {
        const RunWrite &write = writes[slot];
        if (!write.named) continue;
        if (!write.ok) {
            if (runner_report(hooks, write.step, write.failure) == PAL_RUN_STOP) return;
            continue;
        }
        runner_written(hooks, write.path.c_str());
        if (!run->palette_due) continue;
        run->palette_due = 0;
        if (runner_write_palette_file(hooks, write.path.c_str()) == PAL_RUN_STOP) return;
    }
}

// Writes the outputs of the slots in order (on threads with jobs above 1).
static void runner_write_images(RunState *run) {
    if (run->hooks.jobs > 1 && !run->hooks.quality) return runner_write_images_parallel(run);
    for (int slot = 0; slot < pal_engine.images.count; slot++) {
        if (runner_write_slot(run, slot) == PAL_RUN_STOP) break;
    }
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_run(const PalOperation &operation, const PalHooks &hooks) {
    RunState run = {operation, hooks, {}, operation.palette_file};
    if (operation.default_palette && !hooks.default_ready && !runner_read_default(operation, hooks))
        return 0;
    if (!runner_load_images(&run)) return 0;
    if (operation.field_width > 0)
        pal_set_target_length(hooks.ask_length(hooks.context, operation, pal_engine.merged.length));
    if (!hooks.quality)
        runner_transform(operation, hooks);
    else if (!runner_quality_fit(operation, hooks))
        return 0;
    runner_write_images(&run);
    return 1;
}

int pal_run_palette_length(const PalOperation &operation) {
    if (operation.kind == PalOperationKind::Force) return pal_engine.default_palette.length;
    return pal_engine.merged.length;
}
