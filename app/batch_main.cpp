// The batch command: runs one of the four operations on files named on the
// command line, with the same engine steps as the interactive program, and
// writes the outputs under their default names. It starts neither Allegro's
// graphics nor its input.
//
// Uses: palette/imageset, palette/operations, palette/reduce, palette/rewrite,
// palette/palfile, palette/fileio.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hs_version.hpp"
#include "palette/fileio.hpp"
#include "palette/imageset.hpp"
#include "palette/operations.hpp"
#include "palette/palfile.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int BATCH_OK = 0;
constexpr int BATCH_FILE_FAILED = 1; // a file could not be read or written
constexpr int BATCH_REFUSED = 2;     // a usage error or a refused input
constexpr int BATCH_PATH_SIZE = PAL_FAILURE_FILE_SIZE;
constexpr long BATCH_MAX_COLOURS = 99999;

constexpr const char *BATCH_USAGE =
    "usage: huesmith-batch squeeze -n COLOURS [-o DIR] IMAGE\n"
    "       huesmith-batch blend   -n COLOURS [-o DIR] IMAGE IMAGE [IMAGE ...]\n"
    "       huesmith-batch force   -p PALETTE [-o DIR] IMAGE [IMAGE ...]\n"
    "       huesmith-batch augment -p PALETTE [-o DIR] IMAGE [IMAGE ...]\n"
    "Squeeze reduces one image's palette to COLOURS (0 to 99999; above 256\n"
    "counts as 256); blend gives 2 to 40 images one common palette of COLOURS;\n"
    "force fits 1 to 40 images to the default palette PALETTE (a palette file,\n"
    "or a .pcx file whose palette is taken); augment extends PALETTE by the\n"
    "images' colours while it has room. Each image is written to DIR (default:\n"
    "the current folder) under its default name (S1.pcx, B1.pcx ... B_.pcx,\n"
    "F1.pcx, A1.pcx ...); squeeze, blend and augment also write the palette\n"
    "file S1.pal, B1.pal or A1.pal. Exit status: 0 when everything was written,\n"
    "1 when a file could not be read or written, 2 for a usage error or a\n"
    "refused input.\n";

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

// Takes the words after the operation apart. Returns BATCH_OK, or the status
// of a usage error (reported).
static int batch_parse_words(int argc, char **argv, BatchRequest *request) {
    int options_done = 0;
    for (int i = 2; i < argc; i++) {
        const char *word = argv[i];
        if (!options_done && std::strcmp(word, "--") == 0) {
            options_done = 1;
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
    if (needs_colours && request.colours < 0)
        return batch_usage_error("-n COLOURS is required", nullptr);
    if (!needs_colours && request.colours >= 0)
        return batch_usage_error("-n is not taken here", nullptr);
    if (!needs_colours && !request.palette)
        return batch_usage_error("-p PALETTE is required", nullptr);
    if (needs_colours && request.palette) return batch_usage_error("-p is not taken here", nullptr);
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

// Loads the images into slots 0, 1, ... Returns BATCH_OK or the status of the
// first failure (reported); nothing has been written then.
static int batch_load_images(const BatchRequest &request) {
    for (int slot = 0; slot < request.image_count; slot++) {
        PalFailure failure = {};
        if (!pal_load_image_file(slot, request.images[slot], &failure)) {
            batch_report(failure);
            return failure.kind == PAL_FAILURE_REFUSED ? BATCH_REFUSED : BATCH_FILE_FAILED;
        }
    }
    pal_images.count = static_cast<int16_t>(request.image_count);
    return BATCH_OK;
}

static int batch_load_default_palette(const char *path) {
    PalFailure failure = {};
    if (!pal_read_default_palette(path, &failure)) {
        batch_report(failure);
        return failure.kind == PAL_FAILURE_REFUSED ? BATCH_REFUSED : BATCH_FILE_FAILED;
    }
    if (pal_default.length == 0) {
        std::fprintf(stderr, "huesmith-batch: %s: the default palette is empty\n", path);
        return BATCH_REFUSED;
    }
    return BATCH_OK;
}

static void batch_tried() {
    std::fputs("huesmith-batch: Well; I tried\n", stderr);
}

// Runs the operation's engine steps between loading and writing.
static void batch_transform(const BatchRequest &request) {
    const PalOperation *op = request.operation;
    if (op == &PAL_SQUEEZE || op == &PAL_BLEND) pal_set_target_length(request.colours);
    if (op == &PAL_SQUEEZE && !pal_squeeze_reduce()) batch_tried();
    if (op == &PAL_BLEND && pal_blend_needs_reduction() && !pal_blend_reduce()) batch_tried();
    if (op == &PAL_FORCE) pal_force_fit();
    if (op == &PAL_AUGMENT) pal_augment_fit();
    if (op != &PAL_FORCE) pal_mark_end();
}

// Writes every slot under its default name, and the palette file next to the
// first output written. Returns BATCH_OK or BATCH_FILE_FAILED.
static int batch_write_outputs(const BatchRequest &request) {
    const PalOperation &op = *request.operation;
    int status = BATCH_OK, palette_done = !op.palette_file;
    for (int slot = 0; slot < pal_images.count; slot++) {
        char name[PAL_OUTPUT_NAME_SIZE], path[BATCH_PATH_SIZE];
        PalFailure failure = {};
        pal_output_name(name, op.output_label, slot);
        if (!pal_join_path(path, sizeof path, request.folder ? request.folder : "", name)) {
            pal_fail(&failure, PAL_FAILURE_SYSTEM, name, "File name too long");
            batch_report(failure);
            status = BATCH_FILE_FAILED;
            continue;
        }
        if (!pal_write_image_to(slot, path, &failure)) {
            batch_report(failure);
            status = BATCH_FILE_FAILED;
            continue;
        }
        if (palette_done) continue;
        palette_done = 1;
        char palette[BATCH_PATH_SIZE];
        pal_palette_file_name(palette, sizeof palette, path);
        if (!pal_write_palette_to(palette, &failure)) {
            batch_report(failure);
            status = BATCH_FILE_FAILED;
        }
    }
    return status;
}

static int batch_run(const BatchRequest &request) {
    const PalOperation *op = request.operation;
    if (op == &PAL_FORCE || op == &PAL_AUGMENT) {
        const int status = batch_load_default_palette(request.palette);
        if (status != BATCH_OK) return status;
    }
    const int status = batch_load_images(request);
    if (status != BATCH_OK) return status;
    batch_transform(request);
    return batch_write_outputs(request);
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
