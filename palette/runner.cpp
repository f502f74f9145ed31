// The steps of the four operations in their order.
#include "palette/runner.hpp"

#include "palette/imageset.hpp"
#include "palette/messages.hpp"
#include "palette/palfile.hpp"
#include "palette/palformats.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int RUN_PATH_SIZE = PAL_FAILURE_FILE_SIZE; // the palette file's name

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// How the load of one slot ended.
enum class RunLoad { Loaded, EndOfList, Stop };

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
    if (!pal_read_default_palette_file(path, 0, &failure, nullptr)) {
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
static RunLoad runner_load_slot(const PalOperation &operation, const PalHooks &hooks, int slot) {
    const char *path = hooks.choose_image(hooks.context, operation, slot);
    if (!path) return RunLoad::EndOfList;
    PalFailure failure = {};
    if (pal_load_image_file(slot, path, &failure)) return RunLoad::Loaded;
    const int next = runner_report(hooks, PalStep::LoadImage, failure);
    return next == PAL_RUN_STOP ? RunLoad::Stop : RunLoad::EndOfList;
}

// Loads slots from 0 up and sets the image count. 1 when at least
// min_images were loaded and no failure stopped the operation.
static int runner_load_images(const PalOperation &operation, const PalHooks &hooks) {
    int count = 0;
    RunLoad load = RunLoad::Loaded;
    while (count < operation.max_images && count < PAL_MAX_IMAGES &&
           (load = runner_load_slot(operation, hooks, count)) == RunLoad::Loaded)
        count++;
    pal_engine.images.count = static_cast<int16_t>(count);
    return load != RunLoad::Stop && count >= operation.min_images;
}

static void runner_tried(const PalHooks &hooks) {
    if (hooks.tried) hooks.tried(hooks.context);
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

// Writes the palette file named after the output image at image_path.
static int runner_write_palette_file(const PalHooks &hooks, const char *image_path) {
    char path[RUN_PATH_SIZE];
    if (!pal_palette_file_name(path, sizeof path, image_path)) return PAL_RUN_GO_ON;
    PalFailure failure = {};
    if (pal_write_palette_to(path, &failure)) return PAL_RUN_GO_ON;
    return runner_report(hooks, PalStep::WritePalette, failure);
}

// Names and writes the output of one slot, and the palette file after the
// first output written (*palette_due is 1 until then). PAL_RUN_STOP when a
// failure hook asked to stop.
static int runner_write_slot(const PalOperation &operation, const PalHooks &hooks, int slot,
                             int *palette_due) {
    char name[PAL_OUTPUT_NAME_SIZE];
    pal_output_name(name, operation.output_label, slot);
    const char *path = hooks.name_output(hooks.context, operation, slot, name);
    if (!path) return PAL_RUN_GO_ON;
    PalFailure failure = {};
    if (!pal_write_image_to(slot, path, &failure))
        return runner_report(hooks, PalStep::WriteImage, failure);
    if (!*palette_due) return PAL_RUN_GO_ON;
    *palette_due = 0;
    return runner_write_palette_file(hooks, path);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_run(const PalOperation &operation, const PalHooks &hooks) {
    if (operation.default_palette && !runner_read_default(operation, hooks)) return 0;
    if (!runner_load_images(operation, hooks)) return 0;
    if (operation.field_width > 0)
        pal_set_target_length(hooks.ask_length(hooks.context, operation, pal_engine.merged.length));
    runner_transform(operation, hooks);
    int palette_due = operation.palette_file;
    for (int slot = 0; slot < pal_engine.images.count; slot++) {
        if (runner_write_slot(operation, hooks, slot, &palette_due) == PAL_RUN_STOP) break;
    }
    return 1;
}
