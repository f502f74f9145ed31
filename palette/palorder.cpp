// The order of an output palette.
#include "palette/palorder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

struct PalSortName {
    const char *name;
    PalSort sort;
};
constexpr PalSortName PAL_SORT_NAMES[] = {
    {.name = "none", .sort = PalSort::none},
    {.name = "hue", .sort = PalSort::hue},
    {.name = "lightness", .sort = PalSort::lightness},
    {.name = "usage", .sort = PalSort::usage},
};

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// What an entry is sorted by: the fields in order, then the old index.
struct PalSortKey {
    double first, second;
    int entry;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static PalSortKey pal_sort_key(PalRgb8 colour, uint64_t use, PalSort sort, int entry) {
    const PalOklab c = pal_oklab_of(colour);
    switch (sort) {
        case PalSort::hue: {
            // Hue means little this close to the grey axis, so greys get -1.0, below the lowest
            // real hue of 0, and then sort by lightness.
            if (std::hypot(c.a, c.b) < PAL_ORDER_GREY_CHROMA)
                return {.first = -1.0, .second = c.l, .entry = entry};
            // atan2 gives -180 to 180 degrees; adding 360 to negative results makes the order run
            // once round the circle, so -90 becomes 270.
            double hue = std::atan2(c.b, c.a) * 180.0 / std::numbers::pi;
            if (hue < 0.0) hue += 360.0;
            return {.first = hue, .second = c.l, .entry = entry};
        }
        case PalSort::lightness:
            return {.first = c.l, .second = 0.0, .entry = entry};
        case PalSort::usage:
            // The comparison is ascending, so the count is negated: 500 uses become -500 and come
            // before -20.
            return {.first = -static_cast<double>(use), .second = 0.0, .entry = entry};
        case PalSort::none:
            break;
    }
    // Equal keys leave only the old index to compare, so the movable entries come out in their old
    // order and each gets its own place back.
    return {.first = 0.0, .second = 0.0, .entry = entry};
}

// Old indices are distinct, so no two keys tie. That makes the result of std::sort, which is not
// stable, fully determined.
static bool pal_key_before(const PalSortKey &x, const PalSortKey &y) {
    if (x.first != y.first) return x.first < y.first;
    if (x.second != y.second) return x.second < y.second;
    return x.entry < y.entry;
}

// Fills both tables to their full length, not just to count, so that pal_order_pixels finds
// PAL_ORDER_NONE for any byte value that was never placed.
static void pal_order_clear(int count, PalOrder *out) {
    out->count = count;
    std::fill(std::begin(out->old_of), std::end(out->old_of), PAL_ORDER_NONE);
    std::fill(std::begin(out->new_of), std::end(out->new_of), PAL_ORDER_NONE);
}

// Sets both directions together, which keeps old_of and new_of inverse to each other.
static void pal_order_put(PalOrder *out, int old_entry, int new_entry) {
    out->old_of[new_entry] = static_cast<int16_t>(old_entry);
    out->new_of[old_entry] = static_cast<int16_t>(new_entry);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_parse_sort(const char *text, PalSort *out) {
    if (!text) return 0;
    for (const PalSortName &entry : PAL_SORT_NAMES)
        if (std::strcmp(text, entry.name) == 0) {
            *out = entry.sort;
            return 1;
        }
    return 0;
}

const char *pal_sort_name(PalSort sort) {
    for (const PalSortName &entry : PAL_SORT_NAMES)
        if (entry.sort == sort) return entry.name;
    return "none";
}

// The counts are not cleared here; the caller zeroes the table before the first image.
void pal_count_usage(const uint8_t *pixels, size_t count, uint64_t *usage) {
    for (size_t i = 0; i < count; i++)
        usage[pixels[i]]++;
}

int pal_sort_order(const PalRgb8 *palette, int count, const PalEntryMask &pinned,
                   const uint64_t *usage, PalSort sort, PalOrder *out) {
    if (count < 1 || count > PAL_ORDER_ENTRIES) return 0;
    PalSortKey keys[PAL_ORDER_ENTRIES];
    int places[PAL_ORDER_ENTRIES];
    int movable = 0;
    PalOrder order;
    pal_order_clear(count, &order);
    for (int i = 0; i < count; i++) {
        if (pal_mask_has(pinned, i)) {
            pal_order_put(&order, i, i);
            continue;
        }
        keys[movable] = pal_sort_key(palette[i], usage ? usage[i] : 0, sort, i);
        // Places are collected in ascending order. With count 5 and entries 0 and 2 pinned they
        // are 1, 3, 4; if the keys sort as 4, 1, 3, old entry 4 goes to 1, 1 to 3 and 3 to 4.
        places[movable++] = i;
    }
    std::sort(keys, keys + movable, pal_key_before);
    for (int k = 0; k < movable; k++)
        pal_order_put(&order, keys[k].entry, places[k]);
    *out = order;
    return 1;
}

int pal_drop_unused_order(int count, const PalEntryMask &pinned, const uint64_t *usage,
                          PalOrder *out) {
    if (count < 1 || count > PAL_ORDER_ENTRIES) return 0;
    PalOrder order;
    pal_order_clear(0, &order);
    // Pinned entries go first because they fix the least count: the highest one must stay inside
    // the new palette.
    for (int i = 0; i < count; i++)
        if (pal_mask_has(pinned, i)) {
            pal_order_put(&order, i, i);
            order.count = i + 1;
        }
    int place = 0;
    for (int i = 0; i < count; i++) {
        if (pal_mask_has(pinned, i) || usage[i] == 0) continue;
        // This stops at i at the latest, since i itself is not pinned and place never runs ahead
        // of it. With count 6, entry 4 pinned and 1 and 5 used, 1 goes to 0 and 5 to 1; the count
        // stays 5, with gaps at 2 and 3.
        while (pal_mask_has(pinned, place))
            place++;
        pal_order_put(&order, i, place);
        order.count = std::max(order.count, ++place);
    }
    *out = order;
    return 1;
}

void pal_order_palette(const PalOrder &order, const PalRgb8 *palette, PalRgb8 *out) {
    for (int i = 0; i < order.count; i++) {
        const int old_entry = order.old_of[i];
        out[i] = old_entry == PAL_ORDER_NONE ? PalRgb8{.r = 0, .g = 0, .b = 0} : palette[old_entry];
    }
}

size_t pal_order_pixels(const PalOrder &order, uint8_t *pixels, size_t count) {
    size_t lost = 0;
    for (size_t i = 0; i < count; i++) {
        // The pixel is replaced in place, so an order must be applied just once to each image; a
        // second pass would take new indices for old ones.
        const int16_t to = order.new_of[pixels[i]];
        lost += to == PAL_ORDER_NONE;
        pixels[i] = static_cast<uint8_t>(to == PAL_ORDER_NONE ? 0 : to);
    }
    return lost;
}
