// Best-quality palettes through libimagequant.
#include "palette/quantize.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <libimagequant.h>
#include <omp.h>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int PAL_LIQ_SPEED = 1; // the slowest and most thorough search
constexpr int PAL_LIQ_QUALITY_MIN = 0;
constexpr int PAL_LIQ_QUALITY_MAX = 100; // aim for no error: never stop short of the length
constexpr int PAL_LIQ_POSTERIZATION = 0; // keep all 8 bits of every component
constexpr int PAL_LIQ_MIN_COLOURS = 2;   // liq_set_max_colors takes 2 to 256
constexpr uint8_t PAL_OPAQUE = 255;
// NOTE: libimagequant measures colours raised to the power 0.5499 / gamma;
// this gamma makes the power 1, so its error is the squared distance of the
// stored 0-255 values, the measure of the nearest-colour rule.
constexpr double PAL_LIQ_GAMMA = 0.5499;
// The palette is chosen twice, on the stored values and with libimagequant's
// usual gamma of sRGB; k-means finishes both and the one of lower error is
// kept (the two end in different local minima, and neither wins on all
// images), then swaps of entries take it out of its local minimum.
constexpr double PAL_LIQ_GAMMAS[] = {PAL_LIQ_GAMMA, 0.45455};
// NOTE: libimagequant caps one colour's weight (count / 128) at a tenth of
// the square of the number of colours added; heavier counts are scaled down
// to fit under the cap, keeping their proportions.
constexpr double PAL_LIQ_WEIGHT_LIMIT = 128.0 * 0.1 * 0.99;
constexpr int PAL_POLISH_ROUNDS = 48; // k-means rounds on the 8-bit values, at most
constexpr int PAL_SWAPS = 32;         // swaps out of local minima, at most
constexpr int64_t PAL_FAR = INT64_MAX;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// A palette ordered by red for the nearest-entry search.
struct PalSearch {
    uint8_t colour[PAL_QUANTIZE_MAX_COLOURS][3]; // by red, then by index
    int16_t index[PAL_QUANTIZE_MAX_COLOURS];     // each one's index in the palette
    int length;
};

// A distinct colour to place, with its summed weight.
struct PalWeighted {
    uint32_t key;   // red << 16 | green << 8 | blue
    int32_t order;  // first position in the histogram
    uint64_t count; // summed counts
};

// The colours to place and where each stands in the palette being built.
struct PalWork {
    PalWeighted *colour;
    int32_t count;
    int16_t *nearest; // per colour: its palette entry
    int64_t *error;   // per colour: weight times squared distance to it
};

struct PalLiqFree {
    void operator()(liq_attr *attr) const { liq_attr_destroy(attr); }
    void operator()(liq_histogram *histogram) const { liq_histogram_destroy(histogram); }
    void operator()(liq_result *result) const { liq_result_destroy(result); }
    void operator()(liq_image *image) const { liq_image_destroy(image); }
};
template <typename T> using PalLiq = std::unique_ptr<T, PalLiqFree>;

// ---------------------------------------------------------------------------
// Internal helpers: colours
// ---------------------------------------------------------------------------

static uint32_t pal_key(const uint8_t *rgb) {
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

static void pal_unkey(uint32_t key, uint8_t *rgb) {
    rgb[0] = static_cast<uint8_t>(key >> 16);
    rgb[1] = static_cast<uint8_t>(key >> 8);
    rgb[2] = static_cast<uint8_t>(key);
}

static int32_t pal_distance(const uint8_t *a, const uint8_t *b) {
    const int32_t dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

// The distinct colours of the list, in their order. Returns how many.
static int pal_unique(const uint8_t (*colours)[3], int count, uint8_t (*unique)[3]) {
    int unique_count = 0;
    for (int j = 0; j < count; j++) {
        int seen = 0;
        for (int k = 0; k < unique_count && !seen; k++)
            seen = std::memcmp(unique[k], colours[j], 3) == 0;
        if (!seen) std::memcpy(unique[unique_count++], colours[j], 3);
    }
    return unique_count;
}

// The palette's entries ordered by red, for pal_search.
static void pal_search_init(PalSearch *search, const uint8_t (*palette)[3], int length) {
    search->length = length;
    for (int j = 0; j < length; j++) {
        int k = j;
        for (; k > 0 && search->colour[k - 1][0] > palette[j][0]; k--) {
            std::memcpy(search->colour[k], search->colour[k - 1], 3);
            search->index[k] = search->index[k - 1];
        }
        std::memcpy(search->colour[k], palette[j], 3);
        search->index[k] = static_cast<int16_t>(j);
    }
}

// The entry nearest to rgb (least distance, ties to the lowest index), found
// outward from rgb's red through the entries ordered by red, each way only
// while the red difference alone is no further than the best. With second,
// also the distance of the next nearest entry (INT32_MAX when there is none).
static int pal_search(const PalSearch &search, const uint8_t *rgb, int32_t *distance,
                      int32_t *second = nullptr) {
    int hi = 0;
    for (int step = PAL_QUANTIZE_MAX_COLOURS; step > 0; step >>= 1)
        if (hi + step <= search.length && search.colour[hi + step - 1][0] < rgb[0]) hi += step;
    int lo = hi - 1, best = 0;
    int32_t best_distance = INT32_MAX, second_distance = INT32_MAX;
    const auto consider = [&](int k) {
        const int32_t d = pal_distance(rgb, search.colour[k]);
        if (d < best_distance || (d == best_distance && search.index[k] < best)) {
            second_distance = best_distance;
            best_distance = d, best = search.index[k];
        } else if (d < second_distance) {
            second_distance = d;
        }
    };
    const auto far = [&](int32_t dr) {
        return dr * dr > (second ? second_distance : best_distance);
    };
    while (lo >= 0 || hi < search.length) {
        if (hi < search.length) {
            if (far(search.colour[hi][0] - rgb[0]))
                hi = search.length;
            else
                consider(hi++);
        }
        if (lo >= 0) {
            if (far(rgb[0] - search.colour[lo][0]))
                lo = -1;
            else
                consider(lo--);
        }
    }
    *distance = search.length > 0 ? best_distance : 0;
    if (second) *second = second_distance;
    return best;
}

// The distinct colours of non-zero count that equal no fixed colour, with
// their counts summed, in the order of first appearance. Returns how many
// went to out, which has room for count entries.
static int32_t pal_new_colours(const PalColourCount *histogram, int32_t count,
                               const uint8_t (*fixed)[3], int fixed_count, PalWeighted *out) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
        if (histogram[i].count == 0) continue;
        out[n++] = {pal_key(histogram[i].rgb), i, histogram[i].count};
    }
    std::sort(out, out + n, [](const PalWeighted &a, const PalWeighted &b) {
        return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
    uint32_t fixed_keys[PAL_QUANTIZE_MAX_COLOURS];
    for (int j = 0; j < fixed_count; j++)
        fixed_keys[j] = pal_key(fixed[j]);
    std::sort(fixed_keys, fixed_keys + fixed_count);
    int32_t kept = 0;
    for (int32_t i = 0; i < n; i++) {
        if (kept > 0 && out[kept - 1].key == out[i].key) {
            out[kept - 1].count += out[i].count;
            continue;
        }
        if (std::binary_search(fixed_keys, fixed_keys + fixed_count, out[i].key)) continue;
        out[kept++] = out[i];
    }
    std::sort(out, out + kept,
              [](const PalWeighted &a, const PalWeighted &b) { return a.order < b.order; });
    return kept;
}

// ---------------------------------------------------------------------------
// Internal helpers: libimagequant
// ---------------------------------------------------------------------------

// The settings of every call: the most thorough search, no error allowed,
// all 8 bits. NOTE: libimagequant runs its loops on OpenMP threads, which on
// a histogram of at most 10240 colours cost more than they save (on a busy
// machine several times more); they are kept to the calling thread.
static PalLiq<liq_attr> pal_liq_attr(int max_colours) {
    omp_set_num_threads(1);
    PalLiq<liq_attr> attr(liq_attr_create());
    if (!attr) return attr;
    if (liq_set_speed(attr.get(), PAL_LIQ_SPEED) != LIQ_OK ||
        liq_set_quality(attr.get(), PAL_LIQ_QUALITY_MIN, PAL_LIQ_QUALITY_MAX) != LIQ_OK ||
        liq_set_min_posterization(attr.get(), PAL_LIQ_POSTERIZATION) != LIQ_OK ||
        liq_set_max_colors(attr.get(), max_colours) != LIQ_OK)
        attr.reset();
    return attr;
}

static liq_color pal_liq_colour(const uint8_t *rgb) {
    return liq_color{rgb[0], rgb[1], rgb[2], PAL_OPAQUE};
}

// The histogram as libimagequant takes it, counts scaled under its cap.
static int pal_liq_add_colours(liq_histogram *histogram, const liq_attr *attr, const PalWork &work,
                               double gamma) {
    std::unique_ptr<liq_histogram_entry[]> entries(new (std::nothrow)
                                                       liq_histogram_entry[work.count]);
    if (!entries) return 0;
    uint64_t heaviest = 0;
    for (int32_t i = 0; i < work.count; i++)
        heaviest = std::max(heaviest, work.colour[i].count);
    const double limit = PAL_LIQ_WEIGHT_LIMIT * double(work.count) * double(work.count);
    const double scale = double(heaviest) > limit ? limit / double(heaviest) : 1.0;
    for (int32_t i = 0; i < work.count; i++) {
        uint8_t rgb[3];
        pal_unkey(work.colour[i].key, rgb);
        const double weight = double(work.colour[i].count) * scale;
        entries[i].color = pal_liq_colour(rgb);
        entries[i].count = weight < 1.0 ? 1u : static_cast<unsigned>(std::min(weight, 4.0e9));
    }
    return liq_histogram_add_colors(histogram, attr, entries.get(), work.count, gamma) == LIQ_OK;
}

// libimagequant's choice of up to room colours around the fixed ones, put
// behind them from entry fixed_count on. Returns the number put there, or -1.
static int pal_liq_choose(const PalWork &work, uint8_t (*palette)[3], int fixed_count, int room,
                          double gamma) {
    uint8_t unique[PAL_QUANTIZE_MAX_COLOURS][3];
    const int unique_count = pal_unique(palette, fixed_count, unique);
    const int total = unique_count + room;
    if (total < PAL_LIQ_MIN_COLOURS) return 0;
    PalLiq<liq_attr> attr = pal_liq_attr(total);
    if (!attr) return -1;
    PalLiq<liq_histogram> histogram(liq_histogram_create(attr.get()));
    if (!histogram || !pal_liq_add_colours(histogram.get(), attr.get(), work, gamma)) return -1;
    for (int k = 0; k < unique_count; k++) {
        if (liq_histogram_add_fixed_color(histogram.get(), pal_liq_colour(unique[k]), gamma) !=
            LIQ_OK)
            return -1;
    }
    liq_result *raw = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK) return -1;
    PalLiq<liq_result> result(raw);
    const liq_palette *chosen = liq_get_palette(result.get());
    if (!chosen) return -1;
    // The fixed colours come back among the chosen ones; each is taken out once.
    bool taken[PAL_QUANTIZE_MAX_COLOURS] = {};
    for (int k = 0; k < unique_count; k++) {
        for (unsigned e = 0; e < chosen->count; e++) {
            const liq_color &c = chosen->entries[e];
            if (taken[e] || c.r != unique[k][0] || c.g != unique[k][1] || c.b != unique[k][2])
                continue;
            taken[e] = true;
            break;
        }
    }
    int put = 0;
    for (unsigned e = 0; e < chosen->count && put < room; e++) {
        if (taken[e]) continue;
        const liq_color &c = chosen->entries[e];
        uint8_t *to = palette[fixed_count + put++];
        to[0] = c.r, to[1] = c.g, to[2] = c.b;
    }
    return put;
}

// A result whose palette is the distinct colours of palette, all fixed, for
// remapping images to it. Null when memory ran out or libimagequant failed.
static PalLiq<liq_result> pal_liq_fixed_result(const uint8_t (*palette)[3], int length) {
    PalLiq<liq_result> none;
    uint8_t unique[PAL_QUANTIZE_MAX_COLOURS][3];
    const int unique_count = pal_unique(palette, length, unique);
    PalLiq<liq_attr> attr = pal_liq_attr(std::max(unique_count, PAL_LIQ_MIN_COLOURS));
    if (!attr) return none;
    PalLiq<liq_histogram> histogram(liq_histogram_create(attr.get()));
    if (!histogram) return none;
    // The histogram needs a colour; one equal to a fixed colour adds nothing.
    const liq_histogram_entry one = {pal_liq_colour(unique[0]), 1};
    if (liq_histogram_add_colors(histogram.get(), attr.get(), &one, 1, PAL_LIQ_GAMMA) != LIQ_OK)
        return none;
    for (int k = 0; k < unique_count; k++) {
        if (liq_histogram_add_fixed_color(histogram.get(), pal_liq_colour(unique[k]),
                                          PAL_LIQ_GAMMA) != LIQ_OK)
            return none;
    }
    liq_result *raw = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK) return none;
    return PalLiq<liq_result>(raw);
}

// ---------------------------------------------------------------------------
// Internal helpers: k-means on the 8-bit values
// ---------------------------------------------------------------------------

// Every colour's nearest entry and weighted error.
static void pal_assign(const PalWork &work, const uint8_t (*palette)[3], int length) {
    PalSearch search;
    pal_search_init(&search, palette, length);
    for (int32_t i = 0; i < work.count; i++) {
        uint8_t rgb[3];
        pal_unkey(work.colour[i].key, rgb);
        int32_t d = 0;
        work.nearest[i] = static_cast<int16_t>(pal_search(search, rgb, &d));
        work.error[i] = int64_t(d) * int64_t(work.colour[i].count);
    }
}

// The weighted sum of squared distances from every colour to its nearest entry.
static int64_t pal_total_error(const PalWork &work, const uint8_t (*palette)[3], int length) {
    pal_assign(work, palette, length);
    int64_t total = 0;
    for (int32_t i = 0; i < work.count; i++)
        total += work.error[i];
    return total;
}

// Puts the colour of greatest error into entry e and lowers the errors it
// takes over. The errors must be those against the entries before it.
static void pal_seed(const PalWork &work, uint8_t (*palette)[3], int e) {
    int32_t worst = 0;
    for (int32_t i = 1; i < work.count; i++)
        if (work.error[i] > work.error[worst]) worst = i;
    pal_unkey(work.colour[worst].key, palette[e]);
    for (int32_t i = 0; i < work.count; i++) {
        uint8_t rgb[3];
        pal_unkey(work.colour[i].key, rgb);
        const int64_t error =
            int64_t(pal_distance(rgb, palette[e])) * int64_t(work.colour[i].count);
        if (error < work.error[i]) work.error[i] = error, work.nearest[i] = static_cast<int16_t>(e);
    }
}

// Moves every entry from first on to the rounded weighted mean of the colours
// nearest to it. Entries left with no colour, or equal to an earlier entry,
// are marked in empty. Returns 1 when an entry changed.
static int pal_move_entries(const PalWork &work, uint8_t (*palette)[3], int first, int length,
                            bool *empty) {
    uint64_t sum[PAL_QUANTIZE_MAX_COLOURS][3] = {};
    uint64_t weight[PAL_QUANTIZE_MAX_COLOURS] = {};
    for (int32_t i = 0; i < work.count; i++) {
        const int e = work.nearest[i];
        const uint32_t key = work.colour[i].key;
        const uint64_t w = work.colour[i].count;
        sum[e][0] += (key >> 16 & 0xFF) * w, sum[e][1] += (key >> 8 & 0xFF) * w;
        sum[e][2] += (key & 0xFF) * w, weight[e] += w;
    }
    int changed = 0;
    for (int e = first; e < length; e++) {
        empty[e] = weight[e] == 0;
        if (empty[e]) continue;
        for (int c = 0; c < 3; c++) {
            const uint8_t mean =
                static_cast<uint8_t>((2 * sum[e][c] + weight[e]) / (2 * weight[e]));
            changed |= mean != palette[e][c];
            palette[e][c] = mean;
        }
        for (int k = 0; k < e && !empty[e]; k++)
            empty[e] = !(k >= first && empty[k]) && std::memcmp(palette[k], palette[e], 3) == 0;
    }
    return changed;
}

// Refills the marked entries with the colours of greatest error. Returns 1
// when there was one.
static int pal_refill(const PalWork &work, uint8_t (*palette)[3], int first, int length,
                      bool *empty) {
    int any = 0;
    for (int e = first; e < length; e++)
        any |= empty[e];
    if (!any) return 0;
    // Errors against the entries that stay, then the refills one by one.
    uint8_t kept[PAL_QUANTIZE_MAX_COLOURS][3];
    int16_t index[PAL_QUANTIZE_MAX_COLOURS];
    int kept_count = 0;
    for (int e = 0; e < length; e++) {
        if (e >= first && empty[e]) continue;
        std::memcpy(kept[kept_count], palette[e], 3);
        index[kept_count++] = static_cast<int16_t>(e);
    }
    pal_assign(work, kept, kept_count);
    for (int32_t i = 0; i < work.count; i++) {
        work.nearest[i] = kept_count > 0 ? index[work.nearest[i]] : 0;
        if (kept_count == 0) work.error[i] = PAL_FAR; // the first refill takes them all
    }
    for (int e = first; e < length; e++) {
        if (empty[e]) pal_seed(work, palette, e), empty[e] = false;
    }
    return 1;
}

// k-means rounds on the entries from first on until nothing moves.
static void pal_settle(const PalWork &work, uint8_t (*palette)[3], int first, int length) {
    bool empty[PAL_QUANTIZE_MAX_COLOURS] = {};
    for (int round = 0; round < PAL_POLISH_ROUNDS; round++) {
        pal_assign(work, palette, length);
        const int moved = pal_move_entries(work, palette, first, length, empty);
        const int refilled = pal_refill(work, palette, first, length, empty);
        if (!moved && !refilled) break;
    }
}

// Leaves local minima of k-means: the entry from first on whose colours lose
// least by going to their next nearest entry makes way for the colour of
// greatest error, when that lowers the total error; k-means settles again.
static void pal_swap_entries(const PalWork &work, uint8_t (*palette)[3], int first, int length) {
    if (first >= length || length < 2) return;
    for (int swap = 0; swap < PAL_SWAPS; swap++) {
        PalSearch search;
        pal_search_init(&search, palette, length);
        int64_t loss[PAL_QUANTIZE_MAX_COLOURS] = {}, total = 0;
        int32_t worst = 0;
        for (int32_t i = 0; i < work.count; i++) {
            uint8_t rgb[3];
            pal_unkey(work.colour[i].key, rgb);
            int32_t d = 0, next = 0;
            const int e = pal_search(search, rgb, &d, &next);
            const int64_t w = int64_t(work.colour[i].count);
            loss[e] += (int64_t(next) - d) * w;
            total += d * w;
            work.error[i] = d * w;
            if (work.error[i] > work.error[worst]) worst = i;
        }
        if (work.error[worst] == 0) return;
        int out = first;
        for (int e = first + 1; e < length; e++)
            if (loss[e] < loss[out]) out = e;
        uint8_t trial[PAL_QUANTIZE_MAX_COLOURS][3];
        std::memcpy(trial, palette, static_cast<size_t>(length) * 3);
        pal_unkey(work.colour[worst].key, trial[out]);
        if (pal_total_error(work, trial, length) >= total) return;
        std::memcpy(palette, trial, static_cast<size_t>(length) * 3);
        pal_settle(work, palette, first, length);
    }
}

// Finishes the entries from first on: fills those not chosen yet (from
// chosen on) and lets k-means settle. The fixed entries before first stay as
// they are. Returns the total error.
static int64_t pal_polish(const PalWork &work, uint8_t (*palette)[3], int first, int chosen,
                          int length) {
    bool empty[PAL_QUANTIZE_MAX_COLOURS] = {};
    for (int e = chosen; e < length; e++)
        empty[e] = true;
    for (int e = first; e < chosen; e++)
        for (int k = 0; k < e && !empty[e]; k++)
            empty[e] = std::memcmp(palette[k], palette[e], 3) == 0;
    pal_refill(work, palette, first, length, empty);
    pal_settle(work, palette, first, length);
    return pal_total_error(work, palette, length);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_quantize(const PalColourCount *histogram, int32_t count, const uint8_t (*fixed)[3],
                 int fixed_count, int wanted, uint8_t (*palette)[3], int *length) {
    if (fixed_count < 0 || fixed_count > PAL_QUANTIZE_MAX_COLOURS || count < 0) return 0;
    if (fixed_count > 0) std::memmove(palette, fixed, static_cast<size_t>(fixed_count) * 3);
    const int room = std::max(0, std::min(wanted, PAL_QUANTIZE_MAX_COLOURS) - fixed_count);
    std::unique_ptr<PalWeighted[]> colours(new (std::nothrow) PalWeighted[std::max(count, 1)]);
    if (!colours) return 0;
    const int32_t n = pal_new_colours(histogram, count, palette, fixed_count, colours.get());
    if (n <= room) {
        for (int32_t i = 0; i < n; i++)
            pal_unkey(colours[i].key, palette[fixed_count + i]);
        *length = fixed_count + n;
        return 1;
    }
    std::unique_ptr<int16_t[]> nearest(new (std::nothrow) int16_t[n]);
    std::unique_ptr<int64_t[]> error(new (std::nothrow) int64_t[n]);
    if (!nearest || !error) return 0;
    const PalWork work = {colours.get(), n, nearest.get(), error.get()};
    const int length_out = fixed_count + room;
    uint8_t trial[PAL_QUANTIZE_MAX_COLOURS][3];
    int64_t least = -1;
    for (double gamma : PAL_LIQ_GAMMAS) {
        std::memcpy(trial, palette, static_cast<size_t>(fixed_count) * 3);
        const int chosen = pal_liq_choose(work, trial, fixed_count, room, gamma);
        if (chosen < 0) return 0;
        const int64_t total =
            pal_polish(work, trial, fixed_count, fixed_count + chosen, length_out);
        if (least >= 0 && total >= least) continue;
        least = total;
        std::memcpy(palette, trial, static_cast<size_t>(length_out) * 3);
    }
    pal_swap_entries(work, palette, fixed_count, length_out);
    *length = length_out;
    return 1;
}

void pal_nearest_entries(const uint8_t (*colours)[3], int32_t count, const uint8_t (*palette)[3],
                         int length, int16_t *nearest) {
    PalSearch search;
    pal_search_init(&search, palette, length);
    for (int32_t i = 0; i < count; i++) {
        int32_t d = 0;
        nearest[i] = static_cast<int16_t>(pal_search(search, colours[i], &d));
    }
}

int pal_dither_pixels(const uint8_t *pixels, int32_t width, int32_t height,
                      const uint8_t (*source)[3], const uint8_t (*palette)[3], int length,
                      float level, uint8_t *out) {
    if (length < 1 || length > PAL_QUANTIZE_MAX_COLOURS || width < 1 || height < 1) return 0;
    const int64_t total = int64_t(width) * height;
    if (!(level > 0.0f)) {
        int16_t table[256];
        pal_nearest_entries(source, 256, palette, length, table);
        for (int64_t i = 0; i < total; i++)
            out[i] = static_cast<uint8_t>(table[pixels[i]]);
        return 1;
    }
    std::unique_ptr<uint8_t[]> rgba(new (std::nothrow) uint8_t[static_cast<size_t>(total) * 4]);
    if (!rgba) return 0;
    for (int64_t i = 0; i < total; i++) {
        std::memcpy(&rgba[4 * i], source[pixels[i]], 3);
        rgba[4 * i + 3] = PAL_OPAQUE;
    }
    PalLiq<liq_result> result = pal_liq_fixed_result(palette, length);
    if (!result || liq_set_dithering_level(result.get(), std::min(level, 1.0f)) != LIQ_OK) return 0;
    PalLiq<liq_attr> attr = pal_liq_attr(PAL_QUANTIZE_MAX_COLOURS);
    if (!attr) return 0;
    PalLiq<liq_image> image(
        liq_image_create_rgba(attr.get(), rgba.get(), width, height, PAL_LIQ_GAMMA));
    if (!image) return 0;
    if (liq_write_remapped_image(result.get(), image.get(), out, static_cast<size_t>(total)) !=
        LIQ_OK)
        return 0;
    // libimagequant's entries back to the first entry of palette with each colour.
    const liq_palette *remapped = liq_get_palette(result.get());
    if (!remapped) return 0;
    PalSearch search;
    pal_search_init(&search, palette, length);
    uint8_t entry[PAL_QUANTIZE_MAX_COLOURS] = {};
    for (unsigned e = 0; e < remapped->count; e++) {
        const liq_color &c = remapped->entries[e];
        const uint8_t rgb[3] = {c.r, c.g, c.b};
        int32_t d = 0;
        entry[e] = static_cast<uint8_t>(pal_search(search, rgb, &d));
    }
    for (int64_t i = 0; i < total; i++)
        out[i] = entry[out[i]];
    return 1;
}
