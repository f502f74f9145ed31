// Truecolour images made indexed: the alpha cut, the distinct colours, the
// reduction through libimagequant and the nearest entries of a palette.
#include "formats/truecolour.hpp"

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr const char *FMT_TC_PIXELS = "the truecolour image's pixels do not match its size";
constexpr const char *FMT_TC_MEMORY = "Cannot allocate memory";
constexpr const char *FMT_TC_QUANTIZE = "the truecolour image could not be reduced to 256 colours";
constexpr const char *FMT_TC_PALETTE =
    "the palette for a truecolour image has no entry or over 256";
constexpr uint32_t FMT_TC_EMPTY = UINT32_MAX;          // a free place of the colour table
constexpr size_t FMT_TC_MOST_PLACES = size_t{1} << 25; // twice the 24-bit colours
constexpr int FMT_TC_GRID = 64;                        // levels of a 6-bit component
constexpr uint8_t FMT_TC_KEY[3] = {255, 0, 255};       // the first stand-in transparent colour
constexpr uint32_t FMT_TC_ADD_BATCH = 1 << 16;         // histogram entries handed at once
constexpr int FMT_TC_LIQ_MIN_COLOURS = 2;              // liq_set_max_colors takes 2 to 256

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The distinct colours of the opaque pixels: an open-addressing table from
// the 24-bit colour to its place in the list of first appearances.
struct TcColours {
    std::vector<uint32_t> key;   // red << 16 | green << 8 | blue, or FMT_TC_EMPTY
    std::vector<int32_t> at;     // the colour's index in list
    std::vector<uint32_t> list;  // the colours in the order of their first pixel
    std::vector<uint32_t> count; // the pixels of each (held to UINT32_MAX)
    size_t mask = 0;
};

struct TcLiqFree {
    void operator()(liq_attr *attr) const { liq_attr_destroy(attr); }
    void operator()(liq_histogram *histogram) const { liq_histogram_destroy(histogram); }
    void operator()(liq_result *result) const { liq_result_destroy(result); }
};
template <typename T> using TcLiq = std::unique_ptr<T, TcLiqFree>;

// The entries of a palette that colours may go to, ordered by red for the
// nearest-entry search.
struct TcSearch {
    FmtRgb8 colour[FMT_MAX_COLOURS]; // by red, then by index
    int16_t index[FMT_MAX_COLOURS];  // each one's index in the palette
    int length = 0;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static uint32_t tc_key(const uint8_t *rgb) {
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

static FmtRgb8 tc_rgb(uint32_t key) {
    return {.r = static_cast<uint8_t>(key >> 16),
            .g = static_cast<uint8_t>(key >> 8),
            .b = static_cast<uint8_t>(key)};
}

static size_t tc_hash(uint32_t key, size_t mask) {
    return static_cast<size_t>((key * 0x9E3779B1u) >> 7) & mask;
}

// Sizes the table for up to pixels distinct colours. 0 when memory ran out.
static int tc_colours_start(TcColours *colours, int64_t pixels) {
    size_t places = 1024;
    while (places < FMT_TC_MOST_PLACES && static_cast<int64_t>(places) < 2 * pixels)
        places <<= 1;
    try {
        colours->key.assign(places, FMT_TC_EMPTY);
        colours->at.assign(places, 0);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    colours->mask = places - 1;
    return 1;
}

// The list index of the colour, adding it when it is new (when add is set;
// -1 for a colour not listed otherwise).
static int32_t tc_find(TcColours *colours, uint32_t key, bool add) {
    size_t place = tc_hash(key, colours->mask);
    while (colours->key[place] != FMT_TC_EMPTY) {
        if (colours->key[place] == key) return colours->at[place];
        place = (place + 1) & colours->mask;
    }
    if (!add) return -1;
    const int32_t index = static_cast<int32_t>(colours->list.size());
    colours->key[place] = key;
    colours->at[place] = index;
    colours->list.push_back(key);
    colours->count.push_back(0);
    return index;
}

static bool tc_transparent(const uint8_t *pixel, int cut) {
    return pixel[3] < cut;
}

// Counts the opaque pixels' colours; notes whether any pixel is
// transparent and the first such pixel's colour. 0 when memory ran out.
static int tc_count(const FmtTruecolourImage &image, int cut, TcColours *colours, bool *transparent,
                    uint32_t *first_transparent) {
    const int64_t pixels = int64_t{image.width} * image.height;
    if (!tc_colours_start(colours, pixels)) return 0;
    *transparent = false;
    try {
        const uint8_t *pixel = image.rgba.data();
        for (int64_t i = 0; i < pixels; i++, pixel += FMT_RGBA_SIZE) {
            if (tc_transparent(pixel, cut)) {
                if (!*transparent) *first_transparent = tc_key(pixel);
                *transparent = true;
                continue;
            }
            uint32_t &count =
                colours->count[static_cast<size_t>(tc_find(colours, tc_key(pixel), true))];
            if (count < UINT32_MAX) count++;
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

// The 6-bit grid cell of a colour.
static uint32_t tc_cell(uint32_t key) {
    return (key >> 18 & 63) << 12 | (key >> 10 & 63) << 6 | (key >> 2 & 63);
}

// The transparent entry's colour: one that no opaque colour shares on 6 bits.
static FmtRgb8 tc_transparent_colour(const TcColours &colours, uint32_t first) {
    std::vector<uint8_t> taken(FMT_TC_GRID * FMT_TC_GRID * FMT_TC_GRID, 0);
    for (uint32_t key : colours.list)
        taken[tc_cell(key)] = 1;
    if (!taken[tc_cell(first)]) return tc_rgb(first);
    const uint32_t key = tc_key(FMT_TC_KEY);
    if (!taken[tc_cell(key)]) return tc_rgb(key);
    for (uint32_t cell = 0; cell < taken.size(); cell++)
        if (!taken[cell])
            return tc_rgb((cell >> 12) << 18 | (cell >> 6 & 63) << 10 | (cell & 63) << 2);
    return tc_rgb(first); // every cell taken: more than 2^18 colours, never here
}

// The entry of the palette that the transparent pixels take: the first one
// not skipped whose colour no entry that an opaque pixel takes has on 6 bits
// a component (so that no nearer entry of that colour stands before it),
// one of the transparent pixels' own colour first. -1 when there is none.
static int tc_free_entry(const FmtRgb8 *palette, int length, const uint8_t *skip,
                         const std::vector<uint8_t> &taken, uint32_t first) {
    std::vector<uint8_t> used(FMT_TC_GRID * FMT_TC_GRID * FMT_TC_GRID, 0);
    for (uint8_t entry : taken) {
        const FmtRgb8 &c = palette[entry];
        used[tc_cell(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b)] = 1;
    }
    int found = -1;
    for (int i = 0; i < length; i++) {
        const FmtRgb8 &c = palette[i];
        const uint32_t key = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        const uint32_t cell = tc_cell(key);
        if (used[cell]) continue;
        used[cell] = 1; // the entries behind of the same colour are never nearest
        if (skip && skip[i]) continue;
        if (key == first) return i;
        if (found < 0) found = i;
    }
    return found;
}

// The search over the palette's entries not skipped (all of them when
// every one is).
static void tc_search_start(TcSearch *search, const FmtRgb8 *palette, int length,
                            const uint8_t *skip) {
    if (skip && std::all_of(skip, skip + length, [](uint8_t s) { return s != 0; })) skip = nullptr;
    search->length = 0;
    for (int i = 0; i < length; i++) {
        if (skip && skip[i]) continue;
        search->colour[search->length] = palette[i];
        search->index[search->length++] = static_cast<int16_t>(i);
    }
    // Insertion by red keeps equal reds in the order of their index.
    for (int i = 1; i < search->length; i++) {
        const FmtRgb8 colour = search->colour[i];
        const int16_t index = search->index[i];
        int j = i;
        for (; j > 0 && search->colour[j - 1].r > colour.r; j--) {
            search->colour[j] = search->colour[j - 1];
            search->index[j] = search->index[j - 1];
        }
        search->colour[j] = colour;
        search->index[j] = index;
    }
}

// The index of the nearest entry of the search (least sum of squared
// differences, ties to the lowest index): outward from the first entry of
// the colour's red, until the red alone is farther than the best.
static int tc_nearest(uint32_t key, const TcSearch &search) {
    const int r = static_cast<int>(key >> 16), g = static_cast<int>(key >> 8 & 255),
              b = static_cast<int>(key & 255);
    int lo = 0, hi = search.length;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (search.colour[mid].r < r)
            lo = mid + 1;
        else
            hi = mid;
    }
    int best = -1;
    int32_t best_distance = INT32_MAX;
    const auto consider = [&](int at) {
        const FmtRgb8 &c = search.colour[at];
        const int dr = r - c.r, dg = g - c.g, db = b - c.b;
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance ||
            (distance == best_distance && search.index[at] < search.index[best])) {
            best_distance = distance;
            best = at;
        }
    };
    for (int up = lo, down = lo - 1; up < search.length || down >= 0;) {
        bool going = false;
        if (up < search.length) {
            const int dr = search.colour[up].r - r;
            if (dr * dr <= best_distance)
                consider(up++), going = true;
            else
                up = search.length;
        }
        if (down >= 0) {
            const int dr = r - search.colour[down].r;
            if (dr * dr <= best_distance)
                consider(down--), going = true;
            else
                down = -1;
        }
        if (!going) break;
    }
    return best < 0 ? 0 : search.index[best];
}

// libimagequant's choice of room colours for the histogram, into palette.
static int tc_quantize(const TcColours &colours, int room, std::vector<FmtRgb8> *palette) {
    omp_set_num_threads(1);
    TcLiq<liq_attr> attr(liq_attr_create());
    if (!attr) return 0;
    if (liq_set_max_colors(attr.get(), std::max(room, FMT_TC_LIQ_MIN_COLOURS)) != LIQ_OK) return 0;
    TcLiq<liq_histogram> histogram(liq_histogram_create(attr.get()));
    if (!histogram) return 0;
    std::vector<liq_histogram_entry> batch;
    batch.reserve(FMT_TC_ADD_BATCH);
    for (size_t i = 0; i < colours.list.size(); i++) {
        const FmtRgb8 c = tc_rgb(colours.list[i]);
        batch.push_back({.color = {.r = c.r, .g = c.g, .b = c.b, .a = FMT_ALPHA_OPAQUE},
                         .count = colours.count[i]});
        if (batch.size() == FMT_TC_ADD_BATCH || i + 1 == colours.list.size()) {
            if (liq_histogram_add_colors(histogram.get(), attr.get(), batch.data(),
                                         static_cast<int>(batch.size()), 0) != LIQ_OK)
                return 0;
            batch.clear();
        }
    }
    liq_result *made = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &made) != LIQ_OK || !made) return 0;
    TcLiq<liq_result> result(made);
    const liq_palette *chosen = liq_get_palette(result.get());
    if (!chosen || chosen->count < 1) return 0;
    const unsigned count = std::min<unsigned>(chosen->count, static_cast<unsigned>(room));
    for (unsigned i = 0; i < count; i++) {
        const liq_color &c = chosen->entries[i];
        palette->push_back({.r = c.r, .g = c.g, .b = c.b});
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int fmt_truecolour_to_indexed(const FmtTruecolourImage &image, const FmtTruecolourPlan &plan,
                              FmtIndexedImage *indexed, const char **reason) {
    const int64_t pixels = int64_t{image.width} * image.height;
    if (image.width < 1 || image.height < 1 || image.width > FMT_MAX_SIDE ||
        image.height > FMT_MAX_SIDE || pixels > FMT_MAX_PIXELS ||
        static_cast<int64_t>(image.rgba.size()) != pixels * FMT_RGBA_SIZE)
        return fmt_refuse(reason, FMT_TC_PIXELS);
    if (plan.palette && (plan.palette_length < 1 || plan.palette_length > FMT_MAX_COLOURS))
        return fmt_refuse(reason, FMT_TC_PALETTE);
    const int cut = std::clamp(plan.alpha_cut, 0, FMT_ALPHA_CUT_MAX);
    TcColours colours;
    bool transparent = false;
    uint32_t first_transparent = 0;
    if (!tc_count(image, cut, &colours, &transparent, &first_transparent))
        return fmt_refuse(reason, FMT_TC_MEMORY);
    FmtIndexedImage made = {.width = image.width,
                            .height = image.height,
                            .pixels = {},
                            .palette = {},
                            .transparent = -1};
    // The index each distinct colour takes, in the order of colours.list.
    std::vector<uint8_t> index;
    try {
        index.resize(colours.list.size());
        made.pixels.resize(static_cast<size_t>(pixels));
    } catch (const std::bad_alloc &) {
        return fmt_refuse(reason, FMT_TC_MEMORY);
    }
    int transparent_index = -1;
    const uint8_t *skip = plan.skip;
    TcSearch search; // of the palette the opaque pixels go to, when not their own
    // A given palette serves when the image's own colours do not fit, or to
    // give the transparent pixels an entry of their own.
    const size_t own_room = static_cast<size_t>(FMT_MAX_COLOURS - (transparent ? 1 : 0));
    if (plan.palette && (transparent || colours.list.size() > own_room)) {
        const int length = plan.palette_length;
        made.palette.assign(plan.palette, plan.palette + length);
        if (skip && std::all_of(skip, skip + length, [](uint8_t s) { return s != 0; }))
            skip = nullptr;
        tc_search_start(&search, plan.palette, length, skip);
        for (size_t i = 0; i < colours.list.size(); i++)
            index[i] = static_cast<uint8_t>(tc_nearest(colours.list[i], search));
        if (transparent)
            transparent_index = tc_free_entry(plan.palette, length, skip, index, first_transparent);
    } else {
        const int room = FMT_MAX_COLOURS - (transparent ? 1 : 0);
        if (transparent) {
            transparent_index = 0;
            made.palette.push_back(tc_transparent_colour(colours, first_transparent));
        }
        const int offset = static_cast<int>(made.palette.size());
        if (colours.list.size() <= static_cast<size_t>(room)) {
            for (size_t i = 0; i < colours.list.size(); i++) {
                made.palette.push_back(tc_rgb(colours.list[i]));
                index[i] = static_cast<uint8_t>(offset + static_cast<int>(i));
            }
        } else {
            std::vector<FmtRgb8> chosen;
            if (!tc_quantize(colours, room, &chosen)) return fmt_refuse(reason, FMT_TC_QUANTIZE);
            made.palette.insert(made.palette.end(), chosen.begin(), chosen.end());
            const int length = static_cast<int>(chosen.size());
            tc_search_start(&search, chosen.data(), length, nullptr);
            for (size_t i = 0; i < colours.list.size(); i++)
                index[i] = static_cast<uint8_t>(offset + tc_nearest(colours.list[i], search));
        }
        if (made.palette.empty()) made.palette.push_back({0, 0, 0});
    }
    const uint8_t *pixel = image.rgba.data();
    for (int64_t i = 0; i < pixels; i++, pixel += FMT_RGBA_SIZE) {
        const bool clear = tc_transparent(pixel, cut);
        if (clear && transparent_index >= 0) {
            made.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(transparent_index);
        } else if (clear) {
            // No room for a transparent entry in a palette of 256: as opaque.
            made.pixels[static_cast<size_t>(i)] =
                static_cast<uint8_t>(tc_nearest(tc_key(pixel), search));
        } else {
            const int32_t at = tc_find(&colours, tc_key(pixel), false);
            made.pixels[static_cast<size_t>(i)] = index[static_cast<size_t>(at)];
        }
    }
    made.transparent = static_cast<int16_t>(transparent_index);
    *indexed = std::move(made);
    return 1;
}

int fmt_truecolour_colours(const FmtTruecolourImage &image, size_t most,
                           std::vector<FmtRgb8> *colours) {
    colours->clear();
    const int64_t pixels = int64_t{image.width} * image.height;
    if (static_cast<int64_t>(image.rgba.size()) < pixels * FMT_RGBA_SIZE) return 0;
    TcColours table;
    // The table never needs more places than most + 1 colours take.
    if (!tc_colours_start(&table, std::min<int64_t>(pixels, static_cast<int64_t>(most) + 1)))
        return 0;
    const uint8_t *pixel = image.rgba.data();
    for (int64_t i = 0; i < pixels; i++, pixel += FMT_RGBA_SIZE) {
        const size_t before = table.list.size();
        tc_find(&table, tc_key(pixel), true);
        if (table.list.size() == before) continue;
        colours->push_back(tc_rgb(table.list.back()));
        if (colours->size() > most) return 0;
    }
    return 1;
}
