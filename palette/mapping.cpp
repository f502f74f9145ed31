// How the pixels of the outputs go to the output palette.
#include "palette/mapping.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "formats/pcx.hpp"
#include "palette/keys.hpp"
#include "palette/quality.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int MAP_ENTRIES = 256;
constexpr uint8_t MAP_VGA_MASK = 0xFC;       // the default mode's colours: the low two bits clear
constexpr int64_t MAP_BAND_PIXELS = 1 << 16; // a band of a PCX output's lines holds about this

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static bool map_depth_given(const PalMapOptions &options) {
    return options.depth[0] != 0 || options.depth[1] != 0 || options.depth[2] != 0;
}

static bool map_dither_asked(const PalDither &dither) {
    return dither.kind != PalDitherKind::none && dither.strength > 0.0f;
}

// The slot's source colour of palette index v as the mode sees it.
static PalRgb8 map_source(const PalEngine &engine, int slot, int v) {
    const uint8_t *rgb = engine.quality.source[slot][v];
    const uint8_t mask = engine.map.quality ? 0xFF : MAP_VGA_MASK;
    return {.r = static_cast<uint8_t>(rgb[0] & mask),
            .g = static_cast<uint8_t>(rgb[1] & mask),
            .b = static_cast<uint8_t>(rgb[2] & mask)};
}

static void map_snap(uint8_t *rgb, const PalMapOptions &options) {
    for (int c = 0; c < 3; c++)
        if (options.depth[c] != 0) rgb[c] = pal_depth_snap(rgb[c], options.depth[c]);
}

// The output entry a remap entry gives, as palette/rewrite writes it.
static int map_output_entry(const PalEngine &engine, int merged) {
    return merged < MAP_ENTRIES ? (merged < 0 ? 0 : merged) : pal_output_index(engine, merged);
}

// The finder of the first length output entries.
static std::unique_ptr<PalNearest> map_finder(const PalEngine &engine, int length,
                                              const PalEntryMask &excluded, PalDistance distance,
                                              PalNearestMode mode) {
    PalRgb8 colours[MAP_ENTRIES];
    for (int j = 0; j < length; j++) {
        const uint8_t *rgb = engine.merged.colour[j];
        colours[j] = {.r = rgb[0], .g = rgb[1], .b = rgb[2]};
    }
    std::unique_ptr<PalNearest> nearest(new (std::nothrow) PalNearest);
    if (nearest && !pal_nearest_init(nearest.get(), colours, length, excluded, distance, mode))
        nearest.reset();
    return nearest;
}

// What turns the slot's lines of palette indices into output entries, in
// the output palette's order (pal_map_order's final places, which are each
// entry itself before the order): for a pattern kind a table of each source
// colour's entries at each place of the pattern (pal_dither_pattern_table),
// for a diffusion the diffusion a line at a time.
struct MapLines {
    int n;                            // the pattern's side, a power of two; 0 for a diffusion
    std::unique_ptr<uint8_t[]> table; // pattern: [colour][y % n][x % n]
    PalDiffusion diffusion;           // diffusion
    std::unique_ptr<uint8_t[]> got;   // diffusion: one line's entries
    int16_t exact_of[MAP_ENTRIES];    // diffusion: each source colour's exact entry, or -1
    PalRgb8 colours[MAP_ENTRIES];     // the slot's source colours
    const uint8_t *final_of;
    // Per source index the output entry its pixels keep whatever the dither
    // (the transparent index, and the key and pinned colours of an active
    // run of palette/keys), or -1.
    int16_t kept[MAP_ENTRIES];
    // A truecolour image's own pixels dithered whole (pal_dither), one entry
    // a pixel, when the slot keeps them; else null. A kept index keeps its
    // entry where the pixel is the slot's transparent index or of that
    // index's very colour (own).
    std::unique_ptr<uint8_t[]> direct;
    int16_t key;
    PalRgb8 own[MAP_ENTRIES];
    const FmtTruecolourImage *image;
};

// The slot's transparent index when its pixels use it, else -1.
static int map_key_of(const PalEngine &engine, int slot) {
    const int t = engine.images.slot[slot].origin.transparent;
    if (t < 0 || t >= MAP_ENTRIES) return -1;
    if (pal_keys_pinned_entry(engine, slot, t) >= 0) return t; // the run's key entry
    return engine.quality.counts[slot][t] > 0 ? t : -1;
}

// The output entry of the slot's transparent index key (map_key_of): the
// key entry of an active run, else its remap entry's.
static int map_key_entry(const PalEngine &engine, int slot, int key) {
    const int pinned = pal_keys_pinned_entry(engine, slot, key);
    if (pinned >= 0) return pinned;
    return map_output_entry(engine, engine.images.slot[slot].remap[key]);
}

// The slot's truecolour pixels dithered whole into lines.direct, when the
// slot keeps them at the size of its lines. Returns 1 (also with none
// kept), or 0 when memory ran out.
static int map_direct_begin(MapLines &lines, const PalEngine &engine, int slot, int32_t width,
                            int32_t height) {
    const FmtTruecolourImage &image = engine.images.slot[slot].direct;
    lines.image = nullptr;
    const size_t pixels = static_cast<size_t>(int64_t(image.width) * image.height);
    if (image.width != width || image.height != height || pixels < 1 ||
        image.rgba.size() != pixels * FMT_RGBA_SIZE)
        return 1;
    const std::unique_ptr<PalRgb8[]> rgb(new (std::nothrow) PalRgb8[pixels]);
    lines.direct.reset(new (std::nothrow) uint8_t[pixels]);
    if (!rgb || !lines.direct) return 0;
    const uint8_t *from = image.rgba.data();
    for (size_t i = 0; i < pixels; i++, from += FMT_RGBA_SIZE)
        rgb[i] = {.r = from[0], .g = from[1], .b = from[2]};
    const PalDitherImage whole = {.pixels = rgb.get(), .width = width, .height = height};
    if (!pal_dither(whole, *engine.map.nearest, engine.map.dither, lines.direct.get())) return 0;
    for (int v = 0; v < MAP_ENTRIES; v++) {
        const uint8_t *c = engine.quality.source[slot][v];
        lines.own[v] = {.r = c[0], .g = c[1], .b = c[2]};
    }
    lines.image = &image;
    return 1;
}

// Line y of a truecolour image's own pixels dithered (map_direct_begin), in
// place of the indices of its indexed form.
static void map_direct_next(const MapLines &lines, uint8_t *line, int32_t y, int32_t width) {
    const size_t at = static_cast<size_t>(int64_t(y) * width);
    const uint8_t *got = lines.direct.get() + at;
    const uint8_t *rgba = lines.image->rgba.data() + at * FMT_RGBA_SIZE;
    for (int32_t x = 0; x < width; x++, rgba += FMT_RGBA_SIZE) {
        const int v = line[x];
        const PalRgb8 &own = lines.own[v];
        const bool kept =
            lines.kept[v] >= 0 &&
            (v == lines.key || (own.r == rgba[0] && own.g == rgba[1] && own.b == rgba[2]));
        line[x] = kept ? static_cast<uint8_t>(lines.kept[v]) : lines.final_of[got[x]];
    }
}

static int map_lines_begin(MapLines &lines, const PalEngine &engine, int slot, int32_t width,
                           int32_t height) {
    const PalMapState &map = engine.map;
    for (int v = 0; v < MAP_ENTRIES; v++)
        lines.colours[v] = map_source(engine, slot, v);
    lines.final_of = map.final_of;
    // Transparent and pinned pixels are no colour to dither: they keep their
    // own entry, and in a diffusion take no error and spread none.
    for (int v = 0; v < MAP_ENTRIES; v++)
        lines.kept[v] = static_cast<int16_t>(pal_keys_pinned_entry(engine, slot, v));
    const int key = map_key_of(engine, slot);
    if (key >= 0) lines.kept[key] = static_cast<int16_t>(map_key_entry(engine, slot, key));
    lines.key = static_cast<int16_t>(key);
    if (!map_direct_begin(lines, engine, slot, width, height)) return 0;
    if (lines.image) return 1;
    lines.n = pal_dither_pattern_size(map.dither.kind);
    if (lines.n == 0) {
        lines.got.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width)]);
        for (int v = 0; v < MAP_ENTRIES; v++)
            lines.exact_of[v] =
                static_cast<int16_t>(pal_nearest_exact(*map.nearest, lines.colours[v]));
        for (int v = 0; v < MAP_ENTRIES; v++)
            if (lines.kept[v] >= 0) lines.exact_of[v] = 0; // any entry: its pixels are set after
        return lines.got && pal_diffusion_begin(&lines.diffusion, *map.nearest, map.dither, width);
    }
    const size_t cells = static_cast<size_t>(lines.n) * static_cast<size_t>(lines.n);
    lines.table.reset(new (std::nothrow) uint8_t[MAP_ENTRIES * cells]);
    if (!lines.table || !pal_dither_pattern_table(lines.colours, MAP_ENTRIES, *map.nearest,
                                                  map.dither, lines.table.get()))
        return 0;
    for (size_t i = 0; i < MAP_ENTRIES * cells; i++)
        lines.table[i] = map.final_of[lines.table[i]];
    for (int v = 0; v < MAP_ENTRIES; v++)
        if (lines.kept[v] >= 0)
            std::fill_n(lines.table.get() + v * cells, cells, static_cast<uint8_t>(lines.kept[v]));
    return 1;
}

// Line y (the lines come in order from the top) of width indices, in place.
static void map_lines_next(MapLines &lines, uint8_t *line, int32_t y, int32_t width) {
    if (lines.image) return map_direct_next(lines, line, y, width);
    if (lines.n == 0) {
        uint8_t *got = lines.got.get();
        pal_diffusion_indexed_line(lines.diffusion, line, lines.colours, lines.exact_of, got);
        const int16_t *kept = lines.kept;
        const uint8_t *final_of = lines.final_of;
        for (int32_t x = 0; x < width; x++) {
            const int16_t keep = kept[line[x]];
            line[x] = keep >= 0 ? static_cast<uint8_t>(keep) : final_of[got[x]];
        }
        return;
    }
    const int32_t mask = lines.n - 1; // a mask in place of a division a pixel
    const size_t cells = static_cast<size_t>(lines.n) * static_cast<size_t>(lines.n);
    const uint8_t *row = lines.table.get() + static_cast<size_t>(y & mask) * lines.n;
    for (int32_t x = 0; x < width; x++)
        line[x] = row[line[x] * cells + static_cast<size_t>(x & mask)];
}

static int map_no_memory(const char *path, PalFailure *failure) {
    errno = ENOMEM;
    pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr);
    return 0;
}

// The slot's image decoded whole and dithered, in the output palette's order.
static int map_dither_image(const PalEngine &engine, int slot, const char *path, FmtPcxImage *image,
                            PalFailure *failure) {
    const ImageSlot &source = engine.images.slot[slot];
    const char *reason = nullptr;
    if (!source.buffer ||
        !fmt_pcx_decode(source.buffer.get(), static_cast<int32_t>(source.size), image, &reason))
        return pal_fail(failure, PAL_FAILURE_REFUSED, path, reason), 0;
    const std::unique_ptr<MapLines> lines(new (std::nothrow) MapLines);
    if (!lines || !map_lines_begin(*lines, engine, slot, image->width, image->height))
        return map_no_memory(path, failure);
    for (int32_t y = 0; y < image->height; y++)
        map_lines_next(*lines, image->pixels.get() + int64_t(y) * image->width, y, image->width);
    return 1;
}

// Ends a write that failed half-way: the temporary file goes.
static int map_refuse(FmtFileWriter *writer, const char *path, const char *reason,
                      PalFailure *failure) {
    PalFailure ignored = {};
    if (!writer->error) writer->error = EINVAL;
    fmt_write_end(writer, &ignored);
    pal_fail(failure, PAL_FAILURE_REFUSED, path, reason);
    return 0;
}

// A dithered PCX output, a band of lines at a time: each line decoded, its
// pixels dithered, encoded as fmt_pcx_encode encodes it, so that the bytes
// are those of the whole image's encoding.
static int map_stream(const PalEngine &engine, int slot, const char *path, PalFailure *failure) {
    const ImageSlot &source = engine.images.slot[slot];
    FmtPcxLines lines;
    const char *reason = nullptr;
    if (!source.buffer || !fmt_pcx_lines_begin(source.buffer.get(),
                                               static_cast<int32_t>(source.size), &lines, &reason))
        return pal_fail(failure, PAL_FAILURE_REFUSED, path, reason), 0;
    const int32_t length = lines.line_bytes, width = lines.width, height = lines.height;
    const int32_t band =
        static_cast<int32_t>(std::clamp<int64_t>(MAP_BAND_PIXELS / length, 1, height));
    const std::unique_ptr<MapLines> mapper(new (std::nothrow) MapLines);
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
    std::unique_ptr<uint8_t[]> codes(new (std::nothrow)
                                         uint8_t[2 * static_cast<size_t>(length) * band]);
    if (!mapper || !line || !codes || !map_lines_begin(*mapper, engine, slot, width, height))
        return map_no_memory(path, failure);
    FmtFileWriter writer;
    if (!fmt_write_begin(path, &writer, failure)) return 0;
    int ok = fmt_write_piece(&writer, source.buffer.get(), FMT_PCX_HEADER_SIZE);
    for (int32_t y = 0; ok && y < height;) {
        int64_t count = 0;
        for (int32_t k = 0; k < band && y < height; k++, y++) {
            if (!fmt_pcx_next_line(&lines, line.get(), &reason))
                return map_refuse(&writer, path, reason, failure);
            map_lines_next(*mapper, line.get(), y, width);
            std::memset(line.get() + width, 0, static_cast<size_t>(length - width));
            count += fmt_pcx_encode_line(line.get(), length, codes.get() + count);
        }
        ok = fmt_write_piece(&writer, codes.get(), count);
    }
    const uint8_t marker = FMT_PCX_PALETTE_MARKER;
    ok = ok && fmt_write_piece(&writer, &marker, 1);
    ok = ok && fmt_write_piece(&writer, engine.merged.colour[0], FMT_PCX_PALETTE_SIZE);
    (void)ok; // a failed piece leaves the writer's error, which fmt_write_end reports
    return fmt_write_end(&writer, failure);
}

// The order's composition: first, then second over first's new places.
static void map_compose(const PalOrder &first, const PalOrder &second, PalOrder *out) {
    out->count = second.count;
    for (int i = 0; i < PAL_ORDER_ENTRIES; i++) {
        const int16_t middle = first.new_of[i];
        out->new_of[i] = middle == PAL_ORDER_NONE ? PAL_ORDER_NONE : second.new_of[middle];
        const int16_t back = second.old_of[i];
        out->old_of[i] = back == PAL_ORDER_NONE ? PAL_ORDER_NONE : first.old_of[back];
    }
}

static uint8_t map_place(const PalOrder &order, int entry) {
    const int16_t place = order.new_of[entry];
    return static_cast<uint8_t>(place == PAL_ORDER_NONE ? 0 : place);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_map_active(const PalMapOptions &options) {
    return map_dither_asked(options.dither) || options.distance != PalDistance::rgb ||
           options.sort != PalSort::none || options.drop_unused || map_depth_given(options);
}

uint8_t pal_depth_snap(uint8_t value, int bits) {
    if (bits >= PAL_DEPTH_MOST_BITS || bits < 1) return value;
    const int levels = 1 << bits;
    int best = 0, best_apart = 256;
    for (int q = 0; q < levels; q++) {
        int expanded = 0;
        for (int shift = PAL_DEPTH_MOST_BITS - bits; shift > -bits; shift -= bits)
            expanded |= shift >= 0 ? q << shift : q >> -shift;
        const int apart = std::abs(expanded - value);
        if (apart < best_apart) best_apart = apart, best = expanded;
    }
    return static_cast<uint8_t>(best);
}

void pal_map_begin(PalEngine &engine, const PalMapOptions &options) {
    engine.map.distance = options.distance;
    std::copy_n(options.depth, 3, engine.map.depth);
}

void pal_map_masks(const PalEngine &engine, const PalOperation &operation, PalEntryMask *excluded,
                   PalEntryMask *pinned) {
    *excluded = pal_keys_blocked_mask(engine, operation);
    *pinned = *excluded;
    if (!engine.pin_run.active) return;
    for (int k = 0; k < engine.pins.fixed_count; k++)
        pal_mask_set(pinned, engine.pins.fixed[k].index);
}

int pal_map_prepare(PalEngine &engine, const PalOperation &operation, const PalMapOptions &options,
                    int quality) {
    PalMapState &map = engine.map;
    map.quality = static_cast<int16_t>(quality);
    map.dithered = 0;
    map.direct_plain = 0;
    map.dither = options.dither;
    map.nearest.reset();
    for (int j = 0; j < MAP_ENTRIES; j++)
        map.final_of[j] = static_cast<uint8_t>(j);
    const int length = engine.output.length;
    if (length < 1) return 1;
    PalEntryMask excluded, pinned;
    pal_map_masks(engine, operation, &excluded, &pinned);
    const bool snapped = map_depth_given(options);
    if (snapped) {
        for (int j = 0; j < length; j++)
            if (!pal_mask_has(pinned, j)) map_snap(engine.merged.colour[j], options);
        DefaultPalette &given = engine.default_palette;
        if (operation.default_palette)
            for (int j = 0; j < given.length && j < MAP_ENTRIES; j++)
                if (!pal_mask_has(pinned, j)) map_snap(given.colour[j], options);
        engine.output.exact = 0; // the colours are the depth's, not the images'
        if (quality && !pal_quality_refresh_usable(engine)) return 0;
    }
    const bool dithered = map_dither_asked(options.dither);
    const bool remapped = snapped || options.distance != PalDistance::rgb;
    if (!dithered && !remapped) return 1;
    // The diffusions meet a new colour at nearly every pixel: their finder
    // answers per cell of 18-bit colour, each cell worked out once for all
    // the outputs (exact colours still take their own entry).
    const bool diffuses = dithered && pal_dither_pattern_size(options.dither.kind) == 0;
    const PalNearestMode mode = diffuses ? PalNearestMode::cells : PalNearestMode::exact;
    std::unique_ptr<PalNearest> nearest =
        map_finder(engine, length, excluded, options.distance, mode);
    if (!nearest) return 0;
    if (remapped) {
        const std::unique_ptr<PalNearest> exact =
            mode == PalNearestMode::exact
                ? nullptr
                : map_finder(engine, length, excluded, options.distance, PalNearestMode::exact);
        const PalNearest &finder = exact ? *exact : *nearest;
        if (mode != PalNearestMode::exact && !exact) return 0;
        for (int s = 0; s < engine.images.count; s++)
            for (int v = 0; v < MAP_ENTRIES; v++)
                engine.images.slot[s].remap[v] =
                    static_cast<int16_t>(pal_nearest_find(finder, map_source(engine, s, v)));
    }
    if (dithered) {
        map.nearest = std::move(nearest);
        map.dithered = 1;
    }
    return 1;
}

int pal_map_dithered(const PalEngine &engine) {
    return engine.map.dithered && engine.map.nearest != nullptr;
}

int pal_map_direct(PalEngine &engine, const PalOperation &operation, const PalMapOptions &options) {
    PalMapState &map = engine.map;
    const int length = engine.output.length;
    if (pal_map_dithered(engine) || length < 1) return 1;
    bool any = false;
    for (int s = 0; s < engine.images.count; s++)
        any = any || !engine.images.slot[s].direct.rgba.empty();
    if (!any) return 1;
    PalEntryMask excluded, pinned;
    pal_map_masks(engine, operation, &excluded, &pinned);
    map.nearest = map_finder(engine, length, excluded, options.distance, PalNearestMode::exact);
    if (!map.nearest) return 0;
    map.dither = {.kind = PalDitherKind::none, .strength = 0.0f};
    map.direct_plain = 1;
    return 1;
}

int pal_map_writes_slot(const PalEngine &engine, int slot) {
    if (pal_map_dithered(engine)) return 1;
    return engine.map.direct_plain && engine.map.nearest &&
           !engine.images.slot[slot].direct.rgba.empty();
}

int pal_map_counts_pixels(const PalEngine &engine, const PalMapOptions &options, float level) {
    const bool needs = options.drop_unused || options.sort == PalSort::usage;
    return needs && (pal_map_dithered(engine) || (engine.map.quality && level > 0.0f));
}

int pal_map_count_output(const PalEngine &engine, int slot, const char *path, float level,
                         uint64_t *usage, PalFailure *failure) {
    if (!pal_map_dithered(engine))
        return pal_quality_count_dithered(engine, slot, path, level, usage, failure);
    FmtPcxImage image;
    if (!map_dither_image(engine, slot, path, &image, failure)) return 0;
    pal_count_usage(image.pixels.get(), static_cast<size_t>(int64_t(image.width) * image.height),
                    usage);
    return 1;
}

void pal_map_order(PalEngine &engine, const PalOperation &operation, const PalMapOptions &options,
                   const uint64_t *usage) {
    const int length = engine.output.length;
    if (length < 1 || (options.sort == PalSort::none && !options.drop_unused)) return;
    uint64_t counted[MAP_ENTRIES] = {};
    if (!usage) {
        for (int s = 0; s < engine.images.count; s++) {
            const int16_t *remap = engine.images.slot[s].remap;
            for (int v = 0; v < MAP_ENTRIES; v++) {
                const int64_t pixels = engine.quality.counts[s][v];
                if (pixels > 0)
                    counted[map_output_entry(engine, remap[v])] += static_cast<uint64_t>(pixels);
            }
        }
        usage = counted;
    }
    PalEntryMask excluded, pinned;
    pal_map_masks(engine, operation, &excluded, &pinned);
    PalRgb8 palette[MAP_ENTRIES];
    for (int j = 0; j < length; j++) {
        const uint8_t *rgb = engine.merged.colour[j];
        palette[j] = {.r = rgb[0], .g = rgb[1], .b = rgb[2]};
    }
    PalOrder order;
    if (!pal_sort_order(palette, length, pinned, usage, options.sort, &order)) return;
    if (options.drop_unused) {
        uint64_t sorted_usage[MAP_ENTRIES] = {};
        for (int j = 0; j < length; j++)
            sorted_usage[order.new_of[j]] = usage[j];
        PalOrder drop;
        if (!pal_drop_unused_order(length, pinned, sorted_usage, &drop)) return;
        if (drop.count < 1) drop.count = 1; // one black entry: a palette is never empty
        const PalOrder sorted = order;
        map_compose(sorted, drop, &order);
    }
    PalRgb8 ordered[MAP_ENTRIES];
    pal_order_palette(order, palette, ordered);
    const int count = order.count;
    for (int j = 0; j < length; j++) {
        const PalRgb8 c = j < count ? ordered[j] : PalRgb8{0, 0, 0};
        engine.merged.colour[j][0] = c.r, engine.merged.colour[j][1] = c.g,
        engine.merged.colour[j][2] = c.b;
    }
    for (int s = 0; s < engine.images.count; s++)
        for (int16_t &e : engine.images.slot[s].remap)
            e = map_place(order, map_output_entry(engine, e));
    PalQualityUsable &usable = engine.quality.usable;
    if (engine.map.quality)
        for (int j = 0; j < usable.length; j++)
            usable.entry[j] = map_place(order, usable.entry[j]);
    for (int j = 0; j < MAP_ENTRIES; j++)
        engine.map.final_of[j] = map_place(order, engine.map.final_of[j]);
    engine.output.length = static_cast<int16_t>(count);
    if (operation.default_palette) {
        DefaultPalette &given = engine.default_palette;
        std::memcpy(given.colour, engine.merged.colour, sizeof given.colour);
        if (options.drop_unused || given.length > count) given.length = static_cast<int16_t>(count);
    }
    if (operation.kind != PalOperationKind::Force) {
        if (options.drop_unused || engine.merged.length <= MAP_ENTRIES)
            engine.merged.length = static_cast<int16_t>(count);
        pal_mark_end(engine);
    }
}

int pal_map_remap_finder(const PalEngine &engine, const PalOperation &operation,
                         const PalMapOptions &options, std::unique_ptr<PalNearest> *finder) {
    finder->reset();
    const int length = engine.output.length;
    if (length < 1 || (!map_depth_given(options) && options.distance == PalDistance::rgb)) return 1;
    PalEntryMask excluded, pinned;
    pal_map_masks(engine, operation, &excluded, &pinned);
    *finder = map_finder(engine, length, excluded, options.distance, PalNearestMode::exact);
    return *finder != nullptr;
}

void pal_map_place_slot(PalEngine &engine, int slot, const PalNearest *finder) {
    const PalMapState &map = engine.map;
    int16_t *remap = engine.images.slot[slot].remap;
    for (int v = 0; v < MAP_ENTRIES; v++) {
        if (finder) {
            remap[v] = map.final_of[pal_nearest_find(*finder, map_source(engine, slot, v))];
            continue;
        }
        const int kept = pal_keys_pinned_entry(engine, slot, v);
        if (kept >= 0) remap[v] = map.final_of[kept];
    }
}

void pal_map_count_remapped(const PalEngine &engine, int slot, uint64_t *usage) {
    const int16_t *remap = engine.images.slot[slot].remap;
    for (int v = 0; v < MAP_ENTRIES; v++) {
        const int64_t pixels = engine.quality.counts[slot][v];
        if (pixels > 0) usage[map_output_entry(engine, remap[v])] += static_cast<uint64_t>(pixels);
    }
}

int pal_map_write_dithered(const PalEngine &engine, int slot, const char *path,
                           PalFailure *failure) {
    if (pal_output_kind(engine, slot) == FmtImageKind::pcx)
        return map_stream(engine, slot, path, failure);
    FmtPcxImage image;
    const int key = map_key_of(engine, slot);
    const int transparent = key >= 0 ? map_key_entry(engine, slot, key) : -1;
    return map_dither_image(engine, slot, path, &image, failure) &&
           pal_write_keyed_pixels_to(engine, slot, path, image, transparent, failure);
}

int pal_map_dither_indexed(const PalEngine &engine, int slot, const char *path,
                           FmtIndexedImage *out, PalFailure *failure) {
    FmtPcxImage image;
    const int key = map_key_of(engine, slot);
    const int transparent = key >= 0 ? map_key_entry(engine, slot, key) : -1;
    return map_dither_image(engine, slot, path, &image, failure) &&
           pal_output_indexed(engine, image.pixels.get(), image.width, image.height, transparent,
                              out);
}
