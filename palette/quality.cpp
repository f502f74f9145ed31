// The best-quality mode of the four operations.
#include "palette/quality.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "formats/images.hpp"
#include "formats/pcx.hpp"
#include "palette/distance.hpp"
#include "palette/imageset.hpp"
#include "palette/keys.hpp"
#include "palette/mapping.hpp"
#include "palette/palorder.hpp"
#include "palette/quantize.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int QUALITY_ENTRIES = 256;
constexpr int QUALITY_HASH_SIZE = 1 << 15; // more than PAL_MAX_COLOURS, a power of two
constexpr uint32_t QUALITY_HASH_EMPTY = UINT32_MAX;
constexpr uint32_t QUALITY_HASH_FACTOR = 2654435761u; // Knuth's multiplicative hash
constexpr int64_t QUALITY_BAND_PIXELS = 1 << 16;      // the lines of one band hold about this
constexpr int QUALITY_FS_RIGHT = 7;                   // Floyd-Steinberg's shares, in sixteenths:
constexpr int QUALITY_FS_BELOW_BEHIND = 3;            // ahead on the line, below behind,
constexpr int QUALITY_FS_BELOW = 5;                   // below,
constexpr int QUALITY_FS_BELOW_AHEAD = 1;             // below ahead
constexpr float QUALITY_FS_SIXTEENTH = 1.0f / 16.0f;
constexpr float QUALITY_DITHER_SHARE = 15.0f / 16.0f; // of the error, so that none piles up
constexpr float QUALITY_DITHER_MEAN_FACTOR = 2.4f;    // the damping's bound: this times the
constexpr float QUALITY_DITHER_LEAST_MOST = 256.0f; // plain mapping's mean squared error, at least
constexpr float QUALITY_DAMP_TAKEN = 0.8f;          // an error beyond it taken at this share,
constexpr float QUALITY_DAMP_SPREAD = 0.9f;         // spread at this one
constexpr float QUALITY_LEAST_SPREAD = 0.5f;        // a squared error below this is not taken
constexpr int QUALITY_RUN_SHARE = 10;               // a line's weights: per pixel of a run,
constexpr int QUALITY_NEIGHBOUR_SHARE = 15;         // per pixel above or below of its entry,
constexpr float QUALITY_WEIGHT_KNEE = 20.0f;        // and where the weight reaches one half;
constexpr float QUALITY_CONTRAST_SCALE = 400.0f;    // the contrast that halves a pixel's weight
constexpr int QUALITY_MOST_CONTRAST = 4 * 3 * 255;  // four neighbours, three components
constexpr int QUALITY_SETTLE_ROUNDS = 16; // k-means rounds under another distance, at most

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
    // The sum is taken in 64 bits and held at UINT32_MAX. A count of 4294967290 plus 10 stays at
    // 4294967295 instead of wrapping to 4, which would make the commonest colour look rare.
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

// The colour at the run's depth (palette/mapping's levels), for the histogram.
static void quality_at_depth(const PalEngine &engine, const uint8_t *rgb, uint8_t *out) {
    for (int c = 0; c < 3; c++) {
        const int bits = engine.map.depth[c];
        out[c] = bits != 0 ? pal_depth_snap(rgb[c], bits) : rgb[c];
    }
}

// Every slot's colours in slot order, at the run's depth; Blend counts slot 0 heavier.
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
            uint8_t rgb[3];
            quality_at_depth(engine, quality.source[s][v], rgb);
            if (pixels > 0)
                quality_count(quality_histogram, rgb, static_cast<uint64_t>(pixels) * weight);
        }
    }
}

// Where the colour's key stands in the tally's table, or the empty place
// where it would go.
static size_t quality_tally_find(const PalColourTally &tally, uint32_t key) {
    const size_t mask = tally.key.size() - 1;
    size_t at = (key * QUALITY_HASH_FACTOR) & mask;
    while (tally.key[at] != 0 && tally.key[at] != key + 1)
        at = (at + 1) & mask;
    return at;
}

// Doubles the tally's table (or makes its first one) so that it stays at
// most half full.
static void quality_tally_grow(PalColourTally &tally) {
    const size_t size = tally.key.empty() ? QUALITY_HASH_SIZE : 2 * tally.key.size();
    tally.key.assign(size, 0);
    tally.place.assign(size, 0);
    for (size_t i = 0; i < tally.colour.size(); i++) {
        const uint8_t *rgb = tally.colour[i].rgb;
        const uint32_t key = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
        const size_t at = quality_tally_find(tally, key);
        tally.key[at] = key + 1;
        tally.place[at] = static_cast<int32_t>(i);
    }
}

// ---------------------------------------------------------------------------
// Internal helpers: nearest entries
// ---------------------------------------------------------------------------

// Whether the colour is one of the palette's first length entries.
static bool quality_listed(const uint8_t (*palette)[3], int length, const uint8_t *rgb) {
    for (int j = 0; j < length; j++)
        if (std::memcmp(palette[j], rgb, 3) == 0) return true;
    return false;
}

// The chosen entries from first on settled again under the run's distance
// when it is not rgb: k-means rounds in which each histogram colour goes to
// its nearest entry under the distance and each entry to the rounded
// weighted mean of its colours (an entry that would meet another's colour,
// or that no colour chose, stays). Returns 1, or 0 when memory ran out.
static int quality_settle_by_distance(const PalEngine &engine, const PalColourCount *histogram,
                                      int32_t count, uint8_t (*palette)[3], int first, int length) {
    const PalDistance distance = engine.map.distance;
    if (distance == PalDistance::rgb || first >= length) return 1;
    const std::unique_ptr<PalNearest> nearest(new (std::nothrow) PalNearest);
    if (!nearest) return 0;
    for (int round = 0; round < QUALITY_SETTLE_ROUNDS; round++) {
        PalRgb8 colours[QUALITY_ENTRIES];
        for (int j = 0; j < length; j++)
            colours[j] = {palette[j][0], palette[j][1], palette[j][2]};
        if (!pal_nearest_init(nearest.get(), colours, length, {}, distance)) return 0;
        uint64_t sum[QUALITY_ENTRIES][3] = {}, weight[QUALITY_ENTRIES] = {};
        for (int32_t i = 0; i < count; i++) {
            const PalColourCount &c = histogram[i];
            const int e = pal_nearest_find(*nearest, {c.rgb[0], c.rgb[1], c.rgb[2]});
            for (int k = 0; k < 3; k++)
                sum[e][k] += uint64_t(c.rgb[k]) * c.count;
            weight[e] += c.count;
        }
        bool moved = false;
        for (int e = first; e < length; e++) {
            if (weight[e] == 0) continue;
            uint8_t mean[3];
            for (int k = 0; k < 3; k++)
                mean[k] = static_cast<uint8_t>((2 * sum[e][k] + weight[e]) / (2 * weight[e]));
            if (std::memcmp(mean, palette[e], 3) == 0 || quality_listed(palette, length, mean))
                continue;
            std::memcpy(palette[e], mean, 3);
            moved = true;
        }
        if (!moved) break;
    }
    return 1;
}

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

// The usable entries of a layout around pins: those it gave a colour.
static void quality_set_laid_out(PalEngine &engine) {
    PalQualityUsable &usable = engine.quality.usable;
    usable.length = 0;
    for (int j = 0; j < engine.merged.length && j < QUALITY_ENTRIES; j++) {
        if (!engine.pin_run.usable[j]) continue;
        std::memcpy(usable.colour[usable.length], engine.merged.colour[j], 3);
        usable.entry[usable.length++] = static_cast<int16_t>(j);
    }
}

// Squeeze's and Blend's palette from the histogram's colours (in the order
// of their first appearance), for the slots loaded.
static int quality_choose_from(PalEngine &engine, const PalColourCount *histogram, int32_t count) {
    uint8_t palette[QUALITY_ENTRIES][3];
    uint8_t fixed[QUALITY_ENTRIES][3];
    const int fixed_count = pal_keys_fixed_colours(engine, fixed);
    int length = 0;
    if (!pal_quantize(histogram, count, fixed, fixed_count, engine.target_length, palette,
                      &length) ||
        !quality_settle_by_distance(engine, histogram, count, palette, fixed_count, length))
        return 0;
    MergedPalette &merged = engine.merged;
    if (engine.pin_run.active) {
        pal_keys_place(engine, palette + fixed_count, length - fixed_count, nullptr);
        quality_set_laid_out(engine);
    } else {
        std::memcpy(merged.colour, palette, sizeof palette);
        merged.length = static_cast<int16_t>(length);
        quality_set_usable(engine, merged.colour, length, 0);
    }
    quality_set_remaps(engine);
    pal_mark_end(engine);
    return 1;
}

static int quality_choose(PalEngine &engine, QualityHistogram &quality_histogram,
                          const PalOperation &operation) {
    quality_build_histogram(engine, quality_histogram, operation);
    return quality_choose_from(engine, quality_histogram.colour, quality_histogram.length);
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
                      fixed + room, chosen, &length) ||
        !quality_settle_by_distance(engine, quality_histogram.colour, quality_histogram.length,
                                    chosen, fixed, length))
        return 0;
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
// Internal helpers: the dithered output
// ---------------------------------------------------------------------------

// What one output's error diffusion works with: the slot's colours, the
// finder of the usable entries, two lines of errors (a pixel of margin at
// either end) and the weights of one line. Owned by one call.
struct QualityDither {
    const uint8_t (*source)[3];      // the slot's palette, all 8 bits
    const PalQualityUsable *usable;  // the entries colours go to
    uint8_t plain[QUALITY_ENTRIES];  // per source index: its nearest usable entry
    bool exact[QUALITY_ENTRIES];     // per source index: its colour is a usable one
    int16_t pinned[QUALITY_ENTRIES]; // per source index: the entry its pixels keep, or -1
    const PalNearest *nearest;       // over the usable colours, in cells, shared by the outputs
    float level;                     // the share of the error a pixel takes at most
    float most;                      // a squared error beyond which it is damped
    int32_t width;
    std::unique_ptr<float[]> store; // the two lines of errors and the weights
    float *here, *below, *weight;
    float calm[QUALITY_MOST_CONTRAST + 1]; // per contrast: the share of the weight it leaves
};

static int quality_dither_init(QualityDither &dither, const PalEngine &engine, int index,
                               float level, int32_t width) {
    const PalQualityUsable &usable = engine.quality.usable;
    dither.source = engine.quality.source[index];
    dither.usable = &usable;
    dither.nearest = engine.quality.nearest.get();
    const float asked = std::min(level, 1.0f);
    dither.level = (1.0f - (1.0f - asked) * (1.0f - asked)) * QUALITY_DITHER_SHARE;
    dither.width = width;
    if (usable.length < 1 || !dither.nearest) return 0;
    // Each colour of the slot to its nearest usable entry by the rule of the
    // plain mapping, and the plain mapping's mean squared error.
    int16_t plain[QUALITY_ENTRIES];
    pal_nearest_entries(dither.source, QUALITY_ENTRIES, usable.colour, usable.length, plain);
    const int64_t *counts = engine.quality.counts[index];
    double error = 0.0, pixels = 0.0;
    for (int v = 0; v < QUALITY_ENTRIES; v++) {
        const uint8_t *rgb = dither.source[v];
        const int e = plain[v];
        dither.plain[v] = static_cast<uint8_t>(e);
        int32_t d = 0;
        for (int c = 0; c < 3; c++)
            d += (rgb[c] - usable.colour[e][c]) * (rgb[c] - usable.colour[e][c]);
        dither.pinned[v] = static_cast<int16_t>(pal_keys_pinned_entry(engine, index, v));
        dither.exact[v] = d == 0 || dither.pinned[v] >= 0; // a key's pixels spread nothing
        error += double(d) * double(counts[v]);
        pixels += double(counts[v]);
    }
    const float mean = pixels > 0 ? static_cast<float>(error / pixels) : 0.0f;
    dither.most = std::max(QUALITY_DITHER_MEAN_FACTOR * mean, QUALITY_DITHER_LEAST_MOST);
    for (int c = 0; c <= QUALITY_MOST_CONTRAST; c++)
        dither.calm[c] = 1.0f / (1.0f + float(c) / QUALITY_CONTRAST_SCALE);
    const size_t row = static_cast<size_t>(width + 2) * 3;
    dither.store.reset(new (std::nothrow) float[2 * row + static_cast<size_t>(width)]);
    if (!dither.store) return 0;
    std::fill_n(dither.store.get(), 2 * row + static_cast<size_t>(width), 0.0f);
    dither.here = dither.store.get();
    dither.below = dither.here + row;
    dither.weight = dither.below + row;
    return 1;
}

// How much of its error each pixel of a line takes: little where the plain
// mapping gives short runs of an entry that the lines above and below do not
// share (noise and edges, where error diffusion adds error and nothing else),
// nearly all of it in wide areas of one entry (where it shows the colour
// between entries). prev and next are the plain lines around, null at the
// image's ends.
static void quality_line_weights(QualityDither &dither, const uint8_t *prev, const uint8_t *line,
                                 const uint8_t *next) {
    const int32_t width = dither.width;
    for (int32_t a = 0; a < width;) {
        const uint8_t entry = line[a];
        int32_t b = a + 1;
        while (b < width && line[b] == entry)
            b++;
        int32_t shared = QUALITY_RUN_SHARE * (b - a);
        for (int32_t x = a; x < b; x++) {
            if (prev && prev[x] == entry) shared += QUALITY_NEIGHBOUR_SHARE;
            if (next && next[x] == entry) shared += QUALITY_NEIGHBOUR_SHARE;
        }
        const float weight = 1.0f - QUALITY_WEIGHT_KNEE / (QUALITY_WEIGHT_KNEE + float(shared));
        std::fill(dither.weight + a, dither.weight + b, weight);
        a = b;
    }
}

static int32_t quality_squares(const uint8_t *a, const uint8_t *b) {
    const int32_t dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

// The nearest 0..255 value, halves up.
// Less error where the image's own colours change fast around a pixel
// (noise, edges): the weights of the line divided by 1 + the sum of the
// component differences to the four neighbours over QUALITY_CONTRAST_SCALE.
static void quality_line_contrast(QualityDither &dither, const uint8_t *prev, const uint8_t *line,
                                  const uint8_t *next) {
    const int32_t width = dither.width;
    const uint8_t(*source)[3] = dither.source;
    const auto apart = [&](uint8_t a, uint8_t b) {
        int32_t d = 0;
        for (int c = 0; c < 3; c++)
            d += std::abs(int32_t(source[a][c]) - int32_t(source[b][c]));
        return d;
    };
    for (int32_t x = 0; x < width; x++) {
        const uint8_t v = line[x];
        int32_t contrast = 0;
        if (x > 0) contrast += apart(v, line[x - 1]);
        if (x + 1 < width) contrast += apart(v, line[x + 1]);
        if (prev) contrast += apart(v, prev[x]);
        if (next) contrast += apart(v, next[x]);
        dither.weight[x] *= dither.calm[contrast];
    }
}

static uint8_t quality_clamp(float value) {
    const float held = value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value;
    return static_cast<uint8_t>(held + 0.5f);
}

// Floyd-Steinberg on line y of palette indices, in place: the usable entry
// of each pixel (its place in usable, not yet the output index). Even lines
// go left to right, odd ones right to left. A pixel of a usable colour takes
// that entry, spreads nothing and drops the error that reached it; an error
// beyond the image's usual one is damped before it is taken and before it
// is spread, so that no lone pixel of a far colour stands out.
static void quality_dither_line(QualityDither &dither, uint8_t *line, int32_t y) {
    const int32_t width = dither.width;
    const int step = (y & 1) ? -1 : 1;
    float *here = dither.here, *below = dither.below;
    std::fill_n(below, static_cast<size_t>(width + 2) * 3, 0.0f);
    const uint8_t(*palette)[3] = dither.usable->colour;
    for (int32_t i = 0; i < width; i++) {
        const int32_t x = step > 0 ? i : width - 1 - i;
        const int32_t at = (x + 1) * 3;
        const uint8_t v = line[x];
        if (dither.exact[v]) {
            line[x] = dither.plain[v];
            continue;
        }
        const uint8_t *rgb = dither.source[v];
        const float share = dither.level * dither.weight[x];
        float spread[3], size = 0.0f;
        for (int c = 0; c < 3; c++) {
            spread[c] = share * here[at + c];
            size += spread[c] * spread[c];
        }
        const float keep = size > dither.most ? QUALITY_DAMP_TAKEN : 1.0f;
        uint8_t colour[3];
        for (int c = 0; c < 3; c++)
            colour[c] = quality_clamp(float(rgb[c]) + keep * spread[c]);
        // Most pixels of an image near its palette take too little error to
        // move: their plain entry, without a search.
        const bool moved = size >= QUALITY_LEAST_SPREAD &&
                           (colour[0] != rgb[0] || colour[1] != rgb[1] || colour[2] != rgb[2]);
        int e = dither.plain[v];
        if (moved) {
            // The finder answers for the colour's cell; the pixel's own plain
            // entry, when nearer the colour itself, is the better of the two.
            const int found =
                pal_nearest_find_cell(*dither.nearest, {colour[0], colour[1], colour[2]});
            const int32_t there = quality_squares(colour, palette[found]);
            const int32_t plain = quality_squares(colour, palette[e]);
            if (there < plain || (there == plain && found < e)) e = found;
        } else {
            std::memcpy(colour, rgb, 3);
        }
        line[x] = static_cast<uint8_t>(e);
        float error[3], error_size = 0.0f;
        for (int c = 0; c < 3; c++) {
            error[c] = float(colour[c]) - float(palette[e][c]);
            error_size += error[c] * error[c];
        }
        const float damp = error_size > dither.most ? QUALITY_DAMP_SPREAD : 1.0f;
        const int32_t ahead = at + 3 * step, behind = at - 3 * step;
        for (int c = 0; c < 3; c++) {
            const float part = damp * error[c] * QUALITY_FS_SIXTEENTH;
            here[ahead + c] += QUALITY_FS_RIGHT * part;
            below[behind + c] += QUALITY_FS_BELOW_BEHIND * part;
            below[at + c] += QUALITY_FS_BELOW * part;
            below[ahead + c] += QUALITY_FS_BELOW_AHEAD * part;
        }
    }
    std::swap(dither.here, dither.below);
}

// The output index of a pixel of source index v that the diffusion gave
// usable entry e: the pinned entry of a key's pixel, else e's.
static uint8_t quality_output_entry(const QualityDither &dither, const int16_t *entry, uint8_t v,
                                    uint8_t e) {
    return static_cast<uint8_t>(dither.pinned[v] >= 0 ? dither.pinned[v] : entry[e]);
}

// Ends a write that failed half-way and tells why: the temporary file goes.
static int quality_refuse(FmtFileWriter *writer, const char *path, const char *reason,
                          PalFailure *failure) {
    PalFailure ignored = {};
    if (!writer->error) writer->error = EINVAL;
    fmt_write_end(writer, &ignored);
    pal_fail(failure, PAL_FAILURE_REFUSED, path, reason);
    return 0;
}

static int quality_no_memory(const char *path, PalFailure *failure) {
    errno = ENOMEM;
    pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr);
    return 0;
}

// The slot's output as whole indices: the lines dithered as
// pal_quality_write_begin dithers them, into image (header, size, pixels).
static int quality_dither_whole(const PalEngine &engine, int index, const char *path, float level,
                                FmtPcxImage *image, PalFailure *failure) {
    const ImageSlot &slot = engine.images.slot[index];
    FmtPcxLines lines;
    const char *reason = nullptr;
    if (!fmt_pcx_lines_begin(slot.buffer.get(), static_cast<int32_t>(slot.size), &lines, &reason))
        return pal_fail(failure, PAL_FAILURE_REFUSED, path, reason), 0;
    const int32_t width = lines.width, height = lines.height;
    const size_t line_size = static_cast<size_t>(lines.line_bytes);
    const std::unique_ptr<QualityDither> dither(new (std::nothrow) QualityDither);
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[6 * line_size]);
    image->pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(int64_t(width) * height)]);
    if (!dither || !work || !image->pixels ||
        !quality_dither_init(*dither, engine, index, level, width))
        return quality_no_memory(path, failure);
    std::memcpy(image->header, slot.buffer.get(), FMT_PCX_HEADER_SIZE);
    image->width = width, image->height = height, image->line_bytes = width;
    uint8_t *line = work.get(), *ahead = line + line_size;
    uint8_t *plain_before = ahead + line_size, *plain = plain_before + line_size,
            *plain_ahead = plain + line_size, *before = plain_ahead + line_size;
    const auto map_plainly = [&](const uint8_t *from, uint8_t *to) {
        for (int32_t x = 0; x < width; x++)
            to[x] = dither->plain[from[x]];
    };
    if (!fmt_pcx_next_line(&lines, ahead, &reason))
        return pal_fail(failure, PAL_FAILURE_REFUSED, path, reason), 0;
    map_plainly(ahead, plain_ahead);
    const int16_t *entry = engine.quality.usable.entry;
    for (int32_t y = 0; y < height; y++) {
        std::swap(line, ahead);
        std::swap(plain_before, plain);
        std::swap(plain, plain_ahead);
        const bool last = y + 1 == height;
        if (!last) {
            if (!fmt_pcx_next_line(&lines, ahead, &reason))
                return pal_fail(failure, PAL_FAILURE_REFUSED, path, reason), 0;
            map_plainly(ahead, plain_ahead);
        }
        quality_line_weights(*dither, y > 0 ? plain_before : nullptr, plain,
                             last ? nullptr : plain_ahead);
        quality_line_contrast(*dither, y > 0 ? before : nullptr, line, last ? nullptr : ahead);
        std::memcpy(before, line, static_cast<size_t>(width));
        quality_dither_line(*dither, line, y);
        uint8_t *out = image->pixels.get() + int64_t(y) * width;
        for (int32_t x = 0; x < width; x++)
            out[x] = quality_output_entry(*dither, entry, before[x], line[x]);
    }
    return 1;
}

// An output in another format than PCX, whose encoders take the whole
// image: the lines dithered into one buffer of the image's indices, written
// by palette/rewrite.
static int quality_write_whole(const PalEngine &engine, int index, const char *path, float level,
                               PalFailure *failure) {
    FmtPcxImage image;
    return quality_dither_whole(engine, index, path, level, &image, failure) &&
           pal_write_pixels_to(engine, index, path, image, failure);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_quality_load_image_file(PalEngine &engine, int index, const char *path, PalFailure *failure,
                                int frame) {
    PalQualityState &quality = engine.quality;
    PalBuffer buffer;
    int32_t size = 0;
    FmtImageOrigin origin;
    FmtTruecolourImage direct;
    const FmtTruecolourPlan plan = pal_truecolour_plan(engine, &direct);
    if (!fmt_image_load_frame_file(path, frame, &buffer, &size, &origin, failure, &plan)) return 0;
    std::memcpy(quality.source[index], buffer.get() + size - FMT_PCX_PALETTE_SIZE,
                FMT_PCX_PALETTE_SIZE);
    pal_count_pixels(buffer.get(), size, quality.counts[index]);
    pal_take_image_of(engine, index, std::move(buffer), size, origin);
    engine.images.slot[index].direct = std::move(direct);
    return 1;
}

void pal_quality_merge_image(PalEngine &engine, int index, PalImageRead *image) {
    PalQualityState &quality = engine.quality;
    std::memcpy(quality.source[index], image->stored, FMT_PCX_PALETTE_SIZE);
    std::memcpy(quality.counts[index], image->histogram, sizeof quality.counts[index]);
    pal_merge_image(engine, index, image);
}

// The finder of the usable colours that the dithered outputs share: its
// cells are worked out once for the whole run, on whichever thread meets
// each first, with the same answer on every thread.
static int quality_set_finder(PalEngine &engine) {
    const PalQualityUsable &usable = engine.quality.usable;
    std::unique_ptr<PalNearest> &nearest = engine.quality.nearest;
    nearest.reset();
    if (usable.length < 1) return 1; // nothing to dither to; the writes refuse
    PalRgb8 colours[QUALITY_ENTRIES];
    for (int j = 0; j < usable.length; j++)
        colours[j] = {usable.colour[j][0], usable.colour[j][1], usable.colour[j][2]};
    const PalEntryMask none = {};
    nearest.reset(new (std::nothrow) PalNearest);
    if (nearest && pal_nearest_init(nearest.get(), colours, usable.length, none, PalDistance::rgb,
                                    PalNearestMode::cells))
        return 1;
    nearest.reset();
    return 0;
}

// Whether a slot holds a truecolour image's own pixels (kept by the load).
static bool quality_has_direct(const PalEngine &engine) {
    for (int s = 0; s < engine.images.count; s++)
        if (!engine.images.slot[s].direct.rgba.empty()) return true;
    return false;
}

// Adds count weighted pixels of one colour to the tally.
static void quality_tally_colour(PalColourTally &tally, const uint8_t *rgb, uint64_t pixels) {
    if (2 * (tally.colour.size() + 1) > tally.key.size()) quality_tally_grow(tally);
    const uint32_t key = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    const size_t at = quality_tally_find(tally, key);
    if (tally.key[at] == 0) {
        tally.colour.push_back({.rgb = {rgb[0], rgb[1], rgb[2]}, .count = 0});
        tally.key[at] = key + 1;
        tally.place[at] = static_cast<int32_t>(tally.colour.size() - 1);
    }
    PalColourCount &entry = tally.colour[static_cast<size_t>(tally.place[at])];
    entry.count = quality_add(entry.count, pixels);
}

// Squeeze's and Blend's histogram when truecolour images keep their pixels:
// each slot in order, an indexed one by its palette's colours, a truecolour
// one by every opaque pixel's own colour (its transparent pixels by the
// transparent entry's colour), all at the run's depth, weighted as
// quality_build_histogram weights them.
static void quality_build_tally(const PalEngine &engine, const PalOperation &operation,
                                PalColourTally &tally) {
    const PalQualityState &quality = engine.quality;
    const PalTruecolourLoad &load = engine.truecolour;
    const int cut = load.alpha_cut_set ? load.alpha_cut : FMT_ALPHA_CUT_DEFAULT;
    for (int s = 0; s < engine.images.count; s++) {
        const bool favoured = operation.kind == PalOperationKind::Blend && s == 0;
        const uint64_t weight = favoured ? PAL_FIRST_IMAGE_WEIGHT : PAL_LATER_IMAGE_WEIGHT;
        const ImageSlot &slot = engine.images.slot[s];
        const std::vector<uint8_t> &rgba = slot.direct.rgba;
        uint8_t rgb[3];
        if (rgba.empty()) {
            for (int v = 0; v < QUALITY_ENTRIES; v++) {
                quality_at_depth(engine, quality.source[s][v], rgb);
                if (quality.counts[s][v] > 0)
                    quality_tally_colour(tally, rgb,
                                         static_cast<uint64_t>(quality.counts[s][v]) * weight);
            }
            continue;
        }
        const int t = slot.origin.transparent;
        bool clear_first = t >= 0 && t < QUALITY_ENTRIES && quality.counts[s][t] > 0;
        for (size_t i = 0; i < rgba.size(); i += FMT_RGBA_SIZE) {
            if (rgba[i + 3] < cut) {
                if (!clear_first) continue;
                quality_at_depth(engine, quality.source[s][t], rgb);
                quality_tally_colour(tally, rgb,
                                     static_cast<uint64_t>(quality.counts[s][t]) * weight);
                clear_first = false;
                continue;
            }
            quality_at_depth(engine, &rgba[i], rgb);
            quality_tally_colour(tally, rgb, weight);
        }
    }
}

// The weighted squared error of the histogram's colours at their nearest
// entries of palette; -1 when the palette cannot be chosen.
static double quality_tally_error(const PalEngine &engine, const PalColourTally &tally,
                                  const PalColourCount *from, int32_t count) {
    uint8_t palette[QUALITY_ENTRIES][3];
    uint8_t fixed[QUALITY_ENTRIES][3];
    const int fixed_count = pal_keys_fixed_colours(engine, fixed);
    int length = 0;
    if (!pal_quantize(from, count, fixed, fixed_count, engine.target_length, palette, &length) ||
        length < 1)
        return -1.0;
    double error = 0.0;
    for (const PalColourCount &c : tally.colour) {
        int best = INT32_MAX;
        for (int j = 0; j < length; j++) {
            const int dr = c.rgb[0] - palette[j][0], dg = c.rgb[1] - palette[j][1],
                      db = c.rgb[2] - palette[j][2];
            best = std::min(best, dr * dr + dg * dg + db * db);
        }
        error += double(best) * c.count;
    }
    return error;
}

// quality_choose from every truecolour pixel's own colour, or from the
// images' 256-colour forms when that palette shows every pixel's own colour
// with less error (at large lengths the reduction's colours can be the
// better start).
static int quality_choose_direct(PalEngine &engine, QualityHistogram &reduced,
                                 const PalOperation &operation) {
    PalColourTally tally;
    try {
        quality_build_tally(engine, operation, tally);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    const int32_t count = static_cast<int32_t>(tally.colour.size());
    quality_build_histogram(engine, reduced, operation);
    const double full = quality_tally_error(engine, tally, tally.colour.data(), count);
    const double fewer = quality_tally_error(engine, tally, reduced.colour, reduced.length);
    if (full < 0.0 || fewer < 0.0) return 0;
    if (fewer < full) return quality_choose_from(engine, reduced.colour, reduced.length);
    return quality_choose_from(engine, tally.colour.data(), count);
}

static int quality_fit_operation(PalEngine &engine, QualityHistogram &histogram,
                                 const PalOperation &operation) {
    switch (operation.kind) {
        case PalOperationKind::Squeeze:
        case PalOperationKind::Blend:
            if (quality_has_direct(engine))
                return quality_choose_direct(engine, histogram, operation);
            return quality_choose(engine, histogram, operation);
        case PalOperationKind::Force:
            quality_force(engine);
            return 1;
        case PalOperationKind::Augment:
            return quality_augment(engine, histogram, operation);
    }
    return 0;
}

int pal_quality_fit(PalEngine &engine, const PalOperation &operation) {
    // NOTE: about 340 kB, too much for a thread's stack.
    const std::unique_ptr<QualityHistogram> histogram(new (std::nothrow) QualityHistogram);
    if (!histogram) return 0;
    return quality_fit_operation(engine, *histogram, operation) && quality_set_finder(engine);
}

int pal_tally_add(PalColourTally &tally, const uint8_t *palette, const int64_t counts[256],
                  uint64_t weight) {
    try {
        for (int v = 0; v < QUALITY_ENTRIES; v++) {
            if (counts[v] <= 0) continue;
            if (2 * (tally.colour.size() + 1) > tally.key.size()) quality_tally_grow(tally);
            const uint8_t *rgb = palette + 3 * v;
            const uint32_t key = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            const size_t at = quality_tally_find(tally, key);
            if (tally.key[at] == 0) {
                PalColourCount entry = {.rgb = {rgb[0], rgb[1], rgb[2]}, .count = 0};
                tally.colour.push_back(entry);
                tally.key[at] = key + 1;
                tally.place[at] = static_cast<int32_t>(tally.colour.size() - 1);
            }
            PalColourCount &entry = tally.colour[static_cast<size_t>(tally.place[at])];
            entry.count = quality_add(entry.count, static_cast<uint64_t>(counts[v]) * weight);
        }
    } catch (const std::bad_alloc &) {
        tally.key.clear(); // rebuilt from the colours at the next add
        tally.place.clear();
        return 0;
    }
    return 1;
}

int pal_quality_tally_add(const PalEngine &engine, PalColourTally &tally, const uint8_t *palette,
                          const int64_t counts[256], uint64_t weight) {
    uint8_t at_depth[FMT_PCX_PALETTE_SIZE];
    for (int v = 0; v < QUALITY_ENTRIES; v++)
        quality_at_depth(engine, palette + 3 * v, at_depth + 3 * v);
    return pal_tally_add(tally, at_depth, counts, weight);
}

int pal_quality_fit_tally(PalEngine &engine, const PalColourTally &tally) {
    return quality_choose_from(engine, tally.colour.data(),
                               static_cast<int32_t>(tally.colour.size())) &&
           quality_set_finder(engine);
}

void pal_quality_place_image(PalEngine &engine, int index, PalImageRead *image) {
    ImageSlot &slot = engine.images.slot[index];
    PalQualityState &quality = engine.quality;
    slot.buffer = std::move(image->buffer);
    slot.size = image->size;
    slot.digest = image->digest;
    slot.origin = image->origin;
    slot.palette = slot.buffer ? slot.buffer.get() + slot.size - FMT_PCX_PALETTE_SIZE : nullptr;
    std::memcpy(quality.source[index], image->stored, FMT_PCX_PALETTE_SIZE);
    std::memcpy(quality.counts[index], image->histogram, sizeof quality.counts[index]);
    const PalQualityUsable &usable = quality.usable;
    int16_t nearest[QUALITY_ENTRIES];
    pal_nearest_entries(quality.source[index], QUALITY_ENTRIES, usable.colour, usable.length,
                        nearest);
    for (int v = 0; v < QUALITY_ENTRIES; v++)
        slot.remap[v] = usable.length > 0 ? usable.entry[nearest[v]] : 0;
}

int pal_quality_write_dithered(const PalEngine &engine, int index, const char *path, float level,
                               PalFailure *failure) {
    if (pal_output_kind(engine, index) != FmtImageKind::pcx)
        return quality_write_whole(engine, index, path, level, failure);
    FmtFileWriter writer;
    return pal_quality_write_begin(engine, index, path, level, &writer, failure) &&
           fmt_write_end(&writer, failure);
}

int pal_quality_dither_image(const PalEngine &engine, int index, const char *name, float level,
                             FmtIndexedImage *out, PalFailure *failure) {
    FmtPcxImage image;
    if (!quality_dither_whole(engine, index, name, level, &image, failure)) return 0;
    // The input's transparency, where the run kept it as a key entry.
    const int transparent =
        pal_keys_pinned_entry(engine, index, engine.images.slot[index].origin.transparent);
    if (pal_output_indexed(engine, image.pixels.get(), image.width, image.height, transparent, out))
        return 1;
    return quality_no_memory(name, failure);
}

int pal_quality_write_begin(const PalEngine &engine, int index, const char *path, float level,
                            FmtFileWriter *writer, PalFailure *failure) {
    const ImageSlot &slot = engine.images.slot[index];
    const uint8_t *bytes = slot.buffer.get();
    FmtPcxLines lines;
    const char *reason = nullptr;
    if (!fmt_pcx_lines_begin(bytes, static_cast<int32_t>(slot.size), &lines, &reason)) {
        pal_fail(failure, PAL_FAILURE_REFUSED, path, reason);
        return 0;
    }
    const int32_t length = lines.line_bytes, width = lines.width, height = lines.height;
    const int32_t band =
        static_cast<int32_t>(std::clamp<int64_t>(QUALITY_BAND_PIXELS / length, 1, height));
    const std::unique_ptr<QualityDither> dither(new (std::nothrow) QualityDither);
    // Three lines as read (the one before, this one, the next), three as
    // mapped plainly, and one band's codes.
    const size_t line_size = static_cast<size_t>(length);
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[6 * line_size]);
    std::unique_ptr<uint8_t[]> codes(new (std::nothrow) uint8_t[2 * line_size * band]);
    if (!dither || !work || !codes || !quality_dither_init(*dither, engine, index, level, width))
        return quality_no_memory(path, failure);
    uint8_t *line = work.get(), *ahead = line + line_size;
    uint8_t *plain_before = ahead + line_size, *plain = plain_before + line_size,
            *plain_ahead = plain + line_size, *before = plain_ahead + line_size;
    const auto map_plainly = [&](const uint8_t *from, uint8_t *to) {
        for (int32_t x = 0; x < width; x++)
            to[x] = dither->plain[from[x]];
    };
    if (!fmt_write_begin(path, writer, failure)) return 0;
    if (!fmt_pcx_next_line(&lines, ahead, &reason))
        return quality_refuse(writer, path, reason, failure);
    map_plainly(ahead, plain_ahead);
    int ok = fmt_write_piece(writer, bytes, FMT_PCX_HEADER_SIZE);
    const int16_t *entry = engine.quality.usable.entry;
    for (int32_t y = 0; ok && y < height;) {
        int64_t count = 0;
        for (int32_t k = 0; k < band && y < height; k++, y++) {
            std::swap(line, ahead);
            std::swap(plain_before, plain);
            std::swap(plain, plain_ahead);
            const bool last = y + 1 == height;
            if (!last) {
                if (!fmt_pcx_next_line(&lines, ahead, &reason))
                    return quality_refuse(writer, path, reason, failure);
                map_plainly(ahead, plain_ahead);
            }
            quality_line_weights(*dither, y > 0 ? plain_before : nullptr, plain,
                                 last ? nullptr : plain_ahead);
            quality_line_contrast(*dither, y > 0 ? before : nullptr, line, last ? nullptr : ahead);
            std::memcpy(before, line, static_cast<size_t>(width));
            quality_dither_line(*dither, line, y);
            for (int32_t x = 0; x < width; x++)
                line[x] = quality_output_entry(*dither, entry, before[x], line[x]);
            std::memset(line + width, 0, static_cast<size_t>(length - width));
            count += fmt_pcx_encode_line(line, length, codes.get() + count);
        }
        ok = fmt_write_piece(writer, codes.get(), count);
    }
    const uint8_t marker = FMT_PCX_PALETTE_MARKER;
    ok = ok && fmt_write_piece(writer, &marker, 1);
    ok = ok && fmt_write_piece(writer, engine.merged.colour[0], FMT_PCX_PALETTE_SIZE);
    if (!ok) return fmt_write_end(writer, failure);
    fmt_write_flush(writer);
    return 1;
}

int pal_quality_count_dithered(const PalEngine &engine, int index, const char *path, float level,
                               uint64_t *usage, PalFailure *failure) {
    FmtPcxImage image;
    if (!quality_dither_whole(engine, index, path, level, &image, failure)) return 0;
    pal_count_usage(image.pixels.get(), static_cast<size_t>(int64_t(image.width) * image.height),
                    usage);
    return 1;
}

int pal_quality_refresh_usable(PalEngine &engine) {
    PalQualityUsable &usable = engine.quality.usable;
    for (int j = 0; j < usable.length; j++)
        std::memcpy(usable.colour[j], engine.merged.colour[usable.entry[j]], 3);
    return quality_set_finder(engine);
}
