// Key, transparent, fixed and reserved entries in a run.
#include "palette/keys.hpp"

#include <cstring>
#include <unordered_map>

#include "formats/images.hpp"
#include "formats/pcx.hpp"
#include "palette/imageset.hpp"
#include "palette/reduce.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int KEYS_ENTRIES = 256;
constexpr int16_t KEYS_SENTINEL_BASE = -2; // a pinned source's remap entry: -2 - its index
constexpr int16_t KEYS_UNPINNED = -1;
constexpr int32_t KEYS_FAR = INT32_MAX;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int16_t keys_sentinel(int index) {
    return static_cast<int16_t>(KEYS_SENTINEL_BASE - index);
}

static bool keys_is_sentinel(int16_t e) {
    return e <= KEYS_SENTINEL_BASE;
}

static uint32_t keys_pack(const uint8_t *rgb) {
    return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

static bool keys_squeeze_like(const PalOperation &operation) {
    return operation.kind == PalOperationKind::Squeeze || operation.kind == PalOperationKind::Blend;
}

// Whether a slot's colour is the given one: all 8 bits for the images of
// other formats and in the best-quality mode, at VGA precision for a PCX in
// the default mode (whose colours merge so).
static bool keys_colour_is(const PalEngine &engine, int slot, int j, const uint8_t *rgb) {
    if (engine.pin_run.quality) return std::memcmp(engine.quality.source[slot][j], rgb, 3) == 0;
    const uint8_t *own = engine.slot_colours.exact[slot][j];
    if (engine.images.slot[slot].origin.kind != FmtImageKind::pcx)
        return std::memcmp(own, rgb, 3) == 0;
    for (int c = 0; c < 3; c++)
        if (own[c] != (rgb[c] & FMT_COMPONENT_MASK)) return false;
    return true;
}

static bool keys_any_pcx_output(const PalEngine &engine, int image_format) {
    if (image_format > 0) return image_format - 1 == static_cast<int>(FmtImageKind::pcx);
    for (int s = 0; s < engine.images.count; s++)
        if (engine.images.slot[s].origin.kind == FmtImageKind::pcx) return true;
    return false;
}

// Whether a pin, a reserved entry or the range keeps a key entry off j.
static bool keys_taken(const PalEngine &engine, int j) {
    const PalPins &pins = engine.pins;
    if (j < pal_range_first(pins) || j > pal_range_last(pins)) return true;
    if (engine.pin_run.given_reserved.entry[j]) return true;
    for (int k = 0; k < pins.fixed_count; k++)
        if (pins.fixed[k].index == j) return true;
    return false;
}

// The key entry of a transparent index t (its colour rgb): t itself, or,
// when t is taken, the first key entry of that colour that another image's
// transparency already moved, else the first entry of the range that
// nothing else holds. PAL_PIN_NONE when none is left.
static int keys_transparent_entry(const PalEngine &engine, int t, const uint8_t *rgb) {
    const PalPinRun &run = engine.pin_run;
    if (!keys_taken(engine, t) && (!run.key_entry[t] || std::memcmp(run.key_rgb[t], rgb, 3) == 0))
        return t;
    for (int j = 0; j < KEYS_ENTRIES; j++)
        if (run.key_entry[j] && !keys_taken(engine, j) && std::memcmp(run.key_rgb[j], rgb, 3) == 0)
            return j;
    for (int j = 0; j < KEYS_ENTRIES; j++)
        if (!keys_taken(engine, j) && !run.key_entry[j]) return j;
    return PAL_PIN_NONE;
}

static void keys_add_entry(PalPinRun &run, int j, const uint8_t *rgb) {
    if (run.key_entry[j]) return;
    run.key_entry[j] = 1;
    std::memcpy(run.key_rgb[j], rgb, 3);
    run.key_count++;
}

// The key's sources and entries: each key source's pinned_source set to its
// entry, every other source's cleared. A key colour's pixels go to
// --key-index (0 without it); a slot's transparent pixels to --key-index
// when given, else to the slot's own transparent index, else to a free entry.
static void keys_find_key(PalEngine &engine) {
    PalPinRun &run = engine.pin_run;
    const PalPins &pins = engine.pins;
    std::memset(run.key_entry, 0, sizeof run.key_entry);
    run.key_count = 0;
    const int given = pins.key_index_given ? pins.key_index : PAL_PIN_NONE;
    const int keyed = given >= 0 ? given : 0;
    if (pins.key_colour_given) keys_add_entry(run, keyed, pins.key_colour);
    for (int s = 0; s < engine.images.count; s++) {
        const int t = engine.images.slot[s].origin.transparent;
        int transparent_to = PAL_PIN_NONE;
        if (t >= 0 && t < KEYS_ENTRIES && engine.slot_colours.count[s][t] > 0) {
            const uint8_t *rgb =
                run.quality ? engine.quality.source[s][t] : engine.slot_colours.exact[s][t];
            transparent_to = given >= 0 ? given : keys_transparent_entry(engine, t, rgb);
            if (transparent_to >= 0) keys_add_entry(run, transparent_to, rgb);
        }
        for (int j = 0; j < KEYS_ENTRIES; j++) {
            int16_t &to = run.pinned_source[s][j];
            to = KEYS_UNPINNED;
            if (engine.slot_colours.count[s][j] == 0) continue;
            if (j == t && transparent_to >= 0)
                to = static_cast<int16_t>(transparent_to);
            else if (pins.key_colour_given && keys_colour_is(engine, s, j, pins.key_colour))
                to = static_cast<int16_t>(keyed);
        }
    }
}

// In the default mode, a colour equal to a fixed one goes to that entry.
// Returns the sources pinned, the key's with them.
static int keys_pin_sources(PalEngine &engine, int quality) {
    PalPinRun &run = engine.pin_run;
    const PalPins &pins = engine.pins;
    int pinned = 0;
    for (int s = 0; s < engine.images.count; s++) {
        for (int j = 0; j < KEYS_ENTRIES; j++) {
            int16_t &to = run.pinned_source[s][j];
            if (engine.slot_colours.count[s][j] == 0) continue;
            if (to == KEYS_UNPINNED && !quality) {
                for (int k = 0; k < pins.fixed_count; k++)
                    if (keys_colour_is(engine, s, j, pins.fixed[k].rgb)) {
                        to = pins.fixed[k].index;
                        break;
                    }
            }
            pinned += to != KEYS_UNPINNED;
        }
    }
    return pinned;
}

// The entries pinned and blocked, and the room of Squeeze and Blend.
static void keys_set_entries(PalEngine &engine) {
    PalPinRun &run = engine.pin_run;
    const PalPins &pins = engine.pins;
    const int first = pal_range_first(pins), last = pal_range_last(pins);
    for (int j = 0; j < KEYS_ENTRIES; j++) {
        run.blocked[j] = run.given_reserved.entry[j] || j < first || j > last;
        run.pinned[j] = 0;
    }
    for (int k = 0; k < pins.fixed_count; k++)
        run.pinned[pins.fixed[k].index] = 1;
    for (int j = 0; j < KEYS_ENTRIES; j++)
        if (run.key_entry[j]) run.pinned[j] = run.blocked[j] = 1;
}

static int keys_free_entries(const PalPinRun &run) {
    int free = 0;
    for (int j = 0; j < KEYS_ENTRIES; j++)
        free += !run.blocked[j] && !run.pinned[j];
    return free;
}

// The distinct colours of the unpinned sources, all 8 bits or at VGA
// precision, at most limit + 1 counted.
static int keys_count_colours(const PalEngine &engine, bool exact, int limit) {
    std::unordered_map<uint32_t, int> seen;
    for (int s = 0; s < engine.images.count; s++)
        for (int j = 0; j < KEYS_ENTRIES; j++) {
            if (engine.slot_colours.count[s][j] == 0) continue;
            if (engine.pin_run.pinned_source[s][j] != KEYS_UNPINNED) continue;
            const uint8_t *rgb =
                exact ? engine.slot_colours.exact[s][j] : engine.slot_colours.vga[s][j];
            seen.emplace(keys_pack(rgb), 0);
            if (static_cast<int>(seen.size()) > limit) return limit + 1;
        }
    return static_cast<int>(seen.size());
}

// The merged list made again from the slots, as the merge makes it (in the
// order of the slots and their indices, each colour once), leaving the
// pinned sources out: their remap entries become sentinels.
static void keys_rebuild(PalEngine &engine, bool exact) {
    MergedPalette &merged = engine.merged;
    std::unordered_map<uint32_t, int> at;
    merged.length = 0;
    for (int s = 0; s < engine.images.count; s++) {
        ImageSlot &slot = engine.images.slot[s];
        for (int j = 0; j < KEYS_ENTRIES; j++) {
            const int64_t count = engine.slot_colours.count[s][j];
            if (count == 0) continue;
            const int16_t to = engine.pin_run.pinned_source[s][j];
            if (to != KEYS_UNPINNED) {
                slot.remap[j] = keys_sentinel(to);
                continue;
            }
            const uint8_t *rgb =
                exact ? engine.slot_colours.exact[s][j] : engine.slot_colours.vga[s][j];
            const auto [place, added] = at.emplace(keys_pack(rgb), merged.length);
            const int i = place->second;
            if (added) {
                merged.length++;
                std::memcpy(merged.colour[i], rgb, 3);
                merged.usage[i] = 0;
                merged.weight[i] = 0;
            }
            merged.usage[i] = pal_add_usage(merged.usage[i], count);
            slot.remap[j] = static_cast<int16_t>(i);
        }
        if (s == 0) merged.first_length = merged.length;
    }
}

// Force and Augment: the pins' colours into the default palette, and the
// entries the fitting passes by.
static void keys_pin_default(PalEngine &engine, const PalOperation &operation) {
    PalPinRun &run = engine.pin_run;
    DefaultPalette &palette = engine.default_palette;
    const PalPins &pins = engine.pins;
    const int length = palette.length;
    int last = length - 1;
    for (int k = 0; k < pins.fixed_count; k++) {
        const PalFixedColour &fixed = pins.fixed[k];
        std::memcpy(palette.colour[fixed.index], fixed.rgb, 3);
        if (fixed.index > last) last = fixed.index;
    }
    for (int j = 0; j < KEYS_ENTRIES; j++)
        if (run.key_entry[j]) {
            std::memcpy(palette.colour[j], run.key_rgb[j], 3);
            if (j > last) last = j;
        }
    PalReserved reserved = {};
    for (int j = 0; j < KEYS_ENTRIES; j++)
        reserved.entry[j] = run.blocked[j];
    if (operation.kind == PalOperationKind::Force) {
        // Entries between the palette's end and a pin behind it hold nothing.
        for (int j = length; j <= last; j++)
            if (!run.pinned[j]) {
                std::memset(palette.colour[j], 0, 3);
                run.blocked[j] = reserved.entry[j] = 1;
            }
        palette.length = static_cast<int16_t>(last + 1);
    } else {
        // Augment appends around the pins behind the palette's end.
        for (int j = length; j < KEYS_ENTRIES; j++)
            if (run.pinned[j]) reserved.entry[j] = 1;
    }
    engine.reserved = reserved;
}

// The nearest of the first count merged colours to merged colour e.
static int keys_nearest_kept(const MergedPalette &merged, int e, int count) {
    int best = 0;
    int32_t best_distance = KEYS_FAR;
    for (int i = 0; i < count; i++) {
        int32_t d = 0;
        for (int c = 0; c < 3; c++) {
            const int diff = merged.colour[i][c] - merged.colour[e][c];
            d += diff * diff;
        }
        if (d < best_distance) best_distance = d, best = i;
    }
    return best;
}

// Squeeze and Blend in the default mode: the reduced list laid out.
static void keys_lay_out_merged(PalEngine &engine) {
    MergedPalette &merged = engine.merged;
    // A reduction that fell short keeps its colours while entries are left.
    const int free = keys_free_entries(engine.pin_run);
    const int count = merged.length < free ? merged.length : free;
    uint8_t colours[KEYS_ENTRIES][3];
    std::memcpy(colours, merged.colour, sizeof(uint8_t[3]) * static_cast<size_t>(count));
    // A list the reduction could not shorten enough: its other colours go
    // to their nearest kept one.
    std::unordered_map<int, int> folded;
    for (int s = 0; s < engine.images.count; s++)
        for (int16_t &e : engine.images.slot[s].remap)
            if (e >= count && e < merged.length) {
                const auto [place, added] = folded.emplace(e, 0);
                if (added) place->second = keys_nearest_kept(merged, e, count);
                e = static_cast<int16_t>(place->second);
            }
    int16_t position[KEYS_ENTRIES] = {};
    const int length = merged.length;
    pal_keys_place(engine, colours, count, position);
    for (int s = 0; s < engine.images.count; s++) {
        for (int j = 0; j < KEYS_ENTRIES; j++) {
            int16_t &e = engine.images.slot[s].remap[j];
            if (engine.slot_colours.count[s][j] == 0 || keys_is_sentinel(e)) continue;
            e = e >= 0 && e < count && e < length ? position[e] : 0;
        }
    }
}

// Every pinned source of the slots to its entry.
static void keys_send_pinned(PalEngine &engine) {
    const PalPinRun &run = engine.pin_run;
    for (int s = 0; s < engine.images.count; s++)
        for (int j = 0; j < KEYS_ENTRIES; j++) {
            if (engine.slot_colours.count[s][j] == 0) continue;
            const int16_t to = run.pinned_source[s][j];
            if (to != KEYS_UNPINNED) engine.images.slot[s].remap[j] = to;
        }
}

// Force and Augment: the pins' colours in the output palette, the lengths
// over them.
static void keys_cover_pins(PalEngine &engine, const PalOperation &operation) {
    const PalPinRun &run = engine.pin_run;
    const PalPins &pins = engine.pins;
    int last = -1;
    for (int k = 0; k < pins.fixed_count; k++) {
        std::memcpy(engine.merged.colour[pins.fixed[k].index], pins.fixed[k].rgb, 3);
        if (pins.fixed[k].index > last) last = pins.fixed[k].index;
    }
    for (int j = 0; j < KEYS_ENTRIES; j++)
        if (run.key_entry[j]) {
            std::memcpy(engine.merged.colour[j], run.key_rgb[j], 3);
            if (j > last) last = j;
        }
    DefaultPalette &palette = engine.default_palette;
    if (palette.length <= last) palette.length = static_cast<int16_t>(last + 1);
    if (operation.kind == PalOperationKind::Augment) {
        engine.merged.length = palette.length;
        pal_mark_end(engine);
    }
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void pal_keys_note_slot(PalEngine &engine, int index, const uint8_t *palette,
                        const int64_t histogram[256]) {
    PalSlotColours &colours = engine.slot_colours;
    const FmtImageOrigin &origin = engine.images.slot[index].origin;
    const bool own = origin.kind != FmtImageKind::pcx;
    for (int j = 0; j < KEYS_ENTRIES; j++) {
        colours.count[index][j] = histogram[j];
        std::memcpy(colours.vga[index][j], palette + 3 * j, 3);
        uint8_t *rgb = colours.exact[index][j];
        if (own && j < origin.colours) {
            rgb[0] = origin.exact[j].r, rgb[1] = origin.exact[j].g, rgb[2] = origin.exact[j].b;
        } else {
            std::memcpy(rgb, palette + 3 * j, 3);
        }
    }
}

// pal_keys_prepare's steps after the key is found: whether the run is
// active, its entries, the room and the colours the operation sees.
static void keys_prepare_found(PalEngine &engine, const PalOperation &operation, int quality,
                               int image_format) {
    PalPinRun &run = engine.pin_run;
    const bool squeeze_like = keys_squeeze_like(operation);
    const bool exact_path = !quality && !keys_any_pcx_output(engine, image_format);
    const bool reserved = pal_count_reserved(engine.reserved) > 0;
    if (run.key_count == 0 && !pal_pins_any(engine.pins) && !(squeeze_like && reserved) &&
        !exact_path)
        return;
    run.active = 1;
    keys_set_entries(engine);
    const int pinned = keys_pin_sources(engine, quality);
    if (squeeze_like) {
        const int pins = engine.pins.fixed_count + run.key_count;
        int room = run.asked - pins;
        const int free = keys_free_entries(run);
        room = room < 0 ? 0 : room > free ? free : room;
        run.room = static_cast<int16_t>(room);
        engine.target_length =
            static_cast<int16_t>(quality ? room + engine.pins.fixed_count : room);
    }
    if (quality) {
        // The key's pixels take no part in the choice of colours.
        for (int s = 0; s < engine.images.count; s++)
            for (int j = 0; j < KEYS_ENTRIES; j++)
                if (run.pinned_source[s][j] != KEYS_UNPINNED) engine.quality.counts[s][j] = 0;
    } else if (exact_path &&
               (!squeeze_like || keys_count_colours(engine, true, run.room) <= run.room)) {
        keys_rebuild(engine, true);
        run.exact = 1;
        if (!squeeze_like) {
            DefaultPalette &palette = engine.default_palette;
            for (int j = 0; j < palette.exact_length && j < KEYS_ENTRIES; j++)
                std::memcpy(palette.colour[j], palette.exact[j], 3);
        }
    } else if (pinned > 0) {
        keys_rebuild(engine, false);
    }
    if (!squeeze_like) keys_pin_default(engine, operation);
}

// The start of a run's record, before its key is found.
static void keys_start(PalEngine &engine, int quality) {
    PalPinRun &run = engine.pin_run;
    run.active = 0;
    run.exact = 0;
    run.quality = static_cast<int16_t>(quality);
    run.given_reserved = engine.reserved;
    run.asked = engine.target_length;
}

void pal_keys_prepare(PalEngine &engine, const PalOperation &operation, int quality,
                      int image_format) {
    keys_start(engine, quality);
    keys_find_key(engine);
    keys_prepare_found(engine, operation, quality, image_format);
}

void pal_keys_stream_begin(PalEngine &engine) {
    keys_start(engine, 1);
    PalPinRun &run = engine.pin_run;
    const PalPins &pins = engine.pins;
    std::memset(run.key_entry, 0, sizeof run.key_entry);
    run.key_count = 0;
    const int given = pins.key_index_given ? pins.key_index : PAL_PIN_NONE;
    if (pins.key_colour_given) keys_add_entry(run, given >= 0 ? given : 0, pins.key_colour);
}

int pal_keys_stream_note(PalEngine &engine, int transparent, const uint8_t *palette,
                         int64_t counts[256]) {
    PalPinRun &run = engine.pin_run;
    const PalPins &pins = engine.pins;
    const int given = pins.key_index_given ? pins.key_index : PAL_PIN_NONE;
    int transparent_to = PAL_PIN_NONE;
    if (transparent >= 0 && transparent < KEYS_ENTRIES && counts[transparent] > 0) {
        const uint8_t *rgb = palette + 3 * transparent;
        transparent_to = given >= 0 ? given : keys_transparent_entry(engine, transparent, rgb);
        if (transparent_to >= 0) keys_add_entry(run, transparent_to, rgb);
    }
    // The key's pixels take no part in the choice of colours.
    for (int j = 0; j < KEYS_ENTRIES; j++) {
        if (counts[j] <= 0) continue;
        if ((j == transparent && transparent_to >= 0) ||
            (pins.key_colour_given && std::memcmp(palette + 3 * j, pins.key_colour, 3) == 0))
            counts[j] = 0;
    }
    return transparent_to;
}

void pal_keys_stream_prepare(PalEngine &engine, const PalOperation &operation) {
    PalPinRun &run = engine.pin_run;
    run.asked = engine.target_length;
    const int16_t count = engine.images.count;
    engine.images.count = 0;
    keys_prepare_found(engine, operation, 1, 0);
    engine.images.count = count;
}

void pal_keys_stream_place(PalEngine &engine, int slot, int transparent_entry) {
    PalPinRun &run = engine.pin_run;
    if (!run.active) return;
    const PalPins &pins = engine.pins;
    const int given = pins.key_index_given ? pins.key_index : PAL_PIN_NONE;
    const int keyed = given >= 0 ? given : 0;
    const int t = engine.images.slot[slot].origin.transparent;
    for (int j = 0; j < KEYS_ENTRIES; j++) {
        const int64_t count = engine.quality.counts[slot][j];
        engine.slot_colours.count[slot][j] = count;
        int16_t &to = run.pinned_source[slot][j];
        to = KEYS_UNPINNED;
        if (count == 0) continue;
        if (j == t && transparent_entry >= 0)
            to = static_cast<int16_t>(transparent_entry);
        else if (pins.key_colour_given && keys_colour_is(engine, slot, j, pins.key_colour))
            to = static_cast<int16_t>(keyed);
        if (to == KEYS_UNPINNED) continue;
        engine.images.slot[slot].remap[j] = to;
        engine.quality.counts[slot][j] = 0; // as the choice of colours left them
    }
}

void pal_keys_finish(PalEngine &engine, const PalOperation &operation) {
    PalPinRun &run = engine.pin_run;
    if (!run.active) return;
    if (keys_squeeze_like(operation)) {
        if (!run.quality) keys_lay_out_merged(engine);
        keys_send_pinned(engine);
        pal_mark_end(engine);
        engine.target_length = run.asked;
    } else {
        keys_send_pinned(engine);
        keys_cover_pins(engine, operation);
    }
    engine.reserved = run.given_reserved;
}

void pal_keys_place(PalEngine &engine, const uint8_t (*colours)[3], int count, int16_t *position) {
    PalPinRun &run = engine.pin_run;
    const PalPins &pins = engine.pins;
    MergedPalette &merged = engine.merged;
    std::memset(merged.colour, 0, sizeof(uint8_t[3]) * KEYS_ENTRIES);
    std::memset(run.usable, 0, sizeof run.usable);
    int last = -1;
    for (int k = 0; k < pins.fixed_count; k++) {
        const int j = pins.fixed[k].index;
        std::memcpy(merged.colour[j], pins.fixed[k].rgb, 3);
        run.usable[j] = 1;
        if (j > last) last = j;
    }
    for (int j = 0; j < KEYS_ENTRIES; j++)
        if (run.key_entry[j]) {
            std::memcpy(merged.colour[j], run.key_rgb[j], 3);
            if (j > last) last = j;
        }
    int placed = 0;
    for (int j = 0; j < KEYS_ENTRIES && placed < count; j++) {
        if (run.blocked[j] || run.pinned[j]) continue;
        std::memcpy(merged.colour[j], colours[placed], 3);
        run.usable[j] = 1;
        if (position) position[placed] = static_cast<int16_t>(j);
        placed++;
        if (j > last) last = j;
    }
    merged.length = static_cast<int16_t>(last + 1);
}

int pal_keys_fixed_colours(const PalEngine &engine, uint8_t (*fixed)[3]) {
    if (!engine.pin_run.active) return 0;
    const PalPins &pins = engine.pins;
    for (int k = 0; k < pins.fixed_count; k++)
        std::memcpy(fixed[k], pins.fixed[k].rgb, 3);
    return pins.fixed_count;
}

PalEntryMask pal_keys_blocked_mask(const PalEngine &engine, const PalOperation &operation) {
    PalEntryMask mask = {};
    const PalPinRun &run = engine.pin_run;
    const bool squeeze_like = keys_squeeze_like(operation);
    for (int j = 0; j < KEYS_ENTRIES; j++) {
        bool blocked = false;
        if (!run.active)
            blocked = !squeeze_like && engine.reserved.entry[j];
        else if (squeeze_like)
            blocked = !run.usable[j];
        else
            blocked = run.blocked[j];
        if (blocked) pal_mask_set(&mask, j);
    }
    return mask;
}

void pal_keys_tried_counts(const PalEngine &engine, int *reached, int *target) {
    const PalPinRun &run = engine.pin_run;
    if (!run.active) return;
    *reached += engine.pins.fixed_count + run.key_count;
    *target = run.asked;
}

int pal_keys_pinned_entry(const PalEngine &engine, int slot, int index) {
    const PalPinRun &run = engine.pin_run;
    if (!run.active || slot < 0 || slot >= PAL_PIN_SLOTS || index < 0 || index >= KEYS_ENTRIES)
        return -1;
    return engine.slot_colours.count[slot][index] > 0 ? run.pinned_source[slot][index] : -1;
}

int pal_keys_written_as_is(const PalEngine &engine, int entry) {
    const PalPinRun &run = engine.pin_run;
    return run.active && (run.exact || run.pinned[entry]);
}
