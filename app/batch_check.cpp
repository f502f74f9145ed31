// The batch command's checks before work.
#include "app/batch_check.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/fileio.hpp"
#include "formats/images.hpp"
#include "formats/path.hpp"
#include "formats/pcx.hpp"
#include "palette/imageset.hpp"
#include "palette/messages.hpp"
#include "palette/parallel.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int64_t BATCH_MEGA = 1000000; // pixels in a megapixel
// An error diffusion holds three rows of int32 errors, three a pixel of a
// line, and the mode's own diffusion two rows of floats and one of weights.
constexpr int64_t BATCH_DIFFUSION_BYTES_PER_COLUMN = 3 * 3 * 4;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// A file as the system knows it: its device and inode when it exists, else
// its folder's device and inode and its own name there.
struct BatchFileId {
    dev_t device;
    ino_t inode;
    std::string name; // empty for a file that exists

    bool operator<(const BatchFileId &other) const {
        return std::tie(device, inode, name) < std::tie(other.device, other.inode, other.name);
    }
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int batch_fail(BatchOutcome *outcome, int status, const std::string &file,
                      const std::string &reason) {
    outcome->status = static_cast<int16_t>(status);
    outcome->usage = 0;
    outcome->message = file + ": " + reason;
    return 0;
}

// The folder part of a path: "." for a bare name, "/" for a name in the root.
static std::string batch_folder_of(const std::string &path) {
    return std::string(fmt_path_folder(path));
}

// Whether the file at path can be read: opens it as the loaders do and reads
// up to `want` bytes into bytes. Returns the count read, or -1 with the
// failure in the outcome (status 1).
static ssize_t batch_read_start(const std::string &path, uint8_t *bytes, size_t want,
                                BatchOutcome *outcome) {
    // NOTE: O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return batch_fail(outcome, BATCH_FILE_FAILED, path, std::strerror(errno)), -1;
    struct stat info;
    const char *reason = nullptr;
    if (fstat(fd, &info) != 0) reason = std::strerror(errno);
    if (!reason && S_ISDIR(info.st_mode)) reason = std::strerror(EISDIR);
    if (!reason && !S_ISREG(info.st_mode)) reason = FMT_MSG_NOT_REGULAR;
    size_t got = 0;
    while (!reason && got < want) {
        const ssize_t done = read(fd, bytes + got, want - got);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) reason = std::strerror(errno);
        if (done <= 0) break;
        got += static_cast<size_t>(done);
    }
    close(fd);
    if (reason) return batch_fail(outcome, BATCH_FILE_FAILED, path, reason), -1;
    return static_cast<ssize_t>(got);
}

static int batch_check_inputs(const BatchPlan &plan, BatchOutcome *outcome) {
    uint8_t start[FMT_PCX_MIN_SIZE];
    if (plan.palette && batch_read_start(plan.palette, start, 0, outcome) < 0) return 0;
    for (const std::string &image : *plan.images) {
        const ssize_t got = batch_read_start(image, start, sizeof start, outcome);
        if (got < 0) return 0;
        // A PCX, or a file of another image format by its first bytes or
        // its name (which its reader checks when it is loaded).
        const FmtImageFormat *format = fmt_image_format_of(start, got);
        if (!format) format = fmt_image_format_named(image.c_str());
        const bool other = format && format->kind != FmtImageKind::pcx;
        if (!other && !fmt_pcx_check(start, static_cast<int32_t>(got)))
            return batch_fail(outcome, BATCH_REFUSED, image, FMT_MSG_NOT_256_COLOURS);
    }
    return 1;
}

static int batch_check_folders(const BatchPlan &plan, BatchOutcome *outcome) {
    std::set<std::string> done;
    for (const BatchOutput &output : plan.outputs) {
        const std::string folder = batch_folder_of(output.path);
        if (!done.insert(folder).second) continue;
        struct stat info;
        if (stat(folder.c_str(), &info) != 0)
            return batch_fail(outcome, BATCH_FILE_FAILED, folder, std::strerror(errno));
        if (!S_ISDIR(info.st_mode))
            return batch_fail(outcome, BATCH_FILE_FAILED, folder, std::strerror(ENOTDIR));
        if (access(folder.c_str(), W_OK | X_OK) != 0)
            return batch_fail(outcome, BATCH_FILE_FAILED, folder, std::strerror(errno));
    }
    return 1;
}

// The file the path names, following links; 0 when neither it nor its folder
// can be found.
static int batch_file_id(const std::string &path, BatchFileId *id) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        *id = {info.st_dev, info.st_ino, ""};
        return 1;
    }
    if (stat(batch_folder_of(path).c_str(), &info) != 0) return 0;
    *id = {info.st_dev, info.st_ino, std::string(fmt_path_base(std::string_view(path)))};
    return 1;
}

// What an output is made from, in words.
static std::string batch_source_name(const BatchPlan &plan, const BatchOutput &output) {
    if (output.source == BATCH_NO_SOURCE) return "the palette file";
    return (*plan.images)[static_cast<size_t>(output.source)];
}

// The input images by file; of two names for one file the first is kept.
static std::map<BatchFileId, int32_t> batch_input_ids(const BatchPlan &plan) {
    std::map<BatchFileId, int32_t> inputs;
    for (size_t i = 0; i < plan.images->size(); i++) {
        BatchFileId id;
        if (batch_file_id((*plan.images)[i], &id) && id.name.empty())
            inputs.emplace(id, static_cast<int32_t>(i));
    }
    return inputs;
}

// The input image the output would replace, or -1.
static int32_t batch_replaced_input(const std::map<BatchFileId, int32_t> &inputs,
                                    const BatchFileId &id) {
    const auto found = id.name.empty() ? inputs.find(id) : inputs.end();
    return found == inputs.end() ? -1 : found->second;
}

static int batch_check_outputs(const BatchPlan &plan, BatchOutcome *outcome) {
    const std::map<BatchFileId, int32_t> inputs = batch_input_ids(plan);
    std::map<BatchFileId, size_t> written;
    for (size_t k = 0; k < plan.outputs.size(); k++) {
        const BatchOutput &output = plan.outputs[k];
        BatchFileId id;
        if (!batch_file_id(output.path, &id))
            return batch_fail(outcome, BATCH_FILE_FAILED, output.path, std::strerror(errno));
        const auto earlier = written.emplace(id, k);
        if (!earlier.second)
            return batch_fail(outcome, BATCH_REFUSED, output.path,
                              "would be written twice (for " +
                                  batch_source_name(plan, plan.outputs[earlier.first->second]) +
                                  " and for " + batch_source_name(plan, output) + ")");
        const int32_t input = batch_replaced_input(inputs, id);
        const int own = plan.in_place && input == output.source;
        if (plan.protect_inputs && input >= 0 && !own)
            return batch_fail(outcome, BATCH_REFUSED, output.path,
                              "would replace the input " + (*plan.images)[input] +
                                  (plan.in_place ? "" : " (only --in-place writes over inputs)"));
        struct stat info;
        if (plan.no_clobber && lstat(output.path.c_str(), &info) == 0)
            return batch_fail(outcome, BATCH_REFUSED, output.path,
                              "exists already, and -N/--no-clobber keeps it");
        PalFailure failure = {};
        if (!fmt_write_check(output.path.c_str(), &failure))
            return batch_fail(outcome, BATCH_REFUSED, output.path, failure.reason);
    }
    return 1;
}

// The most bytes an image of this window and file size holds at once in the
// pixel mode: the file and the pixels throughout, and beside them in turn the
// decoder's lines or the encoded output, and a diffusion's rows of error.
static int64_t batch_pixel_memory(const BatchPlan &plan, const FmtPcxWindow &window,
                                  int64_t file_size) {
    const int64_t pixels = int64_t(window.width) * window.height;
    const int64_t lines = fmt_pcx_decode_memory(window) - pixels;
    const int64_t rows = plan.diffuse ? BATCH_DIFFUSION_BYTES_PER_COLUMN * window.width : 0;
    const int64_t encoded = fmt_pcx_encoded_bound(window.line_bytes, window.height);
    return file_size + pixels + std::max(lines, encoded) + rows;
}

// An image's size against the memory limit.
static int batch_check_memory(const BatchPlan &plan, const std::string &image,
                              const FmtPcxWindow &window, int64_t file_size,
                              BatchOutcome *outcome) {
    const int64_t pixels = int64_t(window.width) * window.height;
    const int64_t need = batch_pixel_memory(plan, window, file_size);
    const double per_pixel = static_cast<double>(need - file_size) / static_cast<double>(pixels);
    const double room = static_cast<double>(plan.max_memory - file_size);
    int64_t most = room > 0 ? static_cast<int64_t>(room / per_pixel) : 0;
    if (pixels > most || need > plan.max_memory) {
        const int64_t shown = (pixels + BATCH_MEGA - 1) / BATCH_MEGA;
        return batch_fail(outcome, BATCH_REFUSED, image,
                          std::string("too large for ").append(plan.mode_word) + " (" +
                              std::to_string(shown) + " megapixels; at most " +
                              std::to_string(most / BATCH_MEGA) + " with --max-memory " +
                              plan.max_memory_text + ")");
    }
    return 1;
}

// Step 4 for an image of another format than PCX: read and made into the
// PCX bytes the engine holds (formats/images), which are checked as a PCX
// file is.
static int batch_check_other_pixels(const BatchPlan &plan, const std::string &image,
                                    BatchOutcome *outcome) {
    PalBuffer bytes;
    int32_t size = 0;
    FmtImageOrigin origin;
    PalFailure failure = {};
    if (!fmt_image_load_file(image.c_str(), &bytes, &size, &origin, &failure))
        return batch_fail(outcome,
                          failure.kind == PAL_FAILURE_REFUSED ? BATCH_REFUSED : BATCH_FILE_FAILED,
                          image, failure.reason);
    const char *reason = nullptr;
    FmtPcxWindow window;
    if (!fmt_pcx_window(bytes.get(), &window) || !fmt_pcx_decode_check(bytes.get(), size, &reason))
        return batch_fail(outcome, BATCH_REFUSED, image, reason ? reason : "");
    return batch_check_memory(plan, image, window, size, outcome);
}

// Step 4 for one image: its size against the memory limit (from the
// header), then the whole file against the decoder.
static int batch_check_pixels(const BatchPlan &plan, const std::string &image, const uint8_t *start,
                              ssize_t got, BatchOutcome *outcome) {
    const char *reason = nullptr;
    if (!fmt_pcx_sniff(start, got)) {
        const FmtImageFormat *format = fmt_image_format_of(start, got);
        if (!format) format = fmt_image_format_named(image.c_str());
        if (format && format->kind != FmtImageKind::pcx)
            return batch_check_other_pixels(plan, image, outcome);
    }
    FmtPcxWindow window;
    if (!fmt_pcx_window(start, &window)) {
        fmt_pcx_decode_check(start, static_cast<int32_t>(got), &reason);
        return batch_fail(outcome, BATCH_REFUSED, image, reason ? reason : "");
    }
    struct stat info;
    if (stat(image.c_str(), &info) != 0)
        return batch_fail(outcome, BATCH_FILE_FAILED, image, std::strerror(errno));
    if (!batch_check_memory(plan, image, window, info.st_size, outcome)) return 0;
    PalBuffer bytes;
    int32_t size = 0;
    PalFailure failure = {};
    if (!fmt_read_file(image.c_str(), &bytes, &size, &failure))
        return batch_fail(outcome, BATCH_FILE_FAILED, image, failure.reason);
    if (!fmt_pcx_decode_check(bytes.get(), size, &reason))
        return batch_fail(outcome, BATCH_REFUSED, image, reason ? reason : "");
    return 1;
}

// Step 4 for image index of the plan, into its own outcome.
struct BatchPixelChecks {
    const BatchPlan *plan;
    std::vector<BatchOutcome> outcome;
    std::vector<int16_t> passed;
};

static void batch_check_pixels_job(void *context, int index) {
    BatchPixelChecks &checks = *static_cast<BatchPixelChecks *>(context);
    const std::string &image = (*checks.plan->images)[static_cast<size_t>(index)];
    BatchOutcome &outcome = checks.outcome[static_cast<size_t>(index)];
    uint8_t start[FMT_PCX_MIN_SIZE];
    const ssize_t got = batch_read_start(image, start, sizeof start, &outcome);
    checks.passed[static_cast<size_t>(index)] =
        got >= 0 && batch_check_pixels(*checks.plan, image, start, got, &outcome);
}

// The images are checked on the plan's threads, each on its own; the first
// of them in order that fails gives the outcome, as one after the other.
static int batch_check_all_pixels(const BatchPlan &plan, BatchOutcome *outcome) {
    if (!plan.decode_pixels) return 1;
    const size_t count = plan.images->size();
    BatchPixelChecks checks = {.plan = &plan,
                               .outcome = std::vector<BatchOutcome>(count),
                               .passed = std::vector<int16_t>(count, 0)};
    pal_parallel_for(static_cast<int>(count), plan.jobs, batch_check_pixels_job, &checks);
    for (size_t i = 0; i < count; i++)
        if (!checks.passed[i]) return *outcome = std::move(checks.outcome[i]), 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int batch_check(const BatchPlan &plan, BatchOutcome *outcome) {
    *outcome = {};
    return batch_check_inputs(plan, outcome) && batch_check_folders(plan, outcome) &&
           batch_check_outputs(plan, outcome) && batch_check_all_pixels(plan, outcome);
}

int batch_outputs_meet_inputs(const BatchPlan &plan) {
    const std::map<BatchFileId, int32_t> inputs = batch_input_ids(plan);
    for (const BatchOutput &output : plan.outputs) {
        BatchFileId id;
        if (batch_file_id(output.path, &id) && batch_replaced_input(inputs, id) >= 0) return 1;
    }
    return 0;
}
