// Colour distances and the nearest palette entry.
#include "palette/distance.hpp"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// The exact finder's cache: 262144 colours (1 MiB) for the slow distances,
// whose every search saved is worth a miss in memory; 16384 (64 KiB, near the
// processor) for rgb, whose search costs little more than such a miss.
constexpr int PAL_CACHE_BITS = 18;
constexpr int PAL_CACHE_BITS_RGB = 14;
constexpr uint32_t PAL_CACHE_EMPTY = 0xFFFFFFFFu; // white at entry 255: never stored
constexpr uint32_t PAL_CACHE_HASH = 0x9E3779B1u;  // Fibonacci hashing
constexpr size_t PAL_CELLS = size_t{1} << (3 * PAL_CELL_BITS);
constexpr int PAL_CELL_FLOOR = 0xFF << PAL_CELL_SHIFT & 0xFF;
constexpr int PAL_CELL_CENTRE = 1 << (PAL_CELL_SHIFT - 1);
constexpr int PAL_FILTER_BITS = 12; // the exact colours' filter: 4096 bits

// The largest weighting S_L of CIEDE2000's lightness term for L from 0 to
// 100 (at a mean L of 0 or 100): 1 + 0.015 * 2500 / sqrt(2520) is 1.747.
// Since the chroma and hue terms together never go below 0 (|R_T| <= 2),
// CIEDE2000 is at least |L1 - L2| / S_L; a little more than the largest
// S_L keeps the bound safe from rounding.
constexpr double PAL_DE2000_LIGHTNESS_BOUND = 1.0 / 1.75;
// What a bound must pass the best by to rule an entry out: rounding never
// drops an entry of equal distance and lower index.
constexpr double PAL_DE2000_SLACK = 1e-9;

// Ottosson's matrices: linear sRGB to cone responses, XYZ to cone
// responses, and the cube roots of those to L, a, b.
constexpr double PAL_OKLAB_RGB_LMS[3][3] = {{0.4122214708, 0.5363325363, 0.0514459929},
                                            {0.2119034982, 0.6806995451, 0.1073969566},
                                            {0.0883024619, 0.2817188376, 0.6299787005}};
constexpr double PAL_OKLAB_XYZ_LMS[3][3] = {{0.8189330101, 0.3618667424, -0.1288597137},
                                            {0.0329845436, 0.9293118715, 0.0361456387},
                                            {0.0482003018, 0.2643662691, 0.6338517070}};
constexpr double PAL_OKLAB_LMS_LAB[3][3] = {{0.2104542553, 0.7936177850, -0.0040720468},
                                            {1.9779984951, -2.4285922050, 0.4505937099},
                                            {0.0259040371, 0.7827717662, -0.8086757660}};

struct PalDistanceName {
    const char *name;
    PalDistance distance;
};
constexpr PalDistanceName PAL_DISTANCE_NAMES[] = {
    {.name = "rgb", .distance = PalDistance::rgb},
    {.name = "oklab", .distance = PalDistance::oklab},
    {.name = "ciede2000", .distance = PalDistance::ciede2000},
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Little CMS's sRGB profile as a table, read on first use and never changed
// after, so that every thread may read it: each 8-bit level through the
// profile's tone curves, and the profile's colorants (the columns of its
// matrix to XYZ relative to D50). With these, CIELAB of a colour is the
// profile's curves, its matrix and cmsXYZ2Lab, the steps of Little CMS's
// own matrix-shaper transform without its cost per call.
struct PalSrgbProfile {
    double linear[3][256];
    double matrix[3][3]; // XYZ = matrix * linear RGB
    bool ready = false;
    PalSrgbProfile() {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        if (!srgb) return;
        const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
        const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                              cmsSigBlueColorantTag};
        ready = true;
        for (int c = 0; c < 3; c++) {
            const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(srgb, curves[c]));
            const auto *xyz = static_cast<const cmsCIEXYZ *>(cmsReadTag(srgb, colorants[c]));
            if (!curve || !xyz) {
                ready = false;
                break;
            }
            for (int v = 0; v < 256; v++)
                linear[c][v] =
                    cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v / 255.0));
            matrix[0][c] = xyz->X;
            matrix[1][c] = xyz->Y;
            matrix[2][c] = xyz->Z;
        }
        cmsCloseProfile(srgb);
    }
};

static const PalSrgbProfile &pal_srgb_profile() {
    static const PalSrgbProfile profile;
    return profile;
}

// The whole sRGB to CIELAB (D50) transform of Little CMS, made on first use
// and never changed after: without Little CMS's one-pixel cache, one
// transform serves every thread at once.
struct PalLabTransform {
    cmsHTRANSFORM handle = nullptr;
    PalLabTransform() {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr); // null: D50
        if (srgb && lab)
            handle = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                        INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
        if (srgb) cmsCloseProfile(srgb);
        if (lab) cmsCloseProfile(lab);
    }
    ~PalLabTransform() {
        if (handle) cmsDeleteTransform(handle);
    }
    PalLabTransform(const PalLabTransform &) = delete;
    PalLabTransform &operator=(const PalLabTransform &) = delete;
};

static const PalLabTransform &pal_lab_transform() {
    static const PalLabTransform transform;
    return transform;
}

// The sRGB transfer curve undone for each 8-bit level: linear light, 0 to
// 1. Made on first use and never changed after.
struct PalLinearTable {
    double level[256];
    PalLinearTable() {
        for (int i = 0; i < 256; i++) {
            const double v = i / 255.0;
            level[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        }
    }
};

static double pal_srgb_linear(uint8_t value) {
    static const PalLinearTable table;
    return table.level[value];
}

static PalOklab pal_oklab_of_lms(const double (&to_lms)[3][3], const double (&in)[3]) {
    double cone[3];
    for (int i = 0; i < 3; i++)
        cone[i] = std::cbrt(to_lms[i][0] * in[0] + to_lms[i][1] * in[1] + to_lms[i][2] * in[2]);
    double out[3];
    for (int i = 0; i < 3; i++)
        out[i] = PAL_OKLAB_LMS_LAB[i][0] * cone[0] + PAL_OKLAB_LMS_LAB[i][1] * cone[1] +
                 PAL_OKLAB_LMS_LAB[i][2] * cone[2];
    return {.l = out[0], .a = out[1], .b = out[2]};
}

static uint32_t pal_key_of(PalRgb8 c) {
    return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

// The bit of the exact colours' filter that a colour sets.
static uint32_t pal_filter_bit(uint32_t key) {
    return (key * PAL_CACHE_HASH) >> (32 - PAL_FILTER_BITS);
}

static int pal_rgb_squares(PalRgb8 x, PalRgb8 y) {
    const int dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b;
    return dr * dr + dg * dg + db * db;
}

// The sum of squares and the entry in one key (the sum is at most 195075,
// 18 bits), so that the least key is the nearest entry of lowest index; eight
// entries at a time, in a loop the compiler makes vector code of.
static int pal_find_rgb(const PalNearest &n, PalRgb8 c) {
    int32_t best = INT32_MAX;
    for (int at = 0; at < n.allowed; at += PAL_NEAREST_LANES) {
        int32_t key[PAL_NEAREST_LANES];
        for (int j = 0; j < PAL_NEAREST_LANES; j++) {
            const int32_t dr = n.rgb[0][at + j] - c.r, dg = n.rgb[1][at + j] - c.g,
                          db = n.rgb[2][at + j] - c.b;
            key[j] = (dr * dr + dg * dg + db * db) << 8 | n.rgb_entry[at + j];
        }
        for (int32_t k : key)
            best = std::min(best, k);
    }
    return best & 0xFF;
}

static void pal_build_rgb(PalNearest *n) {
    for (int i = 0; i < PAL_DISTANCE_ENTRIES; i++) {
        const int from = i < n->allowed ? i : 0;
        const PalRgb8 c = n->colour[n->allowed_entry[from]];
        n->rgb[0][i] = c.r;
        n->rgb[1][i] = c.g;
        n->rgb[2][i] = c.b;
        n->rgb_entry[i] = n->allowed_entry[from];
    }
}

static int pal_find_oklab(const PalNearest &n, PalRgb8 c) {
    const PalOklab q = pal_oklab_of(c);
    int best = 0;
    double best_distance = INFINITY;
    for (int i = 0; i < n.allowed; i++) {
        const double dl = q.l - n.oklab[i].l, da = q.a - n.oklab[i].a, db = q.b - n.oklab[i].b;
        const double d = dl * dl + da * da + db * db;
        if (d < best_distance) best_distance = d, best = i;
    }
    return n.allowed_entry[best];
}

// CIEDE2000's weighting of a lightness difference at the mean lightness l.
static double pal_de2000_sl(double l) {
    const double d = (l - 50.0) * (l - 50.0);
    return 1.0 + 0.015 * d / std::sqrt(20.0 + d);
}

// Offers entry i of the L-sorted table; keeps it when nearer, or as near
// and of a lower index. An entry whose lightness term alone (a lower bound
// of CIEDE2000) is beyond the best so far is not worked out.
static void pal_offer_lab(const PalNearest &n, const PalLab &q, int i, double *best_distance,
                          int *best) {
    const double dl = std::fabs(q.l - n.lab[i].l);
    if (dl / pal_de2000_sl((q.l + n.lab[i].l) / 2.0) > *best_distance + PAL_DE2000_SLACK) return;
    const double d = pal_ciede2000(q, n.lab[i]);
    const int entry = n.lab_entry[i];
    if (d < *best_distance || (d == *best_distance && entry < *best))
        *best_distance = d, *best = entry;
}

// The entry of the L-sorted table nearest in plain Lab distance, a good
// first guess for CIEDE2000.
static int pal_nearest_lab76(const PalNearest &n, const PalLab &q) {
    int best = 0;
    double best_distance = INFINITY;
    for (int i = 0; i < n.allowed; i++) {
        const double dl = q.l - n.lab[i].l, da = q.a - n.lab[i].a, db = q.b - n.lab[i].b;
        const double d = dl * dl + da * da + db * db;
        if (d < best_distance) best_distance = d, best = i;
    }
    return best;
}

// Starts from the plain Lab guess, then walks out from the query's
// lightness both ways through the L-sorted entries, and stops on each side
// where the lightness alone keeps every further entry farther than the best.
static int pal_find_ciede2000(const PalNearest &n, PalRgb8 c) {
    const PalLab q = pal_lab_of(c);
    const PalLab *end = n.lab + n.allowed;
    const int start = static_cast<int>(
        std::lower_bound(n.lab, end, q.l, [](const PalLab &e, double l) { return e.l < l; }) -
        n.lab);
    const int guess = pal_nearest_lab76(n, q);
    double best_distance = pal_ciede2000(q, n.lab[guess]);
    int best = n.lab_entry[guess];
    int up = start, down = start - 1;
    while (up < n.allowed || down >= 0) {
        if (up < n.allowed) {
            if ((n.lab[up].l - q.l) * PAL_DE2000_LIGHTNESS_BOUND > best_distance)
                up = n.allowed;
            else if (up == guess)
                up++;
            else
                pal_offer_lab(n, q, up++, &best_distance, &best);
        }
        if (down >= 0) {
            if ((q.l - n.lab[down].l) * PAL_DE2000_LIGHTNESS_BOUND > best_distance)
                down = -1;
            else if (down == guess)
                down--;
            else
                pal_offer_lab(n, q, down--, &best_distance, &best);
        }
    }
    return best;
}

static int pal_find_uncached(const PalNearest &n, PalRgb8 c) {
    switch (n.distance) {
        case PalDistance::oklab:
            return pal_find_oklab(n, c);
        case PalDistance::ciede2000:
            return pal_find_ciede2000(n, c);
        case PalDistance::rgb:
            break;
    }
    return pal_find_rgb(n, c);
}

// The cells mode: an allowed colour's own entry, else its cell's answer,
// worked out for the cell's centre on first use. Only a cell that holds an
// allowed colour needs the exact test. Word: the cells' size, its top bit
// the cell's mark of holding an allowed colour.
template <typename Word>
static int pal_find_in_cells(const PalNearest &n, std::atomic<Word> *cells, PalRgb8 c) {
    constexpr Word holds = Word{1} << (8 * sizeof(Word) - 1);
    std::atomic<Word> &slot = cells[pal_cell_of(c)];
    const Word held = slot.load(std::memory_order_relaxed);
    if (held & holds) {
        const int exact = pal_nearest_exact(n, c);
        if (exact >= 0) return exact;
    }
    if (held & (holds - 1)) return (held & (holds - 1)) - 1;
    const PalRgb8 centre = {.r = static_cast<uint8_t>((c.r & PAL_CELL_FLOOR) + PAL_CELL_CENTRE),
                            .g = static_cast<uint8_t>((c.g & PAL_CELL_FLOOR) + PAL_CELL_CENTRE),
                            .b = static_cast<uint8_t>((c.b & PAL_CELL_FLOOR) + PAL_CELL_CENTRE)};
    const int entry = pal_find_uncached(n, centre);
    slot.store(static_cast<Word>((held & holds) | (entry + 1)), std::memory_order_relaxed);
    return entry;
}

static int pal_find_in_cell(const PalNearest &n, PalRgb8 c) {
    return n.small_cells ? pal_find_in_cells(n, n.small_cells.get(), c)
                         : pal_find_in_cells(n, n.cells.get(), c);
}

// Empty cells, those that hold an allowed colour marked.
template <typename Word>
static void pal_clear_cells(const PalNearest &n, std::atomic<Word> *cells) {
    constexpr Word holds = Word{1} << (8 * sizeof(Word) - 1);
    for (size_t i = 0; i < PAL_CELLS; i++)
        cells[i].store(0, std::memory_order_relaxed);
    for (int i = 0; i < n.exact_count; i++) {
        const uint32_t key = n.exact_key[i];
        const PalRgb8 c = {.r = static_cast<uint8_t>(key >> 16),
                           .g = static_cast<uint8_t>(key >> 8),
                           .b = static_cast<uint8_t>(key)};
        cells[pal_cell_of(c)].store(holds, std::memory_order_relaxed);
    }
}

static void pal_build_exact(PalNearest *n) {
    uint32_t keyed[PAL_DISTANCE_ENTRIES];
    for (int i = 0; i < n->allowed; i++)
        keyed[i] = pal_key_of(n->colour[n->allowed_entry[i]]) << 8 | n->allowed_entry[i];
    std::sort(keyed, keyed + n->allowed);
    n->exact_count = 0;
    for (int i = 0; i < n->allowed; i++) {
        const uint32_t key = keyed[i] >> 8;
        if (n->exact_count > 0 && n->exact_key[n->exact_count - 1] == key) continue;
        n->exact_key[n->exact_count] = key;
        n->exact_entry[n->exact_count++] = static_cast<uint8_t>(keyed[i] & 0xFF);
    }
    std::fill(std::begin(n->exact_filter), std::end(n->exact_filter), 0);
    for (int i = 0; i < n->exact_count; i++) {
        const uint32_t bit = pal_filter_bit(n->exact_key[i]);
        n->exact_filter[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
}

static void pal_build_lab(PalNearest *n) {
    int order[PAL_DISTANCE_ENTRIES];
    PalLab lab[PAL_DISTANCE_ENTRIES];
    for (int i = 0; i < n->allowed; i++) {
        order[i] = i;
        lab[i] = pal_lab_of(n->colour[n->allowed_entry[i]]);
    }
    std::stable_sort(order, order + n->allowed, [&](int x, int y) { return lab[x].l < lab[y].l; });
    for (int i = 0; i < n->allowed; i++) {
        n->lab[i] = lab[order[i]];
        n->lab_entry[i] = n->allowed_entry[order[i]];
    }
}

// ---------------------------------------------------------------------------
// Public functions: distances
// ---------------------------------------------------------------------------

int pal_parse_distance(const char *text, PalDistance *out) {
    if (!text) return 0;
    for (const PalDistanceName &entry : PAL_DISTANCE_NAMES)
        if (std::strcmp(text, entry.name) == 0) {
            *out = entry.distance;
            return 1;
        }
    return 0;
}

const char *pal_distance_name(PalDistance distance) {
    for (const PalDistanceName &entry : PAL_DISTANCE_NAMES)
        if (entry.distance == distance) return entry.name;
    return "rgb";
}

PalOklab pal_oklab_of(PalRgb8 colour) {
    const double linear[3] = {pal_srgb_linear(colour.r), pal_srgb_linear(colour.g),
                              pal_srgb_linear(colour.b)};
    return pal_oklab_of_lms(PAL_OKLAB_RGB_LMS, linear);
}

PalOklab pal_oklab_of_xyz(double x, double y, double z) {
    const double xyz[3] = {x, y, z};
    return pal_oklab_of_lms(PAL_OKLAB_XYZ_LMS, xyz);
}

PalLab pal_lab_of(PalRgb8 colour) {
    const PalSrgbProfile &profile = pal_srgb_profile();
    if (!profile.ready) return pal_lab_of_transform(colour);
    const double rgb[3] = {profile.linear[0][colour.r], profile.linear[1][colour.g],
                           profile.linear[2][colour.b]};
    const double(&m)[3][3] = profile.matrix;
    const cmsCIEXYZ xyz = {.X = m[0][0] * rgb[0] + m[0][1] * rgb[1] + m[0][2] * rgb[2],
                           .Y = m[1][0] * rgb[0] + m[1][1] * rgb[1] + m[1][2] * rgb[2],
                           .Z = m[2][0] * rgb[0] + m[2][1] * rgb[1] + m[2][2] * rgb[2]};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
    return {.l = lab.L, .a = lab.a, .b = lab.b};
}

PalLab pal_lab_of_transform(PalRgb8 colour) {
    const uint8_t rgb[3] = {colour.r, colour.g, colour.b};
    cmsCIELab lab = {.L = 0, .a = 0, .b = 0};
    const PalLabTransform &transform = pal_lab_transform();
    if (transform.handle) cmsDoTransform(transform.handle, rgb, &lab, 1);
    return {.l = lab.L, .a = lab.a, .b = lab.b};
}

double pal_ciede2000(const PalLab &first, const PalLab &second) {
    const cmsCIELab x = {.L = first.l, .a = first.a, .b = first.b};
    const cmsCIELab y = {.L = second.l, .a = second.a, .b = second.b};
    return cmsCIE2000DeltaE(&x, &y, 1.0, 1.0, 1.0);
}

double pal_distance(PalDistance distance, PalRgb8 first, PalRgb8 second) {
    switch (distance) {
        case PalDistance::oklab: {
            const PalOklab x = pal_oklab_of(first), y = pal_oklab_of(second);
            const double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
            return dl * dl + da * da + db * db;
        }
        case PalDistance::ciede2000:
            return pal_ciede2000(pal_lab_of(first), pal_lab_of(second));
        case PalDistance::rgb:
            break;
    }
    return pal_rgb_squares(first, second);
}

// ---------------------------------------------------------------------------
// Public functions: the nearest entry
// ---------------------------------------------------------------------------

int pal_nearest_init(PalNearest *out, const PalRgb8 *palette, int count,
                     const PalEntryMask &excluded, PalDistance distance, PalNearestMode mode) {
    if (count < 1 || count > PAL_DISTANCE_ENTRIES) return 0;
    out->distance = distance;
    out->mode = mode;
    out->count = count;
    out->allowed = 0;
    for (int i = 0; i < count; i++) {
        out->colour[i] = palette[i];
        if (!pal_mask_has(excluded, i))
            out->allowed_entry[out->allowed++] = static_cast<uint8_t>(i);
    }
    if (out->allowed == 0) return 0;
    for (int i = 0; i < out->allowed; i++)
        out->oklab[i] = pal_oklab_of(out->colour[out->allowed_entry[i]]);
    pal_build_rgb(out);
    if (distance == PalDistance::ciede2000) pal_build_lab(out);
    pal_build_exact(out);
    out->cache.reset();
    out->cells.reset();
    out->small_cells.reset();
    if (mode == PalNearestMode::cells) {
        if (count <= PAL_SMALL_CELLS_MOST) {
            out->small_cells.reset(new (std::nothrow) std::atomic<uint8_t>[PAL_CELLS]);
            if (!out->small_cells) return 0;
            pal_clear_cells(*out, out->small_cells.get());
        } else {
            out->cells.reset(new (std::nothrow) std::atomic<uint16_t>[PAL_CELLS]);
            if (!out->cells) return 0;
            pal_clear_cells(*out, out->cells.get());
        }
        return 1;
    }
    out->cache_bits = distance == PalDistance::rgb ? PAL_CACHE_BITS_RGB : PAL_CACHE_BITS;
    const size_t slots = size_t{1} << out->cache_bits;
    out->cache.reset(new (std::nothrow) std::atomic<uint32_t>[slots]);
    if (!out->cache) return 0;
    for (size_t i = 0; i < slots; i++)
        out->cache[i].store(PAL_CACHE_EMPTY, std::memory_order_relaxed);
    return 1;
}

int pal_nearest_find(const PalNearest &nearest, PalRgb8 colour) {
    if (nearest.mode == PalNearestMode::cells) return pal_find_in_cell(nearest, colour);
    const uint32_t key = pal_key_of(colour);
    std::atomic<uint32_t> &slot =
        nearest.cache[(key * PAL_CACHE_HASH) >> (32 - nearest.cache_bits)];
    const uint32_t held = slot.load(std::memory_order_relaxed);
    if (held != PAL_CACHE_EMPTY && held >> 8 == key) return static_cast<int>(held & 0xFF);
    const int entry = pal_find_uncached(nearest, colour);
    const uint32_t word = key << 8 | static_cast<uint32_t>(entry);
    if (word != PAL_CACHE_EMPTY) slot.store(word, std::memory_order_relaxed);
    return entry;
}

int pal_nearest_find_cell_slow(const PalNearest &nearest, PalRgb8 colour) {
    return pal_find_in_cell(nearest, colour);
}

int pal_nearest_exact(const PalNearest &nearest, PalRgb8 colour) {
    const uint32_t key = pal_key_of(colour);
    const uint32_t bit = pal_filter_bit(key);
    if (!((nearest.exact_filter[bit >> 6] >> (bit & 63)) & 1u)) return -1;
    const uint32_t *end = nearest.exact_key + nearest.exact_count;
    const uint32_t *at = std::lower_bound(nearest.exact_key, end, key);
    if (at == end || *at != key) return -1;
    return nearest.exact_entry[at - nearest.exact_key];
}
