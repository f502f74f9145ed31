// The order of an output palette: sorting its entries by hue, lightness or
// use, and dropping the entries no pixel uses, with pinned entries (keys,
// fixed and reserved entries) kept at their indices. Each gives a PalOrder,
// which says where every entry goes; the palette and every image's pixels
// are then rewritten through it, so that each pixel shows the colour it
// showed before.
//
// Uses: palette/distance (colours, OKLab, entry masks).
#pragma once
#include <cstddef>
#include <cstdint>

#include "palette/distance.hpp"

constexpr int PAL_ORDER_ENTRIES = PAL_DISTANCE_ENTRIES;
constexpr int16_t PAL_ORDER_NONE = -1; // a gap, or an entry that was dropped

// Below this OKLab chroma a colour counts as grey in the hue order.
constexpr double PAL_ORDER_GREY_CHROMA = 0.02;

enum class PalSort : uint8_t { none, hue, lightness, usage };

// Where the entries of a palette go.
struct PalOrder {
    int count;                         // entries of the new palette
    int16_t old_of[PAL_ORDER_ENTRIES]; // per new entry: the old entry, or PAL_ORDER_NONE (a gap)
    int16_t new_of[PAL_ORDER_ENTRIES]; // per old entry: its new place, or PAL_ORDER_NONE (dropped)
};

// Reads an order's name: "hue", "lightness", "usage" or "none". Returns 1,
// or 0 with *out unchanged for any other text (null included).
int pal_parse_sort(const char *text, PalSort *out);

// The order's name, as pal_parse_sort reads it.
const char *pal_sort_name(PalSort sort);

// Adds each pixel's entry to usage (256 counts), so that one table can sum
// every image of a run.
void pal_count_usage(const uint8_t *pixels, size_t count, uint64_t *usage);

// The order that sorts entries 0 .. count - 1 (count 1 to 256) of palette:
// the pinned entries stay where they are, and the others, in sorted order,
// take the places that are not pinned, from the lowest up. Ties keep the
// lower old index first.
// - none: every entry stays.
// - hue: greys (OKLab chroma below PAL_ORDER_GREY_CHROMA) first, darkest
//   first; then the others by OKLCh hue from 0 to 360 degrees (from pink
//   through red, yellow, green and blue to purple), darker first at one hue.
// - lightness: by OKLab L, darkest first.
// - usage: by usage (256 counts; null counts as no use), the most used first.
// Pinned bits from count on are not looked at. The new count is count.
// Returns 1, or 0 with *out unchanged when count is out of range.
int pal_sort_order(const PalRgb8 *palette, int count, const PalEntryMask &pinned,
                   const uint64_t *usage, PalSort sort, PalOrder *out);

// The order that drops every entry below count (1 to 256) with no use that
// is not pinned: the pinned entries stay where they are, and the used ones,
// in their order, take the places that are not pinned, from the lowest up.
// The new count ends behind the last entry kept (0 when none is used or
// pinned), so a gap (PAL_ORDER_NONE) is left only where pinned entries stand
// behind more places than there are used entries. Returns 1, or 0 with *out
// unchanged when count is out of range.
int pal_drop_unused_order(int count, const PalEntryMask &pinned, const uint64_t *usage,
                          PalOrder *out);

// The new palette: order.count entries, entry i the colour of old entry
// order.old_of[i], black for a gap. palette and out must not overlap.
void pal_order_palette(const PalOrder &order, const PalRgb8 *palette, PalRgb8 *out);

// Rewrites each pixel v as order.new_of[v]. A pixel of an entry the order
// dropped or of one at or behind the old count (which a correct usage table
// never lets happen) becomes 0. Returns how many pixels that was.
size_t pal_order_pixels(const PalOrder &order, uint8_t *pixels, size_t count);
