// The four operations' engine steps.
#include "palette/operations.hpp"

#include <cstring>

#include "palette/reduce.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int32_t PAL_FAR_DISTANCE = 16003008; // more than any squared distance
constexpr int PAL_DEFAULT_ENTRIES = 256;

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// Force and Augment: merged colour -> its index in the new palette.
static int16_t pal_translation[PAL_MAX_COLOURS];

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Replaces every remap entry e of the operation's slots by pal_translation[e].
static void pal_translate_remaps() {
    for (int s = 0; s < pal_engine.images.count; s++) {
        for (int16_t &e : pal_engine.images.slot[s].remap) {
            if (e >= 0 && e < PAL_MAX_COLOURS) e = pal_translation[e];
        }
    }
}

// The output palette becomes the default palette, all of its 256 entries.
static void pal_take_default_palette() {
    std::memcpy(pal_engine.merged.colour, pal_engine.default_palette.colour,
                sizeof pal_engine.default_palette.colour);
}

static bool pal_is_reserved(int j) {
    return pal_engine.reserved.entry[j] != 0;
}

// The first default entry, not reserved, exactly equal to merged colour i, or -1.
static int pal_find_default(int i) {
    for (int j = 0; j < pal_engine.default_palette.length; j++) {
        if (pal_is_reserved(j)) continue;
        if (std::memcmp(pal_engine.default_palette.colour[j], pal_engine.merged.colour[i], 3) == 0)
            return j;
    }
    return -1;
}

// Where Augment appends its next colour: the first place at or behind the
// default length that is not reserved; PAL_DEFAULT_ENTRIES when none is left.
static int pal_free_place() {
    int j = pal_engine.default_palette.length;
    while (j < PAL_DEFAULT_ENTRIES && pal_is_reserved(j))
        j++;
    return j;
}

// Makes the default length reach to the last reserved entry.
static void pal_cover_reserved() {
    DefaultPalette &palette = pal_engine.default_palette;
    for (int j = PAL_DEFAULT_ENTRIES - 1; j >= palette.length; j--) {
        if (!pal_is_reserved(j)) continue;
        palette.length = static_cast<int16_t>(j + 1);
        return;
    }
}

// ---------------------------------------------------------------------------
// Public functions: Squeeze and Blend
// ---------------------------------------------------------------------------

int pal_set_target_length(int asked) {
    pal_engine.target_length = static_cast<int16_t>(asked > 256 ? 256 : asked < 0 ? 0 : asked);
    return pal_engine.target_length;
}

int pal_squeeze_reduce() {
    std::memset(pal_engine.merged.weight, 0, static_cast<size_t>(pal_engine.merged.length));
    return pal_reduce(pal_engine.target_length);
}

int pal_blend_needs_reduction() {
    return pal_engine.merged.length > pal_engine.target_length;
}

int pal_blend_reduce() {
    for (int i = 0; i < pal_engine.merged.length; i++) {
        const bool first = i < pal_engine.merged.first_length;
        pal_engine.merged.weight[i] = first ? PAL_FIRST_IMAGE_WEIGHT : PAL_LATER_IMAGE_WEIGHT;
    }
    return pal_reduce(pal_engine.target_length);
}

// ---------------------------------------------------------------------------
// Public functions: Force and Augment
// ---------------------------------------------------------------------------

int pal_nearest_default(int k) {
    const uint8_t *c = pal_engine.merged.colour[k];
    int32_t best_distance = PAL_FAR_DISTANCE;
    int best = 0;
    for (int j = 0; j < pal_engine.default_palette.length; j++) {
        if (pal_is_reserved(j)) continue;
        const uint8_t *p = pal_engine.default_palette.colour[j];
        const int dr = p[0] - c[0], dg = p[1] - c[1], db = p[2] - c[2];
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d == 0) return j;
        if (d < best_distance) best_distance = d, best = j;
    }
    return best;
}

int pal_default_has_choice() {
    for (int j = 0; j < pal_engine.default_palette.length; j++)
        if (!pal_is_reserved(j)) return 1;
    return 0;
}

void pal_force_fit() {
    for (int i = 0; i < pal_engine.merged.length; i++)
        pal_translation[i] = static_cast<int16_t>(pal_nearest_default(i));
    pal_take_default_palette();
    pal_translate_remaps();
}

void pal_augment_fit() {
    DefaultPalette &palette = pal_engine.default_palette;
    for (int i = 0; i < pal_engine.merged.length; i++) {
        const int place = pal_free_place();
        if (place >= PAL_DEFAULT_ENTRIES) {
            pal_translation[i] = static_cast<int16_t>(pal_nearest_default(i));
            continue;
        }
        int j = pal_find_default(i);
        if (j < 0) {
            j = place;
            palette.length = static_cast<int16_t>(place + 1);
            std::memcpy(palette.colour[j], pal_engine.merged.colour[i], 3);
        }
        pal_translation[i] = static_cast<int16_t>(j);
    }
    pal_cover_reserved();
    pal_take_default_palette();
    pal_engine.merged.length = palette.length;
    pal_translate_remaps();
}
