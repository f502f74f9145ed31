// The batch command: runs one of the four operations on files named on the
// command line or in lists, with the same engine steps as the interactive
// program, and writes the outputs under their default names or, with -k,
// under the inputs' own names. It starts neither Allegro's graphics nor its
// input.
//
// Force and Augment with -k take any number of images and run them in groups
// of 40, each group exactly as a run of its own: Force reads its palette
// again for each group, Augment starts each group from the palette the group
// before left, as if that palette had been written and read back, and writes
// the palette file once, after the last group's first output.
//
// Blend -q with -k takes any number of images in one streamed run (and
// streams any run with weights); Squeeze with -k runs each image on its own,
// on the threads, its messages told in the order of the images. With
// --per-folder or --group-size the images are cut into runs of their own
// (app/batch_groups), all checked before the first is written. --report
// measures the outputs written against their inputs after the runs.
//
// Uses: app/batch_options (the command line), app/batch_check (the checks
// before work), app/batch_groups (the runs), app/batch_report (the report),
// palette/parallel (Squeeze's runs on threads), palette/runner (the steps of the operations),
// palette/operations, palette/state (the command's own engine, the image
// limit, the state between groups, the reserved entries), palette/palfile (the palette carried from
// one Augment group to the next), palette/rewrite (the default names), formats/fileio (paths,
// failure records, abandoning a write on a signal), palette/messages.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <map>
#include <set>
#include <cstdarg>
#include <strings.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "app/batch_check.hpp"
#include "app/batch_groups.hpp"
#include "app/batch_report.hpp"
#include "app/batch_options.hpp"
#include "formats/fileio.hpp"
#include "formats/palformats.hpp"
#include "formats/path.hpp"
#include "formats/images.hpp"
#include "formats/pcx.hpp"
#include "palette/messages.hpp"
#include "palette/operations.hpp"
#include "palette/palfile.hpp"
#include "palette/parallel.hpp"
#include "palette/rewrite.hpp"
#include "palette/runner.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int BATCH_PATH_SIZE = PAL_FAILURE_FILE_SIZE;     // a default output's path
constexpr const char *BATCH_GROUP_PALETTE = "palette.pal"; // Blend and Augment with -k
constexpr const char *BATCH_PALETTE_EXTENSION = ".pal";
constexpr const char *BATCH_NOT_ASKED = "-"; // the summary's length for Force and Augment

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// What the hooks share while the operation runs.
struct BatchRun {
    const BatchRequest *request;
    std::vector<BatchOutput> outputs; // every file planned, the palette file last if any
    std::string palette_file;         // the planned palette file; empty: named by the runner
    size_t first;                     // the current group's first image
    int last_group;                   // 1 while the last group runs: it writes the palette file
    int status;                       // BATCH_OK until something fails
    int written;                      // files written
    std::string path;                 // the path last handed out
    std::string palette_path;         // the palette file's path, once named
    const PalEngine *engine;          // the engine the run works on
    int16_t palette_format;           // the palette file's format (FMT_PALETTE_*)
    std::string *log = nullptr;       // where the messages go while the run is on a thread of
                                      // its own, told in order after; null: standard error
    std::string *out_log = nullptr;   // ... and the summary line; null: standard output
    std::set<std::string> images_written = {}; // the output images written (for --report)
    size_t end = SIZE_MAX;                     // the current group's end (its last image + 1)
};

// ---------------------------------------------------------------------------
// Internal helpers: names
// ---------------------------------------------------------------------------

static void batch_report(const PalFailure &failure) {
    std::fprintf(stderr, "%s: %s: %s\n", BATCH_NAME, failure.file, failure.reason);
}

// A message of the run, on standard error or into its log.
__attribute__((format(printf, 2, 3))) static void batch_say(const BatchRun *run, const char *format,
                                                            ...) {
    char line[2 * PAL_FAILURE_FILE_SIZE + 256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (run && run->log)
        *run->log += line;
    else
        std::fputs(line, stderr);
}

static void batch_report_in(const BatchRun *run, const PalFailure &failure) {
    batch_say(run, "%s: %s: %s\n", BATCH_NAME, failure.file, failure.reason);
}

static void batch_fail(BatchRun *run, int status) {
    if (status > run->status) run->status = status;
}

static std::string batch_join(const char *folder, std::string_view name) {
    return fmt_path_join(folder ? folder : "", name);
}

// The path less an image format's extension (of either case), then .pal.
static std::string batch_palette_beside(const std::string &image) {
    const FmtImageFormat *format = fmt_image_format_named(image.c_str());
    const size_t length = format ? std::strlen(format->extension) : 0;
    const bool known = format && image.size() > length;
    return (known ? image.substr(0, image.size() - length) : image) + BATCH_PALETTE_EXTENSION;
}

// The format an image's output is written in: --format's, else the image's.
static FmtImageKind batch_output_kind(const BatchRequest &request, const std::string &image) {
    if (request.image_format > 0) return static_cast<FmtImageKind>(request.image_format - 1);
    return fmt_image_kind_of_file(image.c_str());
}

// The default output path of slot `index` (within a run of at most 40).
static std::string batch_default_output(const BatchRequest &request, int index) {
    char name[PAL_OUTPUT_NAME_SIZE];
    pal_output_name_in(name, request.operation->output_label, index,
                       batch_output_kind(request, request.images[static_cast<size_t>(index)]));
    return batch_join(request.folder, name);
}

// The input's file name, with --format's extension in place of its own.
static std::string batch_kept_name(const BatchRequest &request, const std::string &image) {
    std::string name(fmt_path_base(std::string_view(image)));
    if (request.image_format == 0) return name;
    const FmtImageFormat *own = fmt_image_format_named(name.c_str());
    if (own && name.size() > std::strlen(own->extension))
        name.resize(name.size() - std::strlen(own->extension));
    return name + fmt_image_format(batch_output_kind(request, image)).extension;
}

// Every file the run writes, in order, and where the palette file goes.
static void batch_plan_outputs(const BatchRequest &request, BatchRun *run) {
    const PalOperation &op = *request.operation;
    for (size_t i = 0; i < request.images.size(); i++) {
        const std::string path =
            !request.keep_names ? batch_default_output(request, static_cast<int>(i))
            : request.in_place
                ? request.images[i]
                : batch_join(request.folder, batch_kept_name(request, request.images[i]));
        run->outputs.push_back({path, static_cast<int32_t>(i)});
    }
    if (!op.palette_file) return;
    if (request.palette_out)
        run->palette_file = request.palette_out;
    else if (request.keep_names && op.kind == PalOperationKind::Squeeze)
        run->palette_file = batch_palette_beside(run->outputs[0].path);
    else if (request.keep_names)
        run->palette_file = batch_join(request.folder, BATCH_GROUP_PALETTE);
    // Named after the first output written, as the runner does.
    const std::string planned =
        !run->palette_file.empty() ? run->palette_file : batch_palette_beside(run->outputs[0].path);
    run->outputs.push_back({planned, BATCH_NO_SOURCE});
}

// ---------------------------------------------------------------------------
// Internal helpers: the hooks
// ---------------------------------------------------------------------------

static BatchRun *batch_run_of(void *context) {
    return static_cast<BatchRun *>(context);
}

static const char *batch_choose_default(void *context) {
    return batch_run_of(context)->request->palette;
}

static const char *batch_choose_image(void *context, const PalOperation &, int index) {
    BatchRun *run = batch_run_of(context);
    const size_t at = run->first + static_cast<size_t>(index);
    const size_t end = std::min(run->end, run->request->images.size());
    return at < end ? run->request->images[at].c_str() : nullptr;
}

static int batch_ask_length(void *context, const PalOperation &, int) {
    return batch_run_of(context)->request->colours;
}

// With -k the planned path; else the default name in the -o folder.
static const char *batch_name_output(void *context, const PalOperation &, int index,
                                     const char *default_name) {
    BatchRun *run = batch_run_of(context);
    if (run->request->keep_names) {
        run->path = run->outputs[run->first + static_cast<size_t>(index)].path;
        return run->path.c_str();
    }
    char path[BATCH_PATH_SIZE];
    const char *folder = run->request->folder ? run->request->folder : "";
    if (fmt_path_join(path, sizeof path, folder, default_name)) {
        run->path = path;
        return run->path.c_str();
    }
    PalFailure failure = {};
    pal_fail(&failure, PAL_FAILURE_SYSTEM, default_name, FMT_MSG_NAME_TOO_LONG);
    batch_report_in(run, failure);
    batch_fail(run, BATCH_FILE_FAILED);
    return nullptr;
}

// -P or the -k name; else the runner's. Only the last group writes it.
static const char *batch_name_palette(void *context, const char *default_path) {
    BatchRun *run = batch_run_of(context);
    if (!run->last_group) return nullptr;
    run->path = run->palette_file.empty() ? default_path : run->palette_file;
    run->palette_path = run->path;
    return run->path.c_str();
}

// Blend -q: the image's --weight or NAME:W, else its place's favour.
static uint32_t batch_weight(void *context, int index) {
    const BatchRun *run = batch_run_of(context);
    return batch_image_weight(*run->request, run->first, static_cast<size_t>(index));
}

static void batch_tried(void *context, int reached, int target) {
    batch_say(batch_run_of(context), "%s: %s: %d colours, not %d\n", BATCH_NAME, PAL_MSG_TRIED,
              reached, target);
}

// Every input must load: a failure there stops the run (the checks before
// work make it rare: the file changed meanwhile); a failed output, or an
// image that cannot be read again for it, leaves the others to be written.
static int batch_failed(void *context, PalStep step, const PalFailure &failure) {
    batch_report_in(batch_run_of(context), failure);
    batch_fail(batch_run_of(context),
               failure.kind == PAL_FAILURE_REFUSED ? BATCH_REFUSED : BATCH_FILE_FAILED);
    const bool input = step == PalStep::ReadDefault || step == PalStep::LoadImage;
    return input ? PAL_RUN_STOP : PAL_RUN_GO_ON;
}

// Refused as a palette file that gives no colours is.
static void batch_empty_default(void *context, const char *path) {
    char reason[PAL_FAILURE_REASON_SIZE];
    fmt_describe_error(reason, sizeof reason, {.line = 0, .problem = FMT_MSG_NO_COLOURS});
    batch_say(batch_run_of(context), "%s: %s: %s\n", BATCH_NAME, path, reason);
    batch_fail(batch_run_of(context), BATCH_REFUSED);
}

// A palette file in Huesmith's own text holds every colour, the end marker
// too; but a reader of that text stops at the first (255, 0, 255): the
// warning names the entry and the formats that keep it.
static void batch_warn_end_marker(const BatchRun &run, const char *path) {
    if (run.palette_format != FMT_PALETTE_HUESMITH) return;
    const MergedPalette &merged = run.engine->merged;
    const int listed =
        merged.length < FMT_PALETTE_MAX_COLOURS ? merged.length : FMT_PALETTE_MAX_COLOURS;
    for (int i = 0; i < listed; i++)
        if (std::memcmp(merged.colour[i], PAL_END_MARKER, sizeof PAL_END_MARKER) == 0) {
            batch_say(&run,
                      "%s: %s: entry %d is the end marker 255 0 255; this palette text ends "
                      "there (write -P NAME.gpl or another format to keep it)\n",
                      BATCH_NAME, path, i);
            return;
        }
}

static void batch_written(void *context, const char *path, const PalWrittenImage *image) {
    BatchRun *run = batch_run_of(context);
    run->written++;
    if (run->request->verbose) batch_say(run, "%s: wrote %s\n", BATCH_NAME, path);
    if (run->request->report && run->palette_path != path) run->images_written.insert(path);
    if (!image && run->engine && !run->palette_path.empty() && run->palette_path == path)
        batch_warn_end_marker(*run, path);
}

// ---------------------------------------------------------------------------
// Internal helpers: the run
// ---------------------------------------------------------------------------

static void batch_print_summary(const BatchRequest &request, const BatchRun &run,
                                const PalEngine &engine, int reached) {
    const PalOperation &op = *request.operation;
    const std::string asked =
        op.field_width > 0 ? std::to_string(engine.target_length) : std::string(BATCH_NOT_ASKED);
    char line[256];
    std::snprintf(line, sizeof line, "%s\t%zu\t%s\t%d\t%d\n", batch_operation_word(op),
                  request.images.size(), asked.c_str(), reached, run.written);
    if (run.out_log)
        *run.out_log += line;
    else
        std::fputs(line, stdout);
}

// Where a later group starts: the state as at program start (Force reads
// its palette again) or, for Augment, the palette the group before left;
// the entries --reserve names stay reserved.
static void batch_start_group(const BatchRequest &request, PalEngine &engine, PalRunMode *mode) {
    if (request.operation->kind == PalOperationKind::Augment) {
        pal_carry_palette(engine, request.quality);
        mode->default_ready = 1;
    } else {
        pal_reset(engine);
    }
    engine.reserved = request.reserved;
    engine.pins = request.pins;
}

// The palette file's format: --palette-format, else by the name of the file
// (-P, or the planned or default one).
static int batch_palette_format(const BatchRequest &request, const BatchRun &run) {
    const char *name = request.palette_out         ? request.palette_out
                       : !run.palette_file.empty() ? run.palette_file.c_str()
                                                   : BATCH_GROUP_PALETTE;
    return fmt_palette_to_write(name, request.palette_format);
}

// Whether no image is an animated GIF, whose frames the streamed Blend does
// not give back as one file.
static bool batch_all_stills(const BatchRequest &request) {
    return std::all_of(request.images.begin(), request.images.end(), [](const std::string &name) {
        return fmt_image_frame_count(name.c_str()) == 1;
    });
}

// Blend -q streams its images into one histogram when it has more than the
// engine's slots hold or weights of its own, and with -k (each output made
// from its own image read again) whenever its images are stills: the bytes
// are those of holding every image, the memory one image a thread.
static int batch_streams(const BatchRequest &request) {
    if (request.operation->kind != PalOperationKind::Blend || !request.quality) return 0;
    if (request.images.size() > PAL_MAX_IMAGES || batch_has_weights(request)) return 1;
    return request.keep_names && batch_all_stills(request);
}

// The end of the group of at most step images from first; where groups are
// taken (Force and Augment with -k), also of no more frames of animated GIFs
// than the 40 images of one run (but at least one image).
static size_t batch_group_end(const BatchRequest &request, size_t first, size_t step) {
    const size_t count = request.images.size();
    const size_t most = first + step < count ? first + step : count;
    if (batch_max_images(request.operation, request.keep_names) != INT32_MAX) return most;
    size_t end = first;
    int slots = 0;
    while (end < most) {
        const int frames = fmt_image_frame_count(request.images[end].c_str());
        if (end > first && slots + frames > PAL_MAX_IMAGES) break;
        slots += frames;
        end++;
    }
    return end;
}

// Whether -q's own diffusion dithers the outputs: fs under rgb.
static bool batch_quality_diffuses(const BatchRequest &request) {
    return request.quality && request.dither_kind.kind == PalDitherKind::fs &&
           request.distance == PalDistance::rgb;
}

// What the outputs' options ask of the run.
static PalMapOptions batch_map_options(const BatchRequest &request) {
    return {.dither = request.dither_kind,
            .distance = request.distance,
            .sort = request.sort,
            .drop_unused = request.drop_unused,
            .depth = {request.depth[0], request.depth[1], request.depth[2]}};
}

// Runs the groups of at most 40 images in order on the engine. Returns the
// exit status.
static int batch_run(const BatchRequest &request, BatchRun *run, PalEngine &engine,
                     int hold_one_image) {
    const PalOperation &op = *request.operation;
    const PalHooks hooks = {
        .context = run,
        .choose_default = batch_choose_default,
        .choose_image = batch_choose_image,
        .ask_length = batch_ask_length,
        .name_output = batch_name_output,
        .tried = batch_tried,
        .refused = batch_failed,
        .failed = batch_failed,
        .busy = nullptr,
        .empty_default = batch_empty_default,
        .written = batch_written,
        .name_palette = batch_name_palette,
        .weight = batch_weight,
    };
    PalRunMode mode = {
        .jobs = request.jobs,
        .hold_one_image = static_cast<int16_t>(hold_one_image),
        .default_ready = 0,
        .palette_format = run->palette_format,
        .quality = request.quality,
        .dither = request.dither,
        .image_format = request.image_format,
        .png_auto = request.png_auto,
        .palette_bits = request.palette_bits,
        .alpha_cut_set = request.alpha_cut_given,
        .alpha_cut = request.alpha_cut,
        .stream = static_cast<int16_t>(batch_streams(request)),
        .map = batch_map_options(request),
    };
    // -q's own diffusion stands for fs under rgb; any other dither is the options'.
    if (batch_quality_diffuses(request))
        mode.map.dither = {};
    else
        mode.dither = 0.0f;
    const size_t count = request.images.size();
    // A streamed Blend takes every image in one run.
    const size_t step = mode.stream ? count : PAL_MAX_IMAGES;
    int reached = -1;
    engine.reserved = request.reserved;
    engine.pins = request.pins;
    for (run->first = 0; run->first < count; run->first = run->end) {
        run->end = batch_group_end(request, run->first, step);
        run->last_group = run->end >= count;
        if (run->first > 0) batch_start_group(request, engine, &mode);
        if (!pal_run(engine, op, hooks, mode)) break;
        reached = pal_run_palette_length(engine, op);
    }
    if (request.summary && reached >= 0) batch_print_summary(request, *run, engine, reached);
    return run->status;
}

// The writing locks of the outputs' folders, each folder once (as the system
// knows it), taken in the order of device and inode so that runs that share
// several folders take them in one order. Leftover temporary files there go
// once the lock is held. Returns 1 with *waited set when another run was
// waited for, or 0 with the failure told.
static int batch_lock_folders(const BatchRequest &request, const BatchPlan &plan,
                              std::vector<FmtFolderLock> *locks, int *waited) {
    std::map<std::pair<dev_t, ino_t>, std::string> folders;
    for (const BatchOutput &output : plan.outputs) {
        const std::string folder(fmt_path_folder(output.path));
        struct stat info;
        if (stat(folder.c_str(), &info) == 0)
            folders.emplace(std::pair(info.st_dev, info.st_ino), folder);
    }
    *waited = 0;
    for (const auto &[id, folder] : folders) {
        FmtFolderLock lock;
        PalFailure failure = {};
        if (!fmt_lock_folder(folder.c_str(), !request.no_wait, &lock, &failure)) {
            batch_report(failure);
            return 0;
        }
        *waited |= lock.waited;
        fmt_remove_stale_temps(folder.c_str());
        locks->push_back(std::move(lock));
    }
    return 1;
}

// The warning for an output that replaces a file of more than one name: the
// other names keep the file as it was.
static void batch_warn_links(const BatchPlan &plan) {
    for (const BatchOutput &output : plan.outputs) {
        struct stat info;
        if (stat(output.path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1)
            std::fprintf(stderr, "%s: %s has %ju links; the others keep the old contents\n",
                         BATCH_NAME, output.path.c_str(), static_cast<uintmax_t>(info.st_nlink));
    }
}

// The outputs of the run that were written, with their inputs, for the report.
static void batch_report_add(const BatchRequest &request, const BatchRun &run, int32_t group,
                             std::vector<BatchReportImage> *images) {
    for (const BatchOutput &output : run.outputs)
        if (output.source != BATCH_NO_SOURCE && run.images_written.count(output.path))
            images->push_back({.input = request.images[static_cast<size_t>(output.source)],
                               .output = output.path,
                               .group = group});
}

// --report: whether its file can be written, before work: BATCH_OK, or the
// exit status of the failure told (a path the safe writer refuses, as an
// output's check refuses it; a folder that cannot be found).
static int batch_report_ready(const BatchRequest &request) {
    PalFailure failure = {};
    if (!request.report || batch_report_check(request.report, &failure)) return BATCH_OK;
    batch_report(failure);
    return failure.kind == PAL_FAILURE_REFUSED ? BATCH_REFUSED : BATCH_FILE_FAILED;
}

// --report: the report of the images written, after the runs; the exit
// status with its failure.
static int batch_finish_report(const BatchRequest &request,
                               const std::vector<BatchReportImage> &images, int32_t groups,
                               int status) {
    if (!request.report) return status;
    PalFailure failure = {};
    if (!batch_write_report(request.report, images, groups, request.jobs, &failure)) {
        batch_report(failure);
        return std::max(status, BATCH_FILE_FAILED);
    }
    if (request.verbose) std::fprintf(stderr, "%s: wrote %s\n", BATCH_NAME, request.report);
    return status;
}

// The groups' runs: each group's request (its images, weights, palettes)
// and its run with the outputs planned.
struct BatchGroups {
    std::vector<BatchGroup> groups;
    std::vector<BatchRequest> requests;
    std::vector<BatchRun> runs;
    std::vector<std::string> logs, out_logs; // Squeeze's runs on threads: what each told
};

// Runs one group of Squeeze on a thread of its own (context the groups),
// on an engine of its own, its messages kept for later.
static void batch_squeeze_job(void *context, int index) {
    BatchGroups *all = static_cast<BatchGroups *>(context);
    const size_t g = static_cast<size_t>(index);
    BatchRun *run = &all->runs[g];
    run->log = &all->logs[g];
    run->out_log = &all->out_logs[g];
    const std::unique_ptr<PalEngine> engine = std::make_unique<PalEngine>();
    run->engine = engine.get();
    run->palette_format = static_cast<int16_t>(batch_palette_format(all->requests[g], *run));
    batch_run(all->requests[g], run, *engine, 0);
    run->engine = nullptr;
}

// A plan of the group's run, as batch_start makes it for a run of its own.
static BatchPlan batch_plan_of(const BatchRequest &request, const BatchRun &run) {
    return {.palette = request.palette,
            .images = &request.images,
            .outputs = run.outputs,
            .protect_inputs = request.keep_names,
            .in_place = request.in_place,
            .no_clobber = request.no_clobber,
            .decode_pixels = static_cast<int16_t>(request.quality && request.dither_given),
            .diffuse = static_cast<int16_t>(request.dither > 0.0f),
            .max_memory = request.max_memory,
            .max_memory_text = request.max_memory_text.c_str(),
            .jobs = request.jobs};
}

// Plans every group's outputs, checks them all before work as one run (and
// each group's own palette), takes the folders' locks, and runs the groups
// in order: Squeeze's on the threads, each on one, the others one after
// the other, each with the threads. Returns the exit status.
static int batch_start_groups(const BatchRequest &request) {
    const std::unique_ptr<BatchGroups> all(new BatchGroups);
    all->groups = batch_groups(request);
    const size_t count = all->groups.size();
    const bool blend = request.operation->kind == PalOperationKind::Blend;
    for (const BatchGroup &group : all->groups)
        if (blend && !request.quality && group.members.size() > PAL_MAX_IMAGES) {
            batch_print_outcome({.status = BATCH_REFUSED,
                                 .usage = 1,
                                 .message = "a run of " + std::to_string(group.members.size()) +
                                            " images (at most 40): use -q for more than 40 "
                                            "images"});
            return BATCH_REFUSED;
        }
    BatchRequest base = request;
    base.images.clear();
    base.weights.clear();
    base.lists.clear();
    all->requests.assign(count, base);
    all->runs.reserve(count);
    all->logs.resize(count);
    all->out_logs.resize(count);
    BatchPlan whole = batch_plan_of(request, {});
    for (size_t g = 0; g < count; g++) {
        const BatchGroup &group = all->groups[g];
        BatchRequest &sub = all->requests[g];
        for (size_t i : group.members) {
            sub.images.push_back(request.images[i]);
            sub.weights.push_back(i < request.weights.size() ? request.weights[i]
                                                             : BATCH_NO_WEIGHT);
        }
        if (!group.palette.empty()) sub.palette = group.palette.c_str();
        if (!group.palette_file.empty()) sub.palette_out = group.palette_file.c_str();
        if (!group.folder.empty()) sub.folder = group.folder.c_str();
        all->runs.push_back({&sub, {}, {}, 0, 0, BATCH_OK, 0, {}, {}, nullptr, FMT_PALETTE_NONE});
        batch_plan_outputs(sub, &all->runs[g]);
        for (BatchOutput output : all->runs[g].outputs) {
            if (output.source != BATCH_NO_SOURCE)
                output.source =
                    static_cast<int32_t>(group.members[static_cast<size_t>(output.source)]);
            whole.outputs.push_back(output);
        }
    }
    BatchOutcome outcome;
    const std::vector<std::string> none;
    for (size_t g = 0; g < count; g++) {
        const BatchRequest &sub = all->requests[g];
        if (!sub.palette || (g > 0 && all->groups[g].palette.empty())) continue;
        const BatchPlan own = {.palette = sub.palette,
                               .images = &none,
                               .outputs = {},
                               .protect_inputs = 0,
                               .in_place = 0,
                               .no_clobber = 0};
        if (!batch_check(own, &outcome)) return batch_print_outcome(outcome), outcome.status;
    }
    whole.palette = nullptr;
    std::vector<std::string> made;
    batch_make_group_folders(request, all->groups, &made);
    if (!batch_check(whole, &outcome)) {
        batch_remove_group_folders(made);
        return batch_print_outcome(outcome), outcome.status;
    }
    if (const int refused = batch_report_ready(request)) {
        batch_remove_group_folders(made);
        return refused;
    }
    std::vector<FmtFolderLock> locks;
    int waited = 0;
    if (!batch_lock_folders(request, whole, &locks, &waited)) return BATCH_FILE_FAILED;
    if (waited && !batch_check(whole, &outcome))
        return batch_print_outcome(outcome), outcome.status;
    batch_warn_links(whole);
    fmt_write_set_no_replace(request.no_clobber);
    int status = BATCH_OK;
    if (request.operation->kind == PalOperationKind::Squeeze) {
        for (BatchRequest &sub : all->requests)
            sub.jobs = 1;
        pal_parallel_for(static_cast<int>(count), request.jobs, batch_squeeze_job, all.get());
        for (size_t g = 0; g < count; g++) {
            std::fputs(all->logs[g].c_str(), stderr);
            std::fputs(all->out_logs[g].c_str(), stdout);
            status = std::max(status, all->runs[g].status);
        }
    } else {
        const PalOperationKind kind = request.operation->kind;
        const int fits = kind == PalOperationKind::Force || kind == PalOperationKind::Augment;
        for (size_t g = 0; g < count; g++) {
            const BatchRequest &sub = all->requests[g];
            BatchRun *run = &all->runs[g];
            const int hold =
                fits && (sub.in_place || !batch_outputs_meet_inputs(batch_plan_of(sub, *run)));
            const std::unique_ptr<PalEngine> engine = std::make_unique<PalEngine>();
            run->engine = engine.get();
            run->palette_format = static_cast<int16_t>(batch_palette_format(sub, *run));
            status = std::max(status, batch_run(sub, run, *engine, hold));
            run->engine = nullptr;
        }
    }
    std::vector<BatchReportImage> images;
    for (size_t g = 0; g < count; g++)
        batch_report_add(all->requests[g], all->runs[g], static_cast<int32_t>(g), &images);
    return batch_finish_report(request, images, static_cast<int32_t>(count), status);
}

// Plans the outputs, checks everything before work, takes the folders'
// locks (and checks again when another run was waited for), and runs.
static int batch_start(const BatchRequest &request) {
    if (batch_is_grouped(request)) return batch_start_groups(request);
    BatchRun run = {&request, {}, {}, 0, 0, BATCH_OK, 0, {}, {}, nullptr, FMT_PALETTE_NONE};
    batch_plan_outputs(request, &run);
    BatchPlan plan = {
        .palette = request.palette,
        .images = &request.images,
        .outputs = run.outputs,
        .protect_inputs = request.keep_names,
        .in_place = request.in_place,
        .no_clobber = request.no_clobber,
        .decode_pixels = request.dither_given,
        .diffuse = static_cast<int16_t>(
            pal_dither_pattern_size(request.dither_kind.kind) == 0 &&
            (batch_quality_diffuses(request) ? request.dither : request.dither_kind.strength) > 0),
        .max_memory = request.max_memory,
        .max_memory_text = request.max_memory_text.c_str(),
        .mode_word = request.quality ? "-q" : "--dither",
        .jobs = request.jobs};
    BatchOutcome outcome;
    if (!batch_check(plan, &outcome)) {
        // -o names a file: most likely the name meant for the output.
        struct stat info;
        if (request.folder && stat(request.folder, &info) == 0 && !S_ISDIR(info.st_mode) &&
            outcome.message == std::string(request.folder) + ": " + std::strerror(ENOTDIR))
            outcome.message =
                std::string(request.folder) + ": -o takes a folder; use -k to keep names";
        batch_print_outcome(outcome);
        return outcome.status;
    }
    if (const int refused = batch_report_ready(request)) return refused;
    std::vector<FmtFolderLock> locks;
    int waited = 0;
    if (!batch_lock_folders(request, plan, &locks, &waited)) return BATCH_FILE_FAILED;
    if (waited && !batch_check(plan, &outcome)) {
        batch_print_outcome(outcome);
        return outcome.status;
    }
    batch_warn_links(plan);
    if (batch_streams(request) && !request.keep_names && batch_outputs_meet_inputs(plan)) {
        std::fprintf(stderr,
                     "%s: an output would replace an input that weighed images read again; "
                     "use -k\n",
                     BATCH_NAME);
        return BATCH_REFUSED;
    }
    fmt_write_set_no_replace(request.no_clobber);
    // Force's and Augment's outputs need only their own image and the palette:
    // each image is held only while it is used, unless an output is to
    // replace an input that a later output still has to read.
    const PalOperationKind kind = request.operation->kind;
    const int fits = kind == PalOperationKind::Force || kind == PalOperationKind::Augment;
    const int hold = fits && (request.in_place || !batch_outputs_meet_inputs(plan));
    const std::unique_ptr<PalEngine> engine = std::make_unique<PalEngine>();
    run.engine = engine.get();
    run.palette_format = static_cast<int16_t>(batch_palette_format(request, run));
    const int status = batch_run(request, &run, *engine, hold);
    std::vector<BatchReportImage> images;
    batch_report_add(request, run, 0, &images);
    return batch_finish_report(request, images, 1, status);
}

// ---------------------------------------------------------------------------
// Internal helpers: quit signals
// ---------------------------------------------------------------------------

// SIGINT, SIGTERM or SIGHUP: the write in progress leaves no temporary file
// (its target stays as it was), then the signal ends the process as it would
// have without the handler (the handler is reset on entry).
static void batch_on_quit_signal(int sig) {
    fmt_abandon_write();
    std::raise(sig);
}

static void batch_install_quit_handlers() {
    struct sigaction action = {};
    action.sa_handler = batch_on_quit_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, sig);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
}

// Writes out what standard output still holds; a failed write (a full disk, a
// closed pipe's reader gone) is named, and a run that went well ends with 1.
static int batch_flush_output(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "huesmith-batch: cannot write the standard output: %s\n",
                 std::strerror(errno));
    return status == BATCH_OK ? BATCH_FILE_FAILED : status;
}

// ---------------------------------------------------------------------------
// Entry point
// ---------------------------------------------------------------------------

int main(int argc, char **argv) {
    batch_install_quit_handlers();
    BatchRequest request;
    BatchOutcome outcome;
    if (!batch_parse(argc, argv, &request, &outcome)) {
        batch_print_outcome(outcome);
        return outcome.status;
    }
    if (request.action == BATCH_ACTION_HELP) {
        std::fputs(batch_usage_text().c_str(), stdout);
        return batch_flush_output(BATCH_OK);
    }
    if (request.action == BATCH_ACTION_VERSION) {
        std::fputs(batch_version_text().c_str(), stdout);
        return batch_flush_output(BATCH_OK);
    }
    return batch_flush_output(batch_start(request));
}
