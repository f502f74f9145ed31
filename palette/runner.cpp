// The steps of the four operations in their order.
#include "palette/runner.hpp"

#include <cerrno>
#include <climits>
#include <string>

#include "palette/imageset.hpp"
#include "palette/messages.hpp"
#include "palette/palfile.hpp"
#include "palette/palformats.hpp"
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
    const int flags = hooks.quality ? PAL_READ_KEEP_LOW_BITS : 0;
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

// Loads slots from 0 up and sets the image count. 1 when at least
// min_images were loaded and no failure stopped the operation.
static int runner_load_images(RunState *run) {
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
    const int own_text = hooks.palette_format == 0 || hooks.palette_format == PAL_FORMAT_HUESMITH;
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
    const int written = hooks.quality && hooks.dither > 0
                            ? pal_quality_write_dithered(slot, path, hooks.dither, &failure)
                            : pal_write_image_to(slot, path, &failure);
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
    for (int slot = 0; slot < pal_engine.images.count; slot++) {
        if (runner_write_slot(&run, slot) == PAL_RUN_STOP) break;
    }
    return 1;
}

int pal_run_palette_length(const PalOperation &operation) {
    if (operation.kind == PalOperationKind::Force) return pal_engine.default_palette.length;
    return pal_engine.merged.length;
}
