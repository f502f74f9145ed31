// Colour distances on 8-bit sRGB colours, and the nearest palette entry under
// one of them.
//
// Three distances: rgb, the sum of squares of the component differences;
// oklab, the squared Euclidean distance in Björn Ottosson's OKLab; ciede2000,
// CIEDE2000 (kL = kC = kH = 1) between the colours' CIELAB values. CIELAB is
// taken relative to D50, the profile connection space of ICC colour
// management: Little CMS's own sRGB profile (D65 primaries, adapted to D50
// by Bradford) to its D50 Lab profile, so that sRGB white is L 100, a 0, b 0,
// every grey has a = b = 0, and the values are those of other ICC-managed
// tools.
//
// Uses: Little CMS 2 (the sRGB to CIELAB transform, cmsCIE2000DeltaE).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

constexpr int PAL_DISTANCE_ENTRIES = 256; // the most entries a palette has
constexpr int PAL_NEAREST_LANES = 8;      // the rgb search takes entries 8 at a time

// One 8-bit sRGB colour.
struct PalRgb8 {
    uint8_t r, g, b;
    friend bool operator==(const PalRgb8 &, const PalRgb8 &) = default;
};

// A set of palette entries (256 bits, bit i for entry i): the entries that
// the nearest entry and the dithers never give (keys, transparent and
// reserved entries).
struct PalEntryMask {
    uint64_t word[PAL_DISTANCE_ENTRIES / 64];
};

inline void pal_mask_set(PalEntryMask *mask, int entry) {
    mask->word[entry >> 6] |= uint64_t{1} << (entry & 63);
}
inline bool pal_mask_has(const PalEntryMask &mask, int entry) {
    return (mask.word[entry >> 6] >> (entry & 63)) & 1u;
}

enum class PalDistance : uint8_t { rgb, oklab, ciede2000 };

// A colour in OKLab (L from 0 for black to 1 for white).
struct PalOklab {
    double l, a, b;
};

// A colour in CIELAB (L from 0 to 100), relative to D50.
struct PalLab {
    double l, a, b;
};

// Reads a distance's name, "rgb", "oklab" or "ciede2000". Returns 1, or 0
// with *out unchanged for any other text (null included).
int pal_parse_distance(const char *text, PalDistance *out);

// The distance's name, as pal_parse_distance reads it.
const char *pal_distance_name(PalDistance distance);

// OKLab of an sRGB colour (the sRGB transfer curve, then Ottosson's matrices).
PalOklab pal_oklab_of(PalRgb8 colour);

// OKLab of CIE XYZ (Y = 1 for white), through Ottosson's XYZ matrix.
PalOklab pal_oklab_of_xyz(double x, double y, double z);

// CIELAB (D50) of an sRGB colour: Little CMS's sRGB profile (its tone curves
// and colorants, read once) and cmsXYZ2Lab. Safe on any thread.
PalLab pal_lab_of(PalRgb8 colour);

// The same through a whole Little CMS transform from its sRGB profile to its
// D50 Lab profile, about five times slower; pal_lab_of agrees with it to
// within 0.0001 in each of L, a and b.
PalLab pal_lab_of_transform(PalRgb8 colour);

// CIEDE2000 between two CIELAB colours (Little CMS's cmsCIE2000DeltaE with
// kL = kC = kH = 1). Symmetric; 0 for equal colours.
double pal_ciede2000(const PalLab &first, const PalLab &second);

// The distance between two sRGB colours: for rgb the sum of squares (0 to
// 195075), for oklab the squared OKLab distance, for ciede2000 the
// CIEDE2000 value. Only the order of two results of one distance means
// anything across distances.
double pal_distance(PalDistance distance, PalRgb8 first, PalRgb8 second);

// How a finder answers pal_nearest_find:
// - exact: the nearest entry of the colour itself; a cache of the colours
//   asked keeps repeated colours cheap.
// - cells: for a colour that is not an allowed entry's, the nearest entry of
//   the centre of its cell of 18-bit colour (6 bits a component: component v
//   lies in the cell of v & ~3 to v | 3, whose centre is (v & ~3) + 2), each
//   cell worked out once. That bounds the work of an image of any number of
//   colours to 262144 searches, for an answer that may differ from the exact
//   one where a colour lies within two levels of a component from the border
//   between two entries; meant for oklab and ciede2000 on truecolour images.
enum class PalNearestMode : uint8_t { exact, cells };

// The nearest-entry finder of one palette under one distance. Built once by
// pal_nearest_init; then pal_nearest_find and pal_nearest_exact read it and
// may be called on any number of threads at once (its cache and cells are
// tables of single words written atomically, so that what one thread stores
// another either sees whole or not at all, and every thread would store the
// same). Not copyable.
struct PalNearest {
    PalDistance distance;
    PalNearestMode mode;
    int count;                                      // palette entries, 1 to 256
    PalRgb8 colour[PAL_DISTANCE_ENTRIES];           // the palette
    int allowed;                                    // entries not excluded
    uint8_t allowed_entry[PAL_DISTANCE_ENTRIES];    // them, in order of index
    int32_t rgb[3][PAL_DISTANCE_ENTRIES];           // their components, then copies of the
    int32_t rgb_entry[PAL_DISTANCE_ENTRIES];        // first up to a multiple of PAL_NEAREST_LANES
    PalOklab oklab[PAL_DISTANCE_ENTRIES];           // OKLab of allowed_entry[i]
    PalLab lab[PAL_DISTANCE_ENTRIES];               // CIELAB, sorted by L
    uint8_t lab_entry[PAL_DISTANCE_ENTRIES];        // the entry of lab[i]
    uint32_t exact_key[PAL_DISTANCE_ENTRIES];       // allowed colours, 0xRRGGBB, sorted
    uint8_t exact_entry[PAL_DISTANCE_ENTRIES];      // the lowest allowed entry of each
    int exact_count;                                // distinct allowed colours
    uint64_t exact_filter[64];                      // a bit per hash of each allowed colour
    int cache_bits;                                 // exact: the cache holds 2^cache_bits
    std::unique_ptr<std::atomic<uint32_t>[]> cache; // exact: colour << 8 | entry, by hash
    std::unique_ptr<std::atomic<uint16_t>[]> cells; // cells: entry + 1 per cell, 0 not yet
    // cells of a palette of at most PAL_SMALL_CELLS_MOST entries: the same in
    // a byte a cell (256 KiB, which stays near the processor), in place of cells
    std::unique_ptr<std::atomic<uint8_t>[]> small_cells;
};

// Builds the finder for entries 0 .. count - 1 of palette (count from 1 to
// 256), leaving out the entries in excluded (bits from count on are not
// looked at). Returns 1, or 0 when memory for the cache or the cells cannot
// be had, when count is out of range, or when every entry is excluded; *out
// is then not to be used.
int pal_nearest_init(PalNearest *out, const PalRgb8 *palette, int count,
                     const PalEntryMask &excluded, PalDistance distance,
                     PalNearestMode mode = PalNearestMode::exact);

// The allowed entry nearest to colour (exact) or to its cell's centre
// (cells) under the finder's distance; of equal distances, the lowest
// index. An allowed entry's own colour gives its lowest such entry in both
// modes. The same answer on every call and thread.
int pal_nearest_find(const PalNearest &nearest, PalRgb8 colour);

// The lowest allowed entry whose colour is exactly colour, or -1.
int pal_nearest_exact(const PalNearest &nearest, PalRgb8 colour);

// A cell of the cells mode: its top bit set when an allowed colour lies in
// it (its colours then go through pal_nearest_exact first), the low bits the
// entry of its centre plus 1, or 0 while not yet worked out.
constexpr uint16_t PAL_CELL_HOLDS_EXACT = 0x8000;
constexpr uint8_t PAL_SMALL_CELL_HOLDS_EXACT = 0x80;
constexpr int PAL_SMALL_CELLS_MOST = 127; // palette entries a byte a cell holds
constexpr int PAL_CELL_BITS = 6;          // cells: 6 bits a component
constexpr int PAL_CELL_SHIFT = 8 - PAL_CELL_BITS;

// The cell of colour: 6 bits of each component, red the highest.
inline uint32_t pal_cell_of(PalRgb8 colour) {
    return uint32_t{colour.r} >> PAL_CELL_SHIFT << (2 * PAL_CELL_BITS) |
           uint32_t{colour.g} >> PAL_CELL_SHIFT << PAL_CELL_BITS |
           uint32_t{colour.b} >> PAL_CELL_SHIFT;
}

// pal_nearest_find of a cells-mode finder, the answer of a cell already
// worked out and free of allowed colours taken inline: for the inner loops
// of the dithers, which ask for a colour a pixel.
int pal_nearest_find_cell_slow(const PalNearest &nearest, PalRgb8 colour);
inline int pal_nearest_find_cell(const PalNearest &nearest, PalRgb8 colour) {
    const uint32_t cell = pal_cell_of(colour);
    if (nearest.small_cells) {
        const uint8_t held = nearest.small_cells[cell].load(std::memory_order_relaxed);
        if (held != 0 && !(held & PAL_SMALL_CELL_HOLDS_EXACT)) return held - 1;
    } else {
        const uint16_t held = nearest.cells[cell].load(std::memory_order_relaxed);
        if (held != 0 && !(held & PAL_CELL_HOLDS_EXACT)) return held - 1;
    }
    return pal_nearest_find_cell_slow(nearest, colour);
}
