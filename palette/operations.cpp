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
// Internal helpers
// ---------------------------------------------------------------------------

// Replaces every remap entry e of the operation's slots by its translation.
static void pal_translate_remaps(PalEngine &engine) {
    // Entries outside 0 to PAL_MAX_COLOURS - 1 are no index into translation and stay as they are.
    // Each remap must pass through here once per fitting, because a second pass would translate
    // indices that are already new.
    for (int s = 0; s < engine.images.count; s++) {
        for (int16_t &e : engine.images.slot[s].remap) {
            if (e >= 0 && e < PAL_MAX_COLOURS) e = engine.translation[e];
        }
    }
}

// The output palette becomes the default palette, all of its 256 entries.
static void pal_take_default_palette(PalEngine &engine) {
    // The size is that of the default palette's colours, 768 bytes, so merged colours behind the
    // first 256 keep their contents. Callers need their translation finished first, since this
    // overwrites the colours it is computed from.
    std::memcpy(engine.merged.colour, engine.default_palette.colour,
                sizeof engine.default_palette.colour);
}

static bool pal_is_reserved(const PalEngine &engine, int j) {
    return engine.reserved.entry[j] != 0;
}

// The first default entry, not reserved, exactly equal to merged colour i, or -1.
static int pal_find_default(const PalEngine &engine, int i) {
    for (int j = 0; j < engine.default_palette.length; j++) {
        if (pal_is_reserved(engine, j)) continue;
        // All 3 bytes have to agree; a colour that differs in one low bit counts as missing.
        if (std::memcmp(engine.default_palette.colour[j], engine.merged.colour[i], 3) == 0)
            return j;
    }
    return -1;
}

// Where Augment appends its next colour: the first place at or behind the
// default length that is not reserved; PAL_DEFAULT_ENTRIES when none is left.
static int pal_free_place(const PalEngine &engine) {
    // Places below the length are in use already, so the search begins at the length itself. With
    // length 10 and entries 10 and 11 reserved it gives 12.
    int j = engine.default_palette.length;
    while (j < PAL_DEFAULT_ENTRIES && pal_is_reserved(engine, j))
        j++;
    return j;
}

// Makes the default length reach to the last reserved entry.
static void pal_cover_reserved(PalEngine &engine) {
    DefaultPalette &palette = engine.default_palette;
    // Walking down from 255 makes the first reserved entry met the last one. With length 16 and
    // entries 20 and 30 reserved, the length becomes 31; with none at or behind the length it
    // stays 16.
    for (int j = PAL_DEFAULT_ENTRIES - 1; j >= palette.length; j--) {
        if (!pal_is_reserved(engine, j)) continue;
        palette.length = static_cast<int16_t>(j + 1);
        return;
    }
}

// ---------------------------------------------------------------------------
// Public functions: Squeeze and Blend
// ---------------------------------------------------------------------------

int pal_set_target_length(PalEngine &engine, int asked) {
    // The clamp comes before the cast, so a large number cannot wrap in 16 bits: 70000 gives 256.
    engine.target_length = static_cast<int16_t>(asked > 256 ? 256 : asked < 0 ? 0 : asked);
    return engine.target_length;
}

int pal_squeeze_reduce(PalEngine &engine) {
    std::memset(engine.merged.weight, 0, static_cast<size_t>(engine.merged.length));
    return pal_reduce(engine, engine.target_length);
}

int pal_blend_needs_reduction(const PalEngine &engine) {
    // A merged length equal to the target already fits and needs no reduction.
    return engine.merged.length > engine.target_length;
}

int pal_blend_reduce(PalEngine &engine) {
    for (int i = 0; i < engine.merged.length; i++) {
        // Colours of the first image stand in front in the merged list, so the index alone tells
        // which weight applies.
        const bool first = i < engine.merged.first_length;
        engine.merged.weight[i] = first ? PAL_FIRST_IMAGE_WEIGHT : PAL_LATER_IMAGE_WEIGHT;
    }
    return pal_reduce(engine, engine.target_length);
}

// ---------------------------------------------------------------------------
// Public functions: Force and Augment
// ---------------------------------------------------------------------------

int pal_nearest_default(const PalEngine &engine, int k) {
    const uint8_t *c = engine.merged.colour[k];
    // The largest possible distance is 3 * 255 * 255 = 195075, so the first entry examined
    // replaces this start value.
    int32_t best_distance = PAL_FAR_DISTANCE;
    int best = 0;
    for (int j = 0; j < engine.default_palette.length; j++) {
        if (pal_is_reserved(engine, j)) continue;
        const uint8_t *p = engine.default_palette.colour[j];
        const int dr = p[0] - c[0], dg = p[1] - c[1], db = p[2] - c[2];
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d == 0) return j;
        // The strict comparison leaves a tie with the entry found earlier, which has the lower
        // index.
        if (d < best_distance) best_distance = d, best = j;
    }
    return best;
}

int pal_default_has_choice(const PalEngine &engine) {
    for (int j = 0; j < engine.default_palette.length; j++)
        if (!pal_is_reserved(engine, j)) return 1;
    return 0;
}

void pal_force_fit(PalEngine &engine) {
    for (int i = 0; i < engine.merged.length; i++)
        engine.translation[i] = static_cast<int16_t>(pal_nearest_default(engine, i));
    // The translation has to be complete before this call: pal_nearest_default reads the merged
    // colours that are overwritten here.
    pal_take_default_palette(engine);
    pal_translate_remaps(engine);
}

void pal_augment_fit(PalEngine &engine) {
    DefaultPalette &palette = engine.default_palette;
    for (int i = 0; i < engine.merged.length; i++) {
        // The place is looked up anew for each colour, as every append moves the length.
        const int place = pal_free_place(engine);
        if (place >= PAL_DEFAULT_ENTRIES) {
            // Without a free place the nearest search still returns an exact match at once, so a
            // colour already present keeps its entry here too.
            engine.translation[i] = static_cast<int16_t>(pal_nearest_default(engine, i));
            continue;
        }
        int j = pal_find_default(engine, i);
        if (j < 0) {
            j = place;
            // Growing to place + 1 takes in the reserved entries that were passed over: from
            // length 10 with 10 and 11 reserved, the colour goes to 12 and the length to 13. Later
            // merged colours can then match the appended one.
            palette.length = static_cast<int16_t>(place + 1);
            std::memcpy(palette.colour[j], engine.merged.colour[i], 3);
        }
        engine.translation[i] = static_cast<int16_t>(j);
    }
    // This has to precede the merged length below, which would otherwise miss reserved entries
    // behind the last colour.
    pal_cover_reserved(engine);
    pal_take_default_palette(engine);
    engine.merged.length = palette.length;
    pal_translate_remaps(engine);
}
