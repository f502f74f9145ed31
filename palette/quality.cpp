// The best-quality mode of the four operations.
#include "palette/quality.hpp"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "formats/pcx.hpp"
#include "formats/pcx.hpp"
#include "palette/imageset.hpp"
#include "palette/quantize.hpp"
#include "palette/reduce.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int QUALITY_ENTRIES = 256;
constexpr int QUALITY_HASH_SIZE = 1 << 15; // more than PAL_MAX_COLOURS, a power of two
constexpr uint32_t QUALITY_HASH_EMPTY = UINT32_MAX;
constexpr uint32_t QUALITY_HASH_FACTOR = 2654435761u; // Knuth's multiplicative hash

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The slots' distinct colours and their weighted pixel counts: made for each
// call of pal_quality_fit.
struct QualityHistogram {
    PalColourCount colour[PAL_MAX_COLOURS];
    int32_t length;
    uint32_t key[QUALITY_HASH_SIZE];  // colour key, or QUALITY_HASH_EMPTY
    int32_t index[QUALITY_HASH_SIZE]; // its place in colour
};

// ---------------------------------------------------------------------------
// Internal helpers: the histogram
// ---------------------------------------------------------------------------

static uint32_t quality_add(uint32_t count, uint64_t more) {
    const uint64_t sum = count + more;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// Adds weighted pixels of the colour.
static void quality_count(QualityHistogram &quality_histogram, const uint8_t *rgb,
                          uint64_t pixels) {
    const uint32_t key = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    uint32_t at = (key * QUALITY_HASH_FACTOR) & (QUALITY_HASH_SIZE - 1);
    while (quality_histogram.key[at] != QUALITY_HASH_EMPTY && quality_histogram.key[at] != key)
        at = (at + 1) & (QUALITY_HASH_SIZE - 1);
    if (quality_histogram.key[at] == QUALITY_HASH_EMPTY) {
        const int32_t i = quality_histogram.length++;
        quality_histogram.key[at] = key;
        quality_histogram.index[at] = i;
        std::memcpy(quality_histogram.colour[i].rgb, rgb, 3);
        quality_histogram.colour[i].count = 0;
    }
    PalColourCount &entry = quality_histogram.colour[quality_histogram.index[at]];
    entry.count = quality_add(entry.count, pixels);
}

// Every slot's colours in slot order; Blend counts slot 0 heavier.
static void quality_build_histogram(const PalEngine &engine, QualityHistogram &quality_histogram,
                                    const PalOperation &operation) {
    const PalQualityState &quality = engine.quality;
    std::memset(quality_histogram.key, 0xFF, sizeof quality_histogram.key);
    quality_histogram.length = 0;
    for (int s = 0; s < engine.images.count; s++) {
        const bool favoured = operation.kind == PalOperationKind::Blend && s == 0;
        const uint64_t weight = favoured ? PAL_FIRST_IMAGE_WEIGHT : PAL_LATER_IMAGE_WEIGHT;
        for (int v = 0; v < QUALITY_ENTRIES; v++) {
            const int64_t pixels = quality.counts[s][v];
            if (pixels > 0)
                quality_count(quality_histogram, quality.source[s][v],
                              static_cast<uint64_t>(pixels) * weight);
        }
    }
}

// ---------------------------------------------------------------------------
// Internal helpers: the end marker
// ---------------------------------------------------------------------------

static bool quality_listed(const uint8_t (*palette)[3], int length, const uint8_t *rgb) {
    for (int j = 0; j < length; j++)
        if (std::memcmp(palette[j], rgb, 3) == 0) return true;
    return false;
}

// Which stand-in suits entry e, the end marker: the sum over the histogram
// colours nearest to it of weight times (blue - red) says whether keeping
// blue (positive) or red at 255 gives the smaller error.
static const uint8_t *quality_marker_choice(const QualityHistogram &quality_histogram,
                                            const uint8_t (*palette)[3], int length, int e) {
    std::unique_ptr<int16_t[]> nearest(new (std::nothrow) int16_t[quality_histogram.length]);
    std::unique_ptr<uint8_t[][3]> colours(new (std::nothrow) uint8_t[quality_histogram.length][3]);
    if (!nearest || !colours) return PAL_QUALITY_MARKER_RED;
    for (int32_t i = 0; i < quality_histogram.length; i++)
        std::memcpy(colours[i], quality_histogram.colour[i].rgb, 3);
    pal_nearest_entries(colours.get(), quality_histogram.length, palette, length, nearest.get());
    int64_t lean = 0;
    for (int32_t i = 0; i < quality_histogram.length; i++) {
        if (nearest[i] != e) continue;
        const int diff = colours[i][2] - colours[i][0];
        lean += int64_t(quality_histogram.colour[i].count) * diff;
    }
    return lean > 0 ? PAL_QUALITY_MARKER_BLUE : PAL_QUALITY_MARKER_RED;
}

// The free colour nearest the marker when both stand-ins are taken.
static void quality_free_near_marker(const uint8_t (*palette)[3], int length, uint8_t *out) {
    for (int step = 1; step < QUALITY_ENTRIES; step++) {
        for (int a = 0; a <= step; a++) {
            const uint8_t rgb[3] = {static_cast<uint8_t>(255 - a), 0,
                                    static_cast<uint8_t>(255 - (step - a))};
            if (quality_listed(palette, length, rgb)) continue;
            std::memcpy(out, rgb, 3);
            return;
        }
    }
}

// Replaces a chosen entry (from first on) that is exactly the end marker.
static void quality_avoid_marker(const QualityHistogram &quality_histogram, uint8_t (*palette)[3],
                                 int first, int length) {
    for (int e = first; e < length; e++) {
        if (std::memcmp(palette[e], PAL_END_MARKER, 3) != 0) continue;
        const uint8_t *best = quality_marker_choice(quality_histogram, palette, length, e);
        const uint8_t *other =
            best == PAL_QUALITY_MARKER_RED ? PAL_QUALITY_MARKER_BLUE : PAL_QUALITY_MARKER_RED;
        if (!quality_listed(palette, length, best))
            std::memcpy(palette[e], best, 3);
        else if (!quality_listed(palette, length, other))
            std::memcpy(palette[e], other, 3);
        else
            quality_free_near_marker(palette, length, palette[e]);
        return; // the chosen colours are distinct: one marker at most
    }
}

// ---------------------------------------------------------------------------
// Internal helpers: nearest entries
// ---------------------------------------------------------------------------

// The entries below length that are not reserved (reserve: 0 for none).
static void quality_set_usable(PalEngine &engine, const uint8_t (*palette)[3], int length,
                               int reserve) {
    PalQualityUsable &usable = engine.quality.usable;
    usable.length = 0;
    for (int j = 0; j < length && j < QUALITY_ENTRIES; j++) {
        if (reserve && engine.reserved.entry[j]) continue;
        std::memcpy(usable.colour[usable.length], palette[j], 3);
        usable.entry[usable.length++] = static_cast<int16_t>(j);
    }
}

// Every remap entry of the slots to the usable entry nearest its 8-bit colour.
static void quality_set_remaps(PalEngine &engine) {
    const PalQualityState &quality = engine.quality;
    const PalQualityUsable &usable = quality.usable;
    for (int s = 0; s < engine.images.count; s++) {
        int16_t nearest[QUALITY_ENTRIES];
        pal_nearest_entries(quality.source[s], QUALITY_ENTRIES, usable.colour, usable.length,
                            nearest);
        for (int v = 0; v < QUALITY_ENTRIES; v++)
            engine.images.slot[s].remap[v] = usable.length > 0 ? usable.entry[nearest[v]] : 0;
    }
}

// ---------------------------------------------------------------------------
// Internal helpers: the operations
// ---------------------------------------------------------------------------

static int quality_choose(PalEngine &engine, QualityHistogram &quality_histogram,
                          const PalOperation &operation) {
    uint8_t palette[QUALITY_ENTRIES][3];
    int length = 0;
    quality_build_histogram(engine, quality_histogram, operation);
    if (!pal_quantize(quality_histogram.colour, quality_histogram.length, nullptr, 0,
                      engine.target_length, palette, &length))
        return 0;
    quality_avoid_marker(quality_histogram, palette, 0, length);
    MergedPalette &merged = engine.merged;
    std::memcpy(merged.colour, palette, sizeof palette);
    merged.length = static_cast<int16_t>(length);
    quality_set_usable(engine, merged.colour, length, 0);
    quality_set_remaps(engine);
    pal_mark_end(engine);
    return 1;
}

static void quality_force(PalEngine &engine) {
    const DefaultPalette &palette = engine.default_palette;
    std::memcpy(engine.merged.colour, palette.colour, sizeof palette.colour);
    quality_set_usable(engine, palette.colour, palette.length, 1);
    quality_set_remaps(engine);
}

// Augment's room: the places at or behind the default length not reserved.
static int quality_room(const PalEngine &engine, int16_t *place) {
    int room = 0;
    for (int j = engine.default_palette.length; j < QUALITY_ENTRIES; j++)
        if (!engine.reserved.entry[j]) place[room++] = static_cast<int16_t>(j);
    return room;
}

static int quality_augment(PalEngine &engine, QualityHistogram &quality_histogram,
                           const PalOperation &operation) {
    DefaultPalette &palette = engine.default_palette;
    const PalQualityUsable &usable = engine.quality.usable;
    quality_set_usable(engine, palette.colour, palette.length, 1);
    int16_t place[QUALITY_ENTRIES];
    const int room = quality_room(engine, place);
    const int fixed = usable.length;
    uint8_t chosen[QUALITY_ENTRIES][3];
    int length = 0;
    quality_build_histogram(engine, quality_histogram, operation);
    if (!pal_quantize(quality_histogram.colour, quality_histogram.length, usable.colour, fixed,
                      fixed + room, chosen, &length))
        return 0;
    quality_avoid_marker(quality_histogram, chosen, fixed, length);
    for (int k = fixed; k < length; k++) {
        const int j = place[k - fixed];
        std::memcpy(palette.colour[j], chosen[k], 3);
        palette.length = static_cast<int16_t>(j + 1);
    }
    for (int j = QUALITY_ENTRIES - 1; j >= palette.length; j--) {
        if (!engine.reserved.entry[j]) continue;
        palette.length = static_cast<int16_t>(j + 1);
        break;
    }
    std::memcpy(engine.merged.colour, palette.colour, sizeof palette.colour);
    engine.merged.length = palette.length;
    quality_set_usable(engine, palette.colour, palette.length, 1);
    quality_set_remaps(engine);
    pal_mark_end(engine);
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_quality_load_image_file(PalEngine &engine, int index, const char *path,
                                PalFailure *failure) {
    PalQualityState &quality = engine.quality;
    PalBuffer buffer;
    int32_t size = 0;
    if (!fmt_pcx_read_file(path, &buffer, &size, failure)) return 0;
    std::memcpy(quality.source[index], buffer.get() + size - FMT_PCX_PALETTE_SIZE,
                FMT_PCX_PALETTE_SIZE);
    pal_count_pixels(buffer.get(), size, quality.counts[index]);
    pal_take_image(engine, index, std::move(buffer), size);
    return 1;
}

int pal_quality_fit(PalEngine &engine, const PalOperation &operation) {
    // NOTE: about 340 kB, too much for a thread's stack.
    const std::unique_ptr<QualityHistogram> histogram(new (std::nothrow) QualityHistogram);
    if (!histogram) return 0;
    switch (operation.kind) {
        case PalOperationKind::Squeeze:
        case PalOperationKind::Blend:
            return quality_choose(engine, *histogram, operation);
        case PalOperationKind::Force:
            quality_force(engine);
            return 1;
        case PalOperationKind::Augment:
            return quality_augment(engine, *histogram, operation);
    }
    return 0;
}

int pal_quality_write_dithered(const PalEngine &engine, int index, const char *path, float level,
                               PalFailure *failure) {
    const PalQualityState &quality = engine.quality;
    const ImageSlot &slot = engine.images.slot[index];
    FmtPcxImage image;
    const char *reason = nullptr;
    const int32_t size = static_cast<int32_t>(slot.size);
    if (!fmt_pcx_decode(slot.buffer.get(), size, &image, &reason)) {
        pal_fail(failure, PAL_FAILURE_REFUSED, path, reason);
        return 0;
    }
    const PalQualityUsable &usable = quality.usable;
    uint8_t *pixels = image.pixels.get();
    if (!pal_dither_pixels(pixels, image.width, image.height, quality.source[index], usable.colour,
                           usable.length, level, pixels)) {
        errno = ENOMEM;
        pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr);
        return 0;
    }
    const int64_t total = int64_t(image.width) * image.height;
    for (int64_t i = 0; i < total; i++)
        pixels[i] = static_cast<uint8_t>(usable.entry[pixels[i]]);
    return fmt_pcx_write_pixels_file(path, image, engine.merged.colour, failure);
}
