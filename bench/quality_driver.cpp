// The best-quality Squeeze, Blend, Force and Augment on PCX files, through
// palette/quantize and palette/pcx_pixels, with the words and the output
// names of huesmith-batch, so that bench/quality.sh can measure the mode
// before the batch command offers it:
//
//   quality_driver squeeze -n COLOURS [-o DIR] [--dither[=LEVEL]] IMAGE
//   quality_driver blend   -n COLOURS [-o DIR] [--dither[=LEVEL]] IMAGE IMAGE ...
//   quality_driver force   -p PALETTE [-o DIR] [--dither[=LEVEL]] IMAGE ...
//   quality_driver augment -p PALETTE [-o DIR] [--dither[=LEVEL]] IMAGE ...
//
// Squeeze and Blend: libimagequant chooses min(COLOURS, distinct colours)
// colours from the images' histogram (Blend counts the first image's pixels
// ten times). Force: the palette file's colours with all 8 bits. Augment: the
// palette file's colours stay at their indices and libimagequant fills the
// room. Every colour goes to its nearest entry through the engine's per-colour
// rewrite, or with --dither every image is decoded, remapped with error
// diffusion (LEVEL 0 to 1, default 1) and encoded again. Outputs: S1.pcx,
// B1.pcx ... as huesmith-batch names them, and S1.pal, B1.pal or A1.pal.
// Exit status 0, 1 when a file could not be read or written, 2 otherwise.
//
// Uses: palette/quantize, palette/pcx_pixels, palette/palfile,
// palette/rewrite (output names, the per-colour rewrite), palette/imageset,
// palette/operations.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "palette/fileio.hpp"
#include "palette/imageset.hpp"
#include "palette/messages.hpp"
#include "palette/operations.hpp"
#include "palette/palfile.hpp"
#include "palette/pcx_pixels.hpp"
#include "palette/quantize.hpp"
#include "palette/rewrite.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int DRIVER_OK = 0;
constexpr int DRIVER_FILE_FAILED = 1;
constexpr int DRIVER_REFUSED = 2;
constexpr int DRIVER_PATH_SIZE = PAL_FAILURE_FILE_SIZE;
constexpr int DRIVER_HASH_SIZE = 1 << 15; // > PAL_MAX_COLOURS, a power of two
constexpr uint32_t DRIVER_HASH_EMPTY = UINT32_MAX;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

struct DriverRequest {
    const PalOperation *operation;
    int colours;         // -n, or -1
    const char *palette; // -p, or null
    const char *folder;  // -o, or null
    float dither;        // --dither level, or 0
    const char *images[PAL_MAX_IMAGES];
    int image_count;
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// Per slot: the image's palette with all 8 bits (the slot's own palette has
// its low bits cleared by the load) and its pixels per palette index.
static uint8_t driver_source[PAL_MAX_IMAGES][256][3];
static int64_t driver_counts[PAL_MAX_IMAGES][256];

// The images' distinct colours and their weighted pixel counts.
static struct {
    PalColourCount colour[PAL_MAX_COLOURS];
    int32_t length;
    uint32_t key[DRIVER_HASH_SIZE];  // colour key, or DRIVER_HASH_EMPTY
    int32_t index[DRIVER_HASH_SIZE]; // its place in colour
} driver_histogram;

static uint8_t driver_palette[256][3]; // the output palette, 768 bytes as written
static int driver_length;              // its colours in use

// ---------------------------------------------------------------------------
// Internal helpers: the command line
// ---------------------------------------------------------------------------

static int driver_usage(const char *problem, const char *word) {
    std::fprintf(stderr, "quality_driver: %s%s%s\n", problem, word ? ": " : "", word ? word : "");
    return DRIVER_REFUSED;
}

static const PalOperation *driver_operation(const char *word) {
    if (std::strcmp(word, "squeeze") == 0) return &PAL_SQUEEZE;
    if (std::strcmp(word, "blend") == 0) return &PAL_BLEND;
    if (std::strcmp(word, "force") == 0) return &PAL_FORCE;
    if (std::strcmp(word, "augment") == 0) return &PAL_AUGMENT;
    return nullptr;
}

static void driver_option(const char *word, const char *value, DriverRequest *request) {
    if (std::strcmp(word, "-n") == 0) request->colours = std::atoi(value);
    if (std::strcmp(word, "-p") == 0) request->palette = value;
    if (std::strcmp(word, "-o") == 0) request->folder = value;
}

static int driver_parse(int argc, char **argv, DriverRequest *request) {
    *request = {};
    request->colours = -1;
    if (argc < 2 || !(request->operation = driver_operation(argv[1])))
        return driver_usage("unknown operation", argc < 2 ? nullptr : argv[1]);
    for (int i = 2; i < argc; i++) {
        const char *word = argv[i];
        if (std::strncmp(word, "--dither", 8) == 0) {
            request->dither = word[8] == '=' ? static_cast<float>(std::atof(word + 9)) : 1.0f;
            if (word[8] != '\0' && word[8] != '=') return driver_usage("unknown option", word);
            if (!(request->dither >= 0.0f && request->dither <= 1.0f))
                return driver_usage("LEVEL must be from 0 to 1", word);
        } else if (word[0] == '-' && word[1] != '\0') {
            if (std::strlen(word) != 2 || !std::strchr("npo", word[1]) || i + 1 >= argc)
                return driver_usage("unknown option or missing value", word);
            driver_option(word, argv[++i], request);
        } else {
            if (request->image_count >= PAL_MAX_IMAGES)
                return driver_usage("too many images", nullptr);
            request->images[request->image_count++] = word;
        }
    }
    const PalOperation &op = *request->operation;
    const int needs_colours = op.field_width > 0;
    if (needs_colours && request->colours < 0)
        return driver_usage("-n COLOURS is required", nullptr);
    if (!needs_colours && !request->palette) return driver_usage("-p PALETTE is required", nullptr);
    if (request->image_count < op.min_images || request->image_count > op.max_images)
        return driver_usage("wrong number of images", nullptr);
    return DRIVER_OK;
}

static int driver_report(const PalFailure &failure) {
    std::fprintf(stderr, "quality_driver: %s: %s\n", failure.file, failure.reason);
    return failure.kind == PAL_FAILURE_REFUSED ? DRIVER_REFUSED : DRIVER_FILE_FAILED;
}

// ---------------------------------------------------------------------------
// Internal helpers: the palette
// ---------------------------------------------------------------------------

// Loads the file into the slot as the engine does, keeping its palette's 8
// bits and its pixel counts aside.
static int driver_load(int slot, const char *path) {
    PalBuffer bytes;
    int32_t size = 0;
    PalFailure failure = {};
    if (!pal_read_file(path, &bytes, &size, &failure)) return driver_report(failure);
    if (!pal_check_pcx(bytes.get(), size)) {
        pal_fail(&failure, PAL_FAILURE_REFUSED, path, PAL_MSG_NOT_256_COLOURS);
        return driver_report(failure);
    }
    std::memcpy(driver_source[slot], bytes.get() + size - PAL_PCX_PALETTE_SIZE,
                PAL_PCX_PALETTE_SIZE);
    pal_count_pixels(bytes.get(), size, driver_counts[slot]);
    pal_take_image(slot, std::move(bytes), size);
    return DRIVER_OK;
}

// Adds weight pixels of the colour to the histogram.
static void driver_count(const uint8_t *rgb, uint32_t weight) {
    const uint32_t key = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    uint32_t slot = (key * 2654435761u) & (DRIVER_HASH_SIZE - 1);
    while (driver_histogram.key[slot] != DRIVER_HASH_EMPTY && driver_histogram.key[slot] != key)
        slot = (slot + 1) & (DRIVER_HASH_SIZE - 1);
    if (driver_histogram.key[slot] == DRIVER_HASH_EMPTY) {
        const int32_t i = driver_histogram.length++;
        driver_histogram.key[slot] = key;
        driver_histogram.index[slot] = i;
        std::memcpy(driver_histogram.colour[i].rgb, rgb, 3);
        driver_histogram.colour[i].count = 0;
    }
    driver_histogram.colour[driver_histogram.index[slot]].count += weight;
}

// The histogram of all images; Blend counts the first image's pixels ten times.
static void driver_build_histogram(const DriverRequest &request) {
    std::memset(driver_histogram.key, 0xFF, sizeof driver_histogram.key);
    driver_histogram.length = 0;
    for (int s = 0; s < request.image_count; s++) {
        const bool favoured = request.operation == &PAL_BLEND && s == 0;
        const uint32_t weight = favoured ? PAL_FIRST_IMAGE_WEIGHT : PAL_LATER_IMAGE_WEIGHT;
        for (int v = 0; v < 256; v++) {
            const uint32_t count = static_cast<uint32_t>(driver_counts[s][v]);
            if (count) driver_count(driver_source[s][v], count * weight);
        }
    }
}

// The default palette with all 8 bits: the last 768 bytes of a file whose
// name ends in 'x', else palette text; its length runs to the end marker.
static int driver_read_default(const char *path) {
    PalBuffer buffer;
    int32_t size = 0;
    PalFailure failure = {};
    if (!pal_read_file(path, &buffer, &size, &failure)) return driver_report(failure);
    const uint8_t *bytes = buffer.get();
    const size_t name_length = std::strlen(path);
    if (path[name_length - 1] == 'x') {
        if (size >= PAL_PCX_PALETTE_SIZE)
            std::memcpy(pal_engine.default_palette.colour, bytes + size - PAL_PCX_PALETTE_SIZE,
                        PAL_PCX_PALETTE_SIZE);
    } else {
        pal_parse_palette_text(bytes, size);
    }
    int length = 0;
    while (length < 256 &&
           std::memcmp(pal_engine.default_palette.colour[length], PAL_END_MARKER, 3) != 0)
        length++;
    pal_engine.default_palette.length = static_cast<int16_t>(length);
    if (length == 0 || (path[name_length - 1] == 'x' && size < PAL_PCX_PALETTE_SIZE))
        return driver_usage("the default palette is empty or too short", path);
    return DRIVER_OK;
}

// Chooses the output palette; entries behind the length get the end marker
// and zeros, as the default mode writes them (Force: the palette as read).
static int driver_choose_palette(const DriverRequest &request) {
    const PalOperation *op = request.operation;
    std::memset(driver_palette, 0, sizeof driver_palette);
    if (op == &PAL_FORCE) {
        std::memcpy(driver_palette, pal_engine.default_palette.colour, sizeof driver_palette);
        driver_length = pal_engine.default_palette.length;
        return DRIVER_OK;
    }
    driver_build_histogram(request);
    const int fixed = op == &PAL_AUGMENT ? pal_engine.default_palette.length : 0;
    const int wanted = op == &PAL_AUGMENT ? 256 : request.colours;
    if (!pal_quantize(driver_histogram.colour, driver_histogram.length,
                      pal_engine.default_palette.colour, fixed, wanted, driver_palette,
                      &driver_length)) {
        std::fputs("quality_driver: the palette could not be chosen\n", stderr);
        return DRIVER_FILE_FAILED;
    }
    if (driver_length == 0) return driver_usage("no colours", nullptr);
    if (driver_length < 256) std::memcpy(driver_palette[driver_length], PAL_END_MARKER, 3);
    return DRIVER_OK;
}

// ---------------------------------------------------------------------------
// Internal helpers: the outputs
// ---------------------------------------------------------------------------

// Writes the slot through the per-colour rewrite: every palette index goes
// to the output entry nearest to its 8-bit colour.
static int driver_write_mapped(int slot, const char *path) {
    int16_t table[256];
    pal_nearest_entries(driver_source[slot], 256, driver_palette, driver_length, table);
    std::memcpy(pal_engine.images.slot[slot].remap, table, sizeof table);
    std::memcpy(pal_engine.merged.colour, driver_palette, sizeof driver_palette);
    PalFailure failure = {};
    return pal_write_image_to(slot, path, &failure) ? DRIVER_OK : driver_report(failure);
}

// Writes the slot through the pixel path: decoded, remapped with error
// diffusion, encoded again.
static int driver_write_dithered(int slot, float level, const char *path) {
    const ImageSlot &input = pal_engine.images.slot[slot];
    PalPixelImage image;
    const char *reason = nullptr;
    PalFailure failure = {};
    if (!pal_decode_pcx(input.buffer.get(), input.size, &image, &reason)) {
        pal_fail(&failure, PAL_FAILURE_REFUSED, path, reason);
        return driver_report(failure);
    }
    if (!pal_dither_pixels(image.pixels.get(), image.width, image.height, driver_source[slot],
                           driver_palette, driver_length, level, image.pixels.get())) {
        std::fputs("quality_driver: the image could not be remapped\n", stderr);
        return DRIVER_FILE_FAILED;
    }
    return pal_write_pixels_file(path, image, driver_palette, &failure) ? DRIVER_OK
                                                                        : driver_report(failure);
}

static int driver_write_palette_file(const char *image_path) {
    char path[DRIVER_PATH_SIZE];
    PalFailure failure = {};
    pal_engine.merged.length = static_cast<int16_t>(driver_length);
    std::memcpy(pal_engine.merged.colour, driver_palette, sizeof driver_palette);
    pal_palette_file_name(path, sizeof path, image_path);
    return pal_write_palette_to(path, &failure) ? DRIVER_OK : driver_report(failure);
}

static int driver_write_outputs(const DriverRequest &request) {
    const PalOperation &op = *request.operation;
    for (int s = 0; s < request.image_count; s++) {
        char name[PAL_OUTPUT_NAME_SIZE], path[DRIVER_PATH_SIZE];
        pal_output_name(name, op.output_label, s);
        if (!pal_join_path(path, sizeof path, request.folder ? request.folder : "", name))
            return driver_usage("file name too long", name);
        const int status = request.dither > 0.0f ? driver_write_dithered(s, request.dither, path)
                                                 : driver_write_mapped(s, path);
        if (status != DRIVER_OK) return status;
        if (s == 0 && op.palette_file) {
            const int status = driver_write_palette_file(path);
            if (status != DRIVER_OK) return status;
        }
    }
    return DRIVER_OK;
}

static int driver_run(const DriverRequest &request) {
    if (request.palette) {
        const int status = driver_read_default(request.palette);
        if (status != DRIVER_OK) return status;
    }
    for (int s = 0; s < request.image_count; s++) {
        const int status = driver_load(s, request.images[s]);
        if (status != DRIVER_OK) return status;
    }
    const int status = driver_choose_palette(request);
    return status != DRIVER_OK ? status : driver_write_outputs(request);
}

// ---------------------------------------------------------------------------
// Entry point
// ---------------------------------------------------------------------------

int main(int argc, char **argv) {
    DriverRequest request;
    int status = driver_parse(argc, argv, &request);
    if (status == DRIVER_OK) status = driver_run(request);
    pal_free_images();
    return status;
}
