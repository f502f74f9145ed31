// The batch command: runs one of the four operations on files named on the
// command line, with the same engine steps as the interactive program, and
// writes the outputs under their default names. It starts neither Allegro's
// graphics nor its input.
//
// Uses: palette/runner (the steps of the operations), palette/operations,
// palette/state (the image limit, the reserved entries, freeing at the end),
// palette/reserve (the list of reserved entries), palette/fileio (paths,
// failure records), palette/messages.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hs_version.hpp"
#include "palette/fileio.hpp"
#include "palette/messages.hpp"
#include "palette/operations.hpp"
#include "palette/reserve.hpp"
#include "palette/runner.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int BATCH_OK = 0;
constexpr int BATCH_FILE_FAILED = 1; // a file could not be read or written
constexpr int BATCH_REFUSED = 2;     // a usage error or a refused input
constexpr int BATCH_PATH_SIZE = PAL_FAILURE_FILE_SIZE;
constexpr long BATCH_MAX_COLOURS = 99999;
constexpr const char *BATCH_RESERVE_OPTION = "--reserve";

constexpr const char *BATCH_USAGE =
    "usage: huesmith-batch squeeze -n COLOURS [-o DIR] IMAGE\n"
    "       huesmith-batch blend   -n COLOURS [-o DIR] IMAGE IMAGE [IMAGE ...]\n"
    "       huesmith-batch force   -p PALETTE [--reserve LIST] [-o DIR] IMAGE [IMAGE ...]\n"
    "       huesmith-batch augment -p PALETTE [--reserve LIST] [-o DIR] IMAGE [IMAGE ...]\n"
    "Squeeze reduces one image's palette to COLOURS (0 to 99999; above 256\n"
    "counts as 256); blend gives 2 to 40 images one common palette of COLOURS;\n"
    "force fits 1 to 40 images to the default palette PALETTE (a palette file,\n"
    "or a .pcx file whose palette is taken); augment extends PALETTE by the\n"
    "images' colours while it has room. Each image is written to DIR (default:\n"
    "the current folder) under its default name (S1.pcx, B1.pcx ... B_.pcx,\n"
    "F1.pcx, A1.pcx ...); squeeze, blend and augment also write the palette\n"
    "file S1.pal, B1.pal or A1.pal. PALETTE may also be a JASC-PAL, GIMP (.gpl),\n"
    "Adobe (.act), hex list (.hex) or Paint.NET (.txt) palette. --reserve LIST\n"
    "(such as 0, 0,255 or 240-255) keeps the images off those entries of PALETTE,\n"
    "which stay unchanged in the output palette. Exit status: 0 when everything\n"
    "was written, 1 when a file could not be read or written, 2 for a usage\n"
    "error or a refused input.\n";

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The command line, taken apart.
struct BatchRequest {
    const PalOperation *operation;
    int colours;                        // -n, or -1 when not given
    const char *palette;                // -p, or null
    const char *folder;                 // -o, or null for the current folder
    const char *images[PAL_MAX_IMAGES]; // the image arguments in order
    int image_count;
    const char *reserve;  // --reserve LIST, or null
    PalReserved reserved; // the entries LIST names (none without it)
};

// What the hooks share while the operation runs.
struct BatchRun {
    const BatchRequest *request;
    int status;                 // BATCH_OK until something fails
    char path[BATCH_PATH_SIZE]; // the output path last named
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int batch_usage_error(const char *problem, const char *word) {
    std::fprintf(stderr, "huesmith-batch: %s%s%s\n", problem, word ? ": " : "", word ? word : "");
    std::fputs("huesmith-batch: run 'huesmith-batch -h' for the usage\n", stderr);
    return BATCH_REFUSED;
}

static void batch_report(const PalFailure &failure) {
    std::fprintf(stderr, "huesmith-batch: %s: %s\n", failure.file, failure.reason);
}

static const PalOperation *batch_operation(const char *word) {
    if (std::strcmp(word, "squeeze") == 0) return &PAL_SQUEEZE;
    if (std::strcmp(word, "blend") == 0) return &PAL_BLEND;
    if (std::strcmp(word, "force") == 0) return &PAL_FORCE;
    if (std::strcmp(word, "augment") == 0) return &PAL_AUGMENT;
    return nullptr;
}

// The number of colours: 1 to 5 decimal digits. -1 when it is not one.
static int batch_colours(const char *text) {
    const size_t length = std::strlen(text);
    if (length == 0 || length > 5) return -1;
    for (size_t i = 0; i < length; i++)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

// Takes "--reserve LIST" at argv[*i] and moves *i onto LIST. Returns
// BATCH_OK, or the status of a usage error (reported): a malformed LIST, or
// one that reserves every entry.
static int batch_take_reserve(int argc, char **argv, int *i, BatchRequest *request) {
    if (*i + 1 >= argc) return batch_usage_error("option needs a value", argv[*i]);
    const char *list = argv[++*i];
    if (!pal_parse_reserve_list(list, &request->reserved))
        return batch_usage_error("LIST must be indices from 0 to 255 such as 0,16-31,255", list);
    if (pal_count_reserved(request->reserved) == PAL_RESERVE_ENTRIES)
        return batch_usage_error("LIST reserves every entry", list);
    request->reserve = list;
    return BATCH_OK;
}

// Takes the words after the operation apart. Returns BATCH_OK, or the status
// of a usage error (reported).
static int batch_parse_words(int argc, char **argv, BatchRequest *request) {
    int options_done = 0;
    for (int i = 2; i < argc; i++) {
        const char *word = argv[i];
        if (!options_done && std::strcmp(word, "--") == 0) {
            options_done = 1;
        } else if (!options_done && std::strcmp(word, BATCH_RESERVE_OPTION) == 0) {
            const int status = batch_take_reserve(argc, argv, &i, request);
            if (status != BATCH_OK) return status;
        } else if (!options_done && word[0] == '-' && word[1] != '\0') {
            const char option = word[1];
            if (word[2] != '\0' || (option != 'n' && option != 'p' && option != 'o'))
                return batch_usage_error("unknown option", word);
            if (i + 1 >= argc) return batch_usage_error("option needs a value", word);
            const char *value = argv[++i];
            if (option == 'n') {
                request->colours = batch_colours(value);
                if (request->colours < 0)
                    return batch_usage_error("COLOURS must be a number from 0 to 99999", value);
            }
            if (option == 'p') request->palette = value;
            if (option == 'o') request->folder = value;
        } else {
            if (request->image_count >= PAL_MAX_IMAGES)
                return batch_usage_error("too many images (at most 40)", nullptr);
            request->images[request->image_count++] = word;
        }
    }
    return BATCH_OK;
}

// Checks that the options and the number of images suit the operation.
static int batch_check_request(const BatchRequest &request) {
    const PalOperation &op = *request.operation;
    const int needs_colours = op.field_width > 0;
    const int needs_palette = op.default_palette;
    if (needs_colours && request.colours < 0)
        return batch_usage_error("-n COLOURS is required", nullptr);
    if (!needs_colours && request.colours >= 0)
        return batch_usage_error("-n is not taken here", nullptr);
    if (needs_palette && !request.palette)
        return batch_usage_error("-p PALETTE is required", nullptr);
    if (!needs_palette && request.palette)
        return batch_usage_error("-p is not taken here", nullptr);
    if (!needs_palette && request.reserve)
        return batch_usage_error("--reserve is not taken here", nullptr);
    if (request.image_count < op.min_images || request.image_count > op.max_images) {
        char problem[64];
        if (op.min_images == op.max_images)
            std::snprintf(problem, sizeof problem, "takes exactly %d image", op.min_images);
        else
            std::snprintf(problem, sizeof problem, "takes %d to %d images", op.min_images,
                          op.max_images);
        return batch_usage_error(problem, nullptr);
    }
    return BATCH_OK;
}

static int batch_parse(int argc, char **argv, BatchRequest *request) {
    *request = {};
    request->colours = -1;
    if (argc < 2) return batch_usage_error("no operation given", nullptr);
    request->operation = batch_operation(argv[1]);
    if (!request->operation) return batch_usage_error("unknown operation", argv[1]);
    const int status = batch_parse_words(argc, argv, request);
    return status != BATCH_OK ? status : batch_check_request(*request);
}

static int batch_wants_help(int argc, char **argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--") == 0) return 0;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return 1;
    }
    return 0;
}

static void batch_fail(BatchRun *run, int status) {
    if (status > run->status) run->status = status;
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
    const BatchRequest &request = *batch_run_of(context)->request;
    return index < request.image_count ? request.images[index] : nullptr;
}

static int batch_ask_length(void *context, const PalOperation &, int) {
    return batch_run_of(context)->request->colours;
}

// The default name in the -o folder.
static const char *batch_name_output(void *context, const PalOperation &, int,
                                     const char *default_name) {
    BatchRun *run = batch_run_of(context);
    const char *folder = run->request->folder ? run->request->folder : "";
    if (pal_join_path(run->path, sizeof run->path, folder, default_name)) return run->path;
    PalFailure failure = {};
    pal_fail(&failure, PAL_FAILURE_SYSTEM, default_name, PAL_MSG_NAME_TOO_LONG);
    batch_report(failure);
    batch_fail(run, BATCH_FILE_FAILED);
    return nullptr;
}

static void batch_tried(void *) {
    std::fprintf(stderr, "huesmith-batch: %s\n", PAL_MSG_TRIED);
}

// Every input must load: a failure there stops the run before anything is
// written; a failed output leaves the others to be written.
static int batch_failed(void *context, PalStep step, const PalFailure &failure) {
    batch_report(failure);
    batch_fail(batch_run_of(context),
               failure.kind == PAL_FAILURE_REFUSED ? BATCH_REFUSED : BATCH_FILE_FAILED);
    const bool input = step == PalStep::ReadDefault || step == PalStep::LoadImage;
    return input ? PAL_RUN_STOP : PAL_RUN_GO_ON;
}

static void batch_empty_default(void *context, const char *path) {
    std::fprintf(stderr, "huesmith-batch: %s: %s\n", path, PAL_MSG_EMPTY_DEFAULT);
    batch_fail(batch_run_of(context), BATCH_REFUSED);
}

static int batch_run(const BatchRequest &request) {
    BatchRun run = {&request, BATCH_OK, {}};
    const PalHooks hooks = {
        .context = &run,
        .choose_default = batch_choose_default,
        .choose_image = batch_choose_image,
        .ask_length = batch_ask_length,
        .name_output = batch_name_output,
        .tried = batch_tried,
        .refused = batch_failed,
        .failed = batch_failed,
        .busy = nullptr,
        .empty_default = batch_empty_default,
    };
    pal_engine.reserved = request.reserved;
    pal_run(*request.operation, hooks);
    return run.status;
}

// ---------------------------------------------------------------------------
// Entry point
// ---------------------------------------------------------------------------

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("huesmith-batch %s\n", HS_VERSION);
        return BATCH_OK;
    }
    if (batch_wants_help(argc, argv)) {
        std::fputs(BATCH_USAGE, stdout);
        return BATCH_OK;
    }
    BatchRequest request;
    int status = batch_parse(argc, argv, &request);
    if (status == BATCH_OK) status = batch_run(request);
    pal_free_images();
    return status;
}
