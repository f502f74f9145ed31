// Engines of their own: two engines used step by step in turn, one run
// between the hooks of another's run, or two runs on two threads at once,
// give the bytes that separate runs give and leave the interactive
// program's engine as it was; the run's modes give the same bytes on fresh
// engines.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/palformats.hpp"
#include "palette/imageset.hpp"
#include "palette/operations.hpp"
#include "palette/palfile.hpp"
#include "palette/quality.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"
#include "palette/runner.hpp"
#include "palette/state.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using Files = std::map<std::string, Bytes>; // file name -> bytes
using Step = std::function<void()>;

// The trailing slash lets a sample name be appended directly. The build has to define
// HS_SOURCE_DIR as a string.
const std::string SAMPLES = std::string(HS_SOURCE_DIR) + "/samples/";

// Gives the caller sole ownership. The step plans and the runs take the engine by reference, so
// the returned pointer must stay alive until the last of them is done.
std::unique_ptr<PalEngine> fresh_engine() {
    return std::make_unique<PalEngine>();
}

// Every file of the folder by name.
Files files_in(const std::string &folder) {
    Files files;
    // The iterator gives entries in no fixed order; the map sorts them by name, so two folders
    // compare equal exactly when they hold the same names with the same bytes. Each entry is read
    // as a file, so the folder must not contain folders.
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = read_file(entry.path().string());
    return files;
}

// ---------------------------------------------------------------------------
// Step by step
// ---------------------------------------------------------------------------

// The steps of one operation on one engine, each a call of the engine's own
// functions, writing its outputs into folder.
struct StepPlan {
    // Each step keeps a reference to the engine but its own copies of paths and indices. A plan
    // may therefore outlive the function that built it, but not its engine.
    std::vector<Step> steps;
};

// Takes the failure by reference, so it sees what the call in the neighbouring argument wrote
// there, whichever argument is evaluated first. It uses EXPECT, so a failed step is reported and
// the later steps still run.
void expect_done(int ok, const PalFailure &failure) {
    EXPECT_EQ(ok, 1) << failure.file << ": " << failure.reason;
}

// A Blend of three samples to 60 colours; with quality, the best-quality
// mode's load, palette and dithered outputs instead.
StepPlan blend_steps(PalEngine &engine, const std::string &folder, bool quality) {
    // The position in this list is the slot number: photo1.pcx goes to slot 0 and becomes the
    // first output.
    const std::vector<std::string> inputs = {"photo1.pcx", "photo2.pcx", "shapes.pcx"};
    StepPlan plan;
    for (size_t s = 0; s < inputs.size(); s++) {
        // The path is built while the plan is made and stored in the closure, because inputs is
        // gone by the time the step runs.
        plan.steps.push_back([&engine, s, quality, path = SAMPLES + inputs[s]] {
            PalFailure failure = {};
            const int slot = static_cast<int>(s);
            expect_done(quality ? pal_quality_load_image_file(engine, slot, path.c_str(), &failure)
                                : pal_load_image_file(engine, slot, path.c_str(), &failure),
                        failure);
        });
    }
    // The image count and the target length are set by hand here, after the loads and before the
    // reduction that needs them. Keeping this as a step of its own lets the other engine work
    // between the two.
    plan.steps.push_back([&engine, count = inputs.size()] {
        engine.images.count = static_cast<int16_t>(count);
        pal_set_target_length(engine, 60);
    });
    plan.steps.push_back([&engine, quality] {
        if (quality) {
            EXPECT_EQ(pal_quality_fit(engine, PAL_BLEND), 1);
            return;
        }
        // The reduction is skipped when the merged colours need none, but pal_mark_end is called
        // either way, and before the first output is written.
        if (pal_blend_needs_reduction(engine)) pal_blend_reduce(engine);
        pal_mark_end(engine);
    });
    for (size_t s = 0; s < inputs.size(); s++) {
        // One step for each output, so that the other plan's work falls between two files of the
        // same result. The name comes from the operation's label and the slot: slot 0 gives
        // B1.pcx.
        plan.steps.push_back([&engine, s, quality, folder] {
            char name[PAL_OUTPUT_NAME_SIZE];
            pal_output_name(name, PAL_BLEND.output_label, static_cast<int>(s));
            const std::string path = folder + "/" + name;
            PalFailure failure = {};
            const int slot = static_cast<int>(s);
            expect_done(quality
                            ? pal_quality_write_dithered(engine, slot, path.c_str(), 0.5f, &failure)
                            : pal_write_image_to(engine, slot, path.c_str(), &failure),
                        failure);
        });
    }
    // The palette file comes last and makes the fourth file beside the three images.
    plan.steps.push_back([&engine, folder] {
        PalFailure failure = {};
        expect_done(pal_write_palette_to(engine, (folder + "/B1.pal").c_str(), &failure), failure);
    });
    return plan;
}

// A Force of two samples to sixteen.pal; with quality, the best-quality
// mode's 8-bit palette, load and dithered outputs instead.
StepPlan force_steps(PalEngine &engine, const std::string &folder, bool quality) {
    const std::vector<std::string> inputs = {"twins.pcx", "photo1.pcx"};
    StepPlan plan;
    // The default palette is read before the images, whereas a Blend starts with an image.
    // Interleaved, one engine reads a palette while the other is in the middle of its loads.
    plan.steps.push_back([&engine, quality] {
        PalFailure failure = {};
        const std::string path = SAMPLES + "sixteen.pal";
        const int flags = quality ? FMT_READ_KEEP_LOW_BITS : 0;
        expect_done(pal_read_default_palette_file(engine, path.c_str(), flags, &failure, nullptr),
                    failure);
    });
    for (size_t s = 0; s < inputs.size(); s++) {
        plan.steps.push_back([&engine, s, quality, path = SAMPLES + inputs[s]] {
            PalFailure failure = {};
            const int slot = static_cast<int>(s);
            expect_done(quality ? pal_quality_load_image_file(engine, slot, path.c_str(), &failure)
                                : pal_load_image_file(engine, slot, path.c_str(), &failure),
                        failure);
        });
    }
    // Count and fit share one step, unlike in the Blend, which shifts the two plans against each
    // other. The default palette and both images must be in the engine by now.
    plan.steps.push_back([&engine, count = inputs.size(), quality] {
        engine.images.count = static_cast<int16_t>(count);
        if (quality)
            EXPECT_EQ(pal_quality_fit(engine, PAL_FORCE), 1);
        else
            pal_force_fit(engine);
    });
    for (size_t s = 0; s < inputs.size(); s++) {
        plan.steps.push_back([&engine, s, quality, folder] {
            char name[PAL_OUTPUT_NAME_SIZE];
            pal_output_name(name, PAL_FORCE.output_label, static_cast<int>(s));
            const std::string path = folder + "/" + name;
            PalFailure failure = {};
            const int slot = static_cast<int>(s);
            expect_done(quality
                            ? pal_quality_write_dithered(engine, slot, path.c_str(), 0.5f, &failure)
                            : pal_write_image_to(engine, slot, path.c_str(), &failure),
                        failure);
        });
    }
    return plan;
}

// The steps of both plans, one of each in turn while both have some.
void interleave(const StepPlan &a, const StepPlan &b) {
    // The Blend has 9 steps (3 loads, lengths, reduction, 3 outputs, palette) and the Force 6
    // (palette, 2 loads, fit, 2 outputs). Rounds 0 to 5 alternate; the fit of round 3 falls
    // between the Blend's lengths and its reduction. Rounds 6 to 8 run the Blend's last two images
    // and its palette file alone.
    for (size_t i = 0; i < a.steps.size() || i < b.steps.size(); i++) {
        if (i < a.steps.size()) a.steps[i]();
        if (i < b.steps.size()) b.steps[i]();
    }
}

// Runs the same steps in the same order as interleave does for one plan, so a difference in the
// bytes can come only from the other engine's steps.
void run_plan(const StepPlan &plan) {
    for (const Step &step : plan.steps)
        step();
}

// ---------------------------------------------------------------------------
// Whole runs
// ---------------------------------------------------------------------------

// One operation's inputs: sample names.
struct Job {
    const PalOperation *operation;
    // The order is the order in which job_image hands them out, and so the numbering of the
    // outputs.
    std::vector<std::string> images;
    const char *palette; // the default palette (Force, Augment)
    int length;          // Squeeze, Blend
};

// What the hooks of one run share.
struct JobRun {
    const Job *job;
    std::string folder;
    // The hooks return a pointer into this string, so it holds good just until the next hook
    // assigns a new path. It lives here because a local string would be destroyed as the hook
    // returns.
    std::string path;                 // the path last handed out
    std::function<void(int)> between; // called at the length (-1) and before each output's name
    int failures;
};

// The cast is unchecked: the context given in PalHooks must be the address of a JobRun, as run_job
// sets it.
JobRun &run_of(void *context) {
    return *static_cast<JobRun *>(context);
}

const char *job_default(void *context) {
    JobRun &run = run_of(context);
    run.path = SAMPLES + run.job->palette;
    return run.path.c_str();
}

const char *job_image(void *context, const PalOperation &, int index) {
    JobRun &run = run_of(context);
    // An index past the list gets null instead of a path, so a job of four images answers indices
    // 0 to 3.
    if (index >= static_cast<int>(run.job->images.size())) return nullptr;
    run.path = SAMPLES + run.job->images[static_cast<size_t>(index)];
    return run.path.c_str();
}

int job_length(void *context, const PalOperation &, int) {
    JobRun &run = run_of(context);
    // The callback runs before the length is answered, so a whole inner run can finish while the
    // outer one is still waiting for its target.
    if (run.between) run.between(-1);
    return run.job->length;
}

const char *job_output(void *context, const PalOperation &, int index, const char *name) {
    JobRun &run = run_of(context);
    // The callback comes before the path is set, so an inner run is over before the outer one
    // learns where to write this output. The inner run has its own JobRun and leaves this path
    // alone.
    if (run.between) run.between(index);
    run.path = run.folder + "/" + name;
    return run.path.c_str();
}

// Serves as both the refused and the failed hook. It reports the failure at once and lets the run
// go on, so one run can show several failures; run_job then checks the count.
int job_failed(void *context, PalStep, const PalFailure &failure) {
    ADD_FAILURE() << failure.file << ": " << failure.reason;
    run_of(context).failures++;
    return PAL_RUN_GO_ON;
}

// Every field is zero. The tests copy this and change just the fields they are about, so two runs
// differ in nothing else.
constexpr PalRunMode PROGRAM_MODE = {.jobs = 0,
                                     .hold_one_image = 0,
                                     .default_ready = 0,
                                     .palette_format = 0,
                                     .quality = 0,
                                     .dither = 0,
                                     .image_format = 0,
                                     .png_auto = 0,
                                     .palette_bits = 0,
                                     .alpha_cut_set = 0,
                                     .alpha_cut = 0};

// Runs the job on the engine into a new folder under parent; its files.
Files run_job(PalEngine &engine, const Job &job, const PalRunMode &mode, const std::string &folder,
              std::function<void(int)> between = {}) {
    // An existing folder is accepted without an error, and its old files would then appear in the
    // result. Each run therefore needs a folder name not used before in the same test.
    std::filesystem::create_directory(folder);
    // The hooks reach this object through a plain pointer, so it has to stay in scope until
    // pal_run returns.
    JobRun run = {.job = &job, .folder = folder, .path = {}, .between = between, .failures = 0};
    const PalHooks hooks = {.context = &run,
                            .choose_default = job_default,
                            .choose_image = job_image,
                            .ask_length = job_length,
                            .name_output = job_output,
                            .tried = nullptr,
                            .refused = job_failed,
                            .failed = job_failed,
                            .busy = nullptr,
                            .empty_default = nullptr,
                            .written = nullptr,
                            .name_palette = nullptr};
    // A return of 1 is not enough by itself: failed steps are told to go on, so the count of
    // failures is checked as well.
    EXPECT_EQ(pal_run(engine, *job.operation, hooks, mode), 1) << job.operation->load_label;
    EXPECT_EQ(run.failures, 0);
    return files_in(folder);
}

// Needs at least three images, because one test starts an inner run when the output with index 2
// is named.
const Job BLEND_JOB = {&PAL_BLEND, {"photo1.pcx", "twins.pcx", "photo2.pcx", "shapes.pcx"}, "", 60};
const Job FORCE_JOB = {&PAL_FORCE, {"twins.pcx", "photo1.pcx", "gradient.pcx"}, "sixteen.pal", 0};
const Job AUGMENT_JOB = {&PAL_AUGMENT, {"photo2.pcx", "shapes.pcx"}, "sixteen.pal", 0};
const Job SQUEEZE_JOB = {&PAL_SQUEEZE, {"photo1.pcx"}, "", 40};

// A snapshot of the interactive program's engine, to show it untouched.
struct ProgramEngine {
    MergedPalette merged;
    DefaultPalette default_palette;
    int16_t count, target;
};

std::unique_ptr<ProgramEngine> program_engine() {
    auto snapshot = std::make_unique<ProgramEngine>();
    // Copied as raw bytes because expect_program_engine compares with memcmp, which looks at
    // padding too.
    std::memcpy(&snapshot->merged, &pal_engine.merged, sizeof snapshot->merged);
    snapshot->default_palette = pal_engine.default_palette;
    snapshot->count = pal_engine.images.count;
    snapshot->target = pal_engine.target_length;
    return snapshot;
}

// Compares the merged palette, the default palette, the image count and the target length. Code
// that writes to the global pal_engine instead of the engine it was given would show up here.
void expect_program_engine(const ProgramEngine &before) {
    EXPECT_EQ(std::memcmp(&before.merged, &pal_engine.merged, sizeof before.merged), 0);
    EXPECT_EQ(std::memcmp(&before.default_palette, &pal_engine.default_palette,
                          sizeof before.default_palette),
              0);
    EXPECT_EQ(before.count, pal_engine.images.count);
    EXPECT_EQ(before.target, pal_engine.target_length);
}

// ---------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------

TEST(PalEngines, ABlendAndAForceInterleavedStepByStepGiveTheBytesOfSeparateRuns) {
    for (const bool quality : {false, true}) {
        SCOPED_TRACE(quality ? "best quality, dithered" : "the program's own way");
        TempFolder folder;
        // The steps write straight into these folders and, unlike run_job, do not create them.
        for (const char *name : {"blend", "force", "blend-alone", "force-alone"})
            std::filesystem::create_directory(folder.file(name));
        const auto before = program_engine();
        // The reference runs get engines of their own too, so nothing left from them can reach the
        // interleaved pair.
        const auto alone_a = fresh_engine(), alone_b = fresh_engine();
        run_plan(blend_steps(*alone_a, folder.file("blend-alone"), quality));
        run_plan(force_steps(*alone_b, folder.file("force-alone"), quality));
        const auto a = fresh_engine(), b = fresh_engine();
        interleave(blend_steps(*a, folder.file("blend"), quality),
                   force_steps(*b, folder.file("force"), quality));
        const Files blended = files_in(folder.file("blend"));
        const Files forced = files_in(folder.file("force"));
        // Three images and the palette file for the Blend, two images and no palette file for the
        // Force. The counts also keep the comparisons below from passing on empty folders.
        EXPECT_EQ(blended.size(), 4u);
        EXPECT_EQ(forced.size(), 2u);
        EXPECT_EQ(blended, files_in(folder.file("blend-alone")));
        EXPECT_EQ(forced, files_in(folder.file("force-alone")));
        // photo1.pcx is in slot 0 of the Blend and slot 1 of the Force, hence B1 and F2. Equal
        // bytes would mean that the two operations were not told apart.
        EXPECT_NE(blended.at("B1.pcx"), forced.at("F2.pcx")); // the same input, other palettes
        expect_program_engine(*before);
    }
}

TEST(PalEngines, WholeRunsBetweenTheHooksOfAnotherRunChangeNoneOfItsBytes) {
    TempFolder folder;
    const auto before = program_engine();
    const Files blended = run_job(*fresh_engine(), BLEND_JOB, PROGRAM_MODE, folder.file("blend"));
    const Files forced = run_job(*fresh_engine(), FORCE_JOB, PROGRAM_MODE, folder.file("force"));
    const Files augmented =
        run_job(*fresh_engine(), AUGMENT_JOB, PROGRAM_MODE, folder.file("augment"));
    // A Force between the Blend's loads and its reduction, an Augment on
    // threads between two of its outputs, each on an engine of its own.
    const auto outer = fresh_engine(), inner = fresh_engine(), other = fresh_engine();
    // Filled by the callback. If the hook never came with the expected index, they would stay
    // empty and differ from the references.
    Files forced_inside, augmented_inside;
    PalRunMode threads = PROGRAM_MODE;
    // The reference Augment ran with jobs at 0, so this comparison also covers the change of mode.
    threads.jobs = 4;
    const Files blended_around =
        run_job(*outer, BLEND_JOB, PROGRAM_MODE, folder.file("blend-around"), [&](int at) {
            if (at == -1)
                forced_inside = run_job(*inner, FORCE_JOB, PROGRAM_MODE, folder.file("force-in"));
            // Index 2 is the third output: two images of the Blend have already been named and two
            // are still to come.
            if (at == 2)
                augmented_inside = run_job(*other, AUGMENT_JOB, threads, folder.file("augment-in"));
        });
    EXPECT_EQ(blended.size(), 5u); // four images and the palette file
    EXPECT_EQ(blended_around, blended);
    EXPECT_EQ(forced_inside, forced);
    EXPECT_EQ(augmented_inside, augmented);
    expect_program_engine(*before);
}

TEST(PalEngines, RunsOnTwoThreadsAtOnceGiveTheBytesOfSeparateRuns) {
    TempFolder folder;
    PalRunMode threads = PROGRAM_MODE;
    threads.jobs = 3;
    const Files blended = run_job(*fresh_engine(), BLEND_JOB, threads, folder.file("blend"));
    const Files forced = run_job(*fresh_engine(), FORCE_JOB, threads, folder.file("force"));
    // Thread timing differs from run to run, so three rounds give an overlap that does harm more
    // chances to appear. The suffix gives each round new folders.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        const std::string suffix = std::to_string(round);
        const auto a = fresh_engine(), b = fresh_engine();
        Files blended_beside;
        std::thread beside([&] {
            blended_beside = run_job(*a, BLEND_JOB, threads, folder.file("blend" + suffix));
        });
        const Files forced_beside = run_job(*b, FORCE_JOB, threads, folder.file("force" + suffix));
        // The other thread writes blended_beside and uses the engine by reference. The join must
        // come before the result is read and before the engines go out of scope.
        beside.join();
        EXPECT_EQ(blended_beside, blended);
        EXPECT_EQ(forced_beside, forced);
    }
}

// The outputs and the palette file of every way of running are those of the
// interactive program's way, each on a fresh engine.
TEST(PalEngines, ThreadsAndHoldingOneImageGiveTheSameBytesOnFreshEngines) {
    struct Way {
        const char *name;
        int16_t jobs, hold;
    };
    // The first entry is the interactive program's way and supplies the reference, so it must stay
    // first. With 40 jobs there are far more than the four images of the largest job.
    constexpr Way WAYS[] = {{"jobs 0", 0, 0},        {"jobs 1", 1, 0},       {"jobs 4", 4, 0},
                            {"jobs 0, hold", 0, 1},  {"jobs 1, hold", 1, 1}, {"jobs 4, hold", 4, 1},
                            {"jobs 40, hold", 40, 1}};
    for (const Job *job : {&BLEND_JOB, &FORCE_JOB, &AUGMENT_JOB, &SQUEEZE_JOB}) {
        SCOPED_TRACE(job->operation->load_label);
        TempFolder folder;
        Files first;
        for (const Way &way : WAYS) {
            SCOPED_TRACE(way.name);
            PalRunMode mode = PROGRAM_MODE;
            mode.jobs = way.jobs;
            mode.hold_one_image = way.hold;
            const auto engine = fresh_engine();
            const Files files = run_job(*engine, *job, mode, folder.file(way.name));
            // The engine is kept after the run so that its slots can be looked at: with one image
            // held at a time, no slot may still have a buffer at the end.
            if (way.hold) {
                for (int slot = 0; slot < engine->images.count; slot++)
                    EXPECT_EQ(engine->images.slot[slot].buffer, nullptr) << slot;
            }
            // Taken in the first round only. The expected count is one file for each image plus
            // the palette file where the operation writes one: 4 + 1 = 5 for the Blend.
            if (first.empty()) {
                first = files;
                EXPECT_EQ(first.size(), job->images.size() + job->operation->palette_file);
            }
            EXPECT_EQ(files, first);
        }
    }
}

} // namespace
