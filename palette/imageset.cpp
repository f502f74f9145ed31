// Loading images into the engine state.
#include "palette/imageset.hpp"

#include <cassert>
#include <climits>
#include <cstring>
#include <utility>

#include "palette/keys.hpp"
#include "palette/messages.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr uint64_t PAL_DIGEST_START = 0xcbf29ce484222325u; // FNV-1a's offset basis
constexpr uint64_t PAL_DIGEST_PRIME = 0x100000001b3u;      // FNV-1a's prime

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The lookup key of a colour, or -1 when a component is not a multiple of 4
// (such entries, left by Force, never equal a loaded colour).
static int pal_colour_key(const uint8_t *rgb) {
    if ((rgb[0] | rgb[1] | rgb[2]) & FMT_COMPONENT_LOW_BITS) return -1;
    constexpr int s = FMT_COMPONENT_SHIFT;
    return (rgb[0] >> s) << 12 | (rgb[1] >> s) << 6 | (rgb[2] >> s);
}

// The engine's lookup stands in for the search of the merged list from index
// 0 upward: it is rebuilt from the list at every load, so the merge finds the
// same colour as that search would.
static void pal_lookup_rebuild(PalEngine &engine) {
    PalMergeLookup &pal_lookup = engine.lookup;
    if (++pal_lookup.generation == 0) {
        std::memset(pal_lookup.stamp, 0, sizeof pal_lookup.stamp);
        pal_lookup.generation = 1;
    }
    for (int i = 0; i < engine.merged.length; i++) {
        const int key = pal_colour_key(engine.merged.colour[i]);
        if (key < 0 || pal_lookup.stamp[key] == pal_lookup.generation) continue;
        pal_lookup.stamp[key] = pal_lookup.generation;
        pal_lookup.index[key] = static_cast<int16_t>(i);
    }
}

// The merged index of the colour, appending it when it is not listed yet.
static int pal_merge_colour(PalEngine &engine, const uint8_t *rgb, int64_t count) {
    PalMergeLookup &pal_lookup = engine.lookup;
    const int key = pal_colour_key(rgb);
    if (pal_lookup.stamp[key] == pal_lookup.generation) {
        const int i = pal_lookup.index[key];
        engine.merged.usage[i] = pal_add_usage(engine.merged.usage[i], count);
        return i;
    }
    // 40 slots of 256 colours fill the list exactly, as loading starts at slot 0.
    assert(engine.merged.length < PAL_MAX_COLOURS);
    if (engine.merged.length >= PAL_MAX_COLOURS) return 0;
    const int i = engine.merged.length++;
    std::memcpy(engine.merged.colour[i], rgb, 3);
    engine.merged.usage[i] = pal_add_usage(0, count);
    pal_lookup.stamp[key] = pal_lookup.generation;
    pal_lookup.index[key] = static_cast<int16_t>(i);
    return i;
}

// Clears the two low bits of every palette byte at the end of a checked file.
static void pal_prepare_palette(uint8_t *bytes, int64_t size) {
    uint8_t *palette = bytes + size - FMT_PCX_PALETTE_SIZE;
    for (int i = 0; i < FMT_PCX_PALETTE_SIZE; i++)
        palette[i] &= FMT_COMPONENT_MASK;
}

// A digest of the bytes: FNV-1a over 8-byte words, then the bytes left.
static uint64_t pal_digest(const uint8_t *bytes, int64_t size) {
    uint64_t digest = PAL_DIGEST_START ^ static_cast<uint64_t>(size);
    int64_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        digest = (digest ^ word) * PAL_DIGEST_PRIME;
    }
    for (; at < size; at++)
        digest = (digest ^ bytes[at]) * PAL_DIGEST_PRIME;
    return digest;
}

// Notes the exact colour of each colour of 6-bit precision the pixels use
// that no earlier palette brought: the file's own 8 bits for an image of
// another format than PCX, the prepared palette's for a PCX. A first slot
// starts the notes afresh.
static void pal_note_exact(PalEngine &engine, bool first, const FmtImageOrigin &origin,
                           const uint8_t *palette, const int64_t histogram[256]) {
    PalExactColours &exact = engine.exact;
    if (first && ++exact.generation == 0) {
        std::memset(exact.stamp, 0, sizeof exact.stamp);
        exact.generation = 1;
    }
    const bool own = origin.kind != FmtImageKind::pcx;
    for (int j = 0; j < 256; j++) {
        if (histogram[j] == 0) continue;
        const int key = pal_colour_key(palette + 3 * j);
        if (key < 0 || exact.stamp[key] == exact.generation) continue;
        exact.stamp[key] = exact.generation;
        uint8_t *rgb = exact.rgb[key];
        if (own && j < origin.colours) {
            rgb[0] = origin.exact[j].r, rgb[1] = origin.exact[j].g, rgb[2] = origin.exact[j].b;
        } else {
            std::memcpy(rgb, palette + 3 * j, 3);
        }
    }
}

// Merges the colours of a slot's palette that its pixels use, and fills its
// remap entries: empties the merged palette first for slot 0. What follows
// reads and writes the merged palette: slots in order.
static void pal_merge_slot(PalEngine &engine, int index, const uint8_t *palette,
                           const int64_t histogram[256]) {
    ImageSlot &slot = engine.images.slot[index];
    MergedPalette &merged = engine.merged;
    if (index == 0) merged.length = 0;
    pal_lookup_rebuild(engine);
    pal_note_exact(engine, index == 0, slot.origin, palette, histogram);
    pal_keys_note_slot(engine, index, palette, histogram);
    // NOTE: merged colour 0 takes the count of palette index 0 once more for
    // every image after the first; for slot 0 the first listed colour
    // overwrites it.
    merged.usage[0] = pal_add_usage(merged.usage[0], histogram[0]);
    for (int j = 0; j < 256; j++) {
        if (histogram[j] == 0) continue;
        const int i = pal_merge_colour(engine, palette + 3 * j, histogram[j]);
        slot.remap[j] = static_cast<int16_t>(i);
    }
    if (index == 0) merged.first_length = merged.length;
}

// ---------------------------------------------------------------------------
// Public functions: usage
// ---------------------------------------------------------------------------

int32_t pal_add_usage(int32_t usage, int64_t count) {
    const int64_t sum = int64_t(usage) + count;
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

// ---------------------------------------------------------------------------
// Public functions: loading
// ---------------------------------------------------------------------------

void pal_take_image(PalEngine &engine, int index, PalBuffer buffer, int64_t size) {
    pal_take_image_of(engine, index, std::move(buffer), size, FmtImageOrigin{});
}

void pal_take_image_of(PalEngine &engine, int index, PalBuffer buffer, int64_t size,
                       const FmtImageOrigin &origin) {
    ImageSlot &slot = engine.images.slot[index];
    slot.origin = origin;
    slot.direct = {};
    int64_t histogram[256];
    pal_count_pixels(buffer.get(), size, histogram);
    slot.buffer = std::move(buffer);
    slot.size = size;
    slot.palette = slot.buffer.get() + size - FMT_PCX_PALETTE_SIZE;
    pal_prepare_palette(slot.buffer.get(), size);
    pal_merge_slot(engine, index, slot.palette, histogram);
}

int pal_read_image_file(const char *path, int release, PalImageRead *image, PalFailure *failure,
                        const FmtTruecolourPlan *plan, int frame) {
    int32_t size = 0;
    if (!fmt_image_load_frame_file(path, frame, &image->buffer, &size, &image->origin, failure,
                                   plan))
        return 0;
    uint8_t *bytes = image->buffer.get();
    image->size = size;
    pal_count_pixels(bytes, size, image->histogram);
    std::memcpy(image->stored, bytes + size - FMT_PCX_PALETTE_SIZE, FMT_PCX_PALETTE_SIZE);
    pal_prepare_palette(bytes, size);
    std::memcpy(image->palette, bytes + size - FMT_PCX_PALETTE_SIZE, FMT_PCX_PALETTE_SIZE);
    image->digest = 0;
    if (release) {
        image->digest = pal_digest(bytes, size);
        image->buffer.reset();
        image->direct = {};
    }
    return 1;
}

void pal_merge_image(PalEngine &engine, int index, PalImageRead *image) {
    ImageSlot &slot = engine.images.slot[index];
    slot.buffer = std::move(image->buffer);
    slot.size = image->size;
    slot.digest = image->digest;
    slot.origin = image->origin;
    slot.palette = slot.buffer ? slot.buffer.get() + slot.size - FMT_PCX_PALETTE_SIZE : nullptr;
    slot.direct = std::move(image->direct);
    image->direct = {};
    pal_merge_slot(engine, index, image->palette, image->histogram);
}

int pal_load_image_file(PalEngine &engine, int index, const char *path, PalFailure *failure,
                        int frame) {
    PalBuffer buffer;
    int32_t size = 0;
    FmtImageOrigin origin;
    FmtTruecolourImage direct;
    const FmtTruecolourPlan plan = pal_truecolour_plan(engine, &direct);
    if (!fmt_image_load_frame_file(path, frame, &buffer, &size, &origin, failure, &plan)) return 0;
    pal_take_image_of(engine, index, std::move(buffer), size, origin);
    engine.images.slot[index].direct = std::move(direct);
    return 1;
}

int pal_image_slot_of(const PalEngine &engine, int file) {
    const int count = engine.images.count;
    int slot = 0;
    for (int f = 0; f < file && slot < count; f++) {
        const int frames = engine.images.slot[slot].origin.frames;
        slot += frames > 1 ? frames : 1;
    }
    return slot < count ? slot : count;
}

// ---------------------------------------------------------------------------
// Public functions: holding one image at a time
// ---------------------------------------------------------------------------

void pal_release_image(PalEngine &engine, int index) {
    ImageSlot &slot = engine.images.slot[index];
    slot.digest = pal_digest(slot.buffer.get(), slot.size);
    slot.buffer.reset();
    slot.palette = nullptr;
    slot.direct = {};
}

int pal_reload_image_file(PalEngine &engine, int index, const char *path, PalFailure *failure) {
    ImageSlot &slot = engine.images.slot[index];
    PalBuffer buffer;
    int32_t size = 0;
    FmtTruecolourImage direct;
    if (slot.origin.kind == FmtImageKind::gif && slot.origin.frame > 0) {
        // A later frame of an animated GIF, from the file as the threads
        // that read its other frames share it (formats/images).
        FmtImageOrigin origin;
        const FmtTruecolourPlan plan = pal_truecolour_plan(engine, &direct);
        PalFailure read = {};
        if (!fmt_image_load_frame_file(path, slot.origin.frame, &buffer, &size, &origin, &read,
                                       &plan)) {
            if (read.kind == PAL_FAILURE_SYSTEM)
                *failure = read;
            else
                pal_fail(failure, PAL_FAILURE_SYSTEM, path, PAL_MSG_CHANGED);
            return 0;
        }
    } else if (!fmt_read_file(path, &buffer, &size, failure)) {
        return 0;
    } else if (slot.origin.kind != FmtImageKind::pcx) {
        // Made again into the PCX bytes it was loaded as.
        PalBuffer made;
        int32_t made_size = 0;
        FmtImageOrigin origin;
        const FmtTruecolourPlan plan = pal_truecolour_plan(engine, &direct);
        if (!fmt_image_load_frame_bytes(path, buffer.get(), size, slot.origin.frame, &made,
                                        &made_size, &origin, nullptr, &plan) ||
            origin.kind != slot.origin.kind) {
            pal_fail(failure, PAL_FAILURE_SYSTEM, path, PAL_MSG_CHANGED);
            return 0;
        }
        buffer = std::move(made);
        size = made_size;
    }
    int same = size == slot.size && fmt_pcx_check(buffer.get(), size);
    if (same) pal_prepare_palette(buffer.get(), size);
    if (!same || pal_digest(buffer.get(), size) != slot.digest) {
        pal_fail(failure, PAL_FAILURE_SYSTEM, path, PAL_MSG_CHANGED);
        return 0;
    }
    slot.buffer = std::move(buffer);
    slot.palette = slot.buffer.get() + size - FMT_PCX_PALETTE_SIZE;
    slot.direct = std::move(direct);
    return 1;
}

void pal_free_image(PalEngine &engine, int index) {
    ImageSlot &slot = engine.images.slot[index];
    slot.buffer.reset();
    slot.palette = nullptr;
    slot.direct = {};
}

// ---------------------------------------------------------------------------
// Public functions: truecolour images
// ---------------------------------------------------------------------------

void pal_truecolour_prepare(PalEngine &engine, int force, int alpha_cut_set, int alpha_cut) {
    PalTruecolourLoad &load = engine.truecolour;
    load.alpha_cut_set = static_cast<int16_t>(alpha_cut_set != 0);
    load.alpha_cut = static_cast<int16_t>(alpha_cut);
    load.nearest_length = 0;
    const DefaultPalette &given = engine.default_palette;
    if (!force || given.length < 1) return;
    const int length = given.length < 256 ? given.length : 256;
    const bool exact = given.exact_length >= length;
    for (int i = 0; i < length; i++) {
        const uint8_t *rgb = exact ? given.exact[i] : given.colour[i];
        load.nearest[i] = {.r = rgb[0], .g = rgb[1], .b = rgb[2]};
        load.skip[i] = engine.reserved.entry[i];
    }
    load.nearest_length = static_cast<int16_t>(length);
}

void pal_truecolour_keep(PalEngine &engine, int keep) {
    engine.truecolour.keep_pixels = static_cast<int16_t>(keep != 0);
}

FmtTruecolourPlan pal_truecolour_plan(const PalEngine &engine, FmtTruecolourImage *keep) {
    const PalTruecolourLoad &load = engine.truecolour;
    FmtTruecolourPlan plan = {};
    if (load.keep_pixels) plan.keep = keep;
    if (load.alpha_cut_set) plan.alpha_cut = load.alpha_cut;
    if (load.nearest_length > 0) {
        plan.palette = load.nearest;
        plan.palette_length = load.nearest_length;
        plan.skip = load.skip;
    }
    return plan;
}
