// The colour table and the hardware palette.
#include "gfx/colour.hpp"

#include <allegro.h>

#include <cstring>

#include "data/colours.hpp"
#include "gfx/colour_internal.hpp"
#include "gfx/refresh.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// Larger than any squared distance between two 6-bit colours (3 * 63 * 63).
constexpr int COLOUR_FAR = 63 * 63 * 63;
// Squared distance up to which an entry counts as the same colour.
constexpr int COLOUR_SAME = 3;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The whole module state; one record so that it is built at compile time.
struct ColourState {
    RGB table[GFX_COLOUR_COUNT]; // 6-bit r, g, b and a filler byte: an Allegro palette
    int used;                    // entries in use, counted from entry 0 (0 to 256)
    int default_used;            // what resetting the count restores
    unsigned char default_rgb[GFX_DEFAULT_COLOUR_COUNT][3]; // 0 and 1 follow the mode
};

static constexpr RGB colour_to_6bit(const uint8_t *rgb) {
    return {static_cast<unsigned char>(rgb[0] >> 2), static_cast<unsigned char>(rgb[1] >> 2),
            static_cast<unsigned char>(rgb[2] >> 2), 0};
}

// Entries 0 to 15 and the triplets from the defaults, the rest 0, 0, 0.
static constexpr ColourState colour_initial_state() {
    ColourState s{};
    for (int i = 0; i < GFX_DEFAULT_COLOUR_COUNT; i++) {
        s.table[i] = colour_to_6bit(GFX_DEFAULT_RGB[i]);
        for (int c = 0; c < 3; c++)
            s.default_rgb[i][c] = GFX_DEFAULT_RGB[i][c];
    }
    s.used = s.default_used = GFX_DEFAULT_COLOUR_COUNT;
    return s;
}

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static constinit ColourState colours = colour_initial_state();

static_assert(sizeof(RGB) == 4, "the table is handed to set_palette as it is");

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int colour_distance(const RGB &a, const RGB &b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

static void colour_store(int index, const unsigned char *rgb) {
    colours.table[index] = colour_to_6bit(rgb);
    if (index >= colours.used) colours.used = index + 1;
}

// NOTE: entry 0 is never examined, so a match is never 0; only a used count
// of 0 lets a new colour be appended at index 0.
static int colour_allocate(const unsigned char *rgb, int same) {
    const RGB wanted = colour_to_6bit(rgb);
    int best = COLOUR_FAR, best_index = 0;
    for (int i = 1; i < colours.used; i++) {
        const int d = colour_distance(colours.table[i], wanted);
        if (d <= same) return i;
        if (d < best) best = d, best_index = i;
    }
    if (colours.used < GFX_COLOUR_COUNT) {
        colour_store(colours.used, rgb);
        return colours.used - 1;
    }
    return best_index;
}

// ---------------------------------------------------------------------------
// Public functions: mode changes and the hardware palette
// ---------------------------------------------------------------------------

void gfx_colours_set_mode_pair(int mode_zero) {
    static const unsigned char black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    const unsigned char *first = mode_zero ? black : white;
    const unsigned char *second = mode_zero ? white : black;
    colours.table[0] = colour_to_6bit(first);
    colours.table[1] = colour_to_6bit(second);
    std::memcpy(colours.default_rgb[0], first, 3);
    std::memcpy(colours.default_rgb[1], second, 3);
}

void gfx_colours_reset_counts() {
    colours.used = GFX_DEFAULT_COLOUR_COUNT;
    colours.default_used = GFX_DEFAULT_COLOUR_COUNT;
}

// NOTE: an enlarged window is brought up to date first, so that the new
// colours never show on pixels that it has not copied yet.
void gfx_apply_palette() {
    gfx_refresh();
    set_palette(colours.table);
}

// ---------------------------------------------------------------------------
// Public functions: entries
// ---------------------------------------------------------------------------

int gfx_set_colour(int index, const unsigned char *rgb) {
    if (index >= GFX_COLOUR_FIND) return colour_allocate(rgb, COLOUR_SAME);
    if (index < 0) return -1;
    colour_store(index, rgb);
    return index;
}

int gfx_allocate_exact(const unsigned char *rgb) {
    return colour_allocate(rgb, 0);
}

void gfx_get_colour(int index, unsigned char *rgb) {
    if (index < 0 || index >= GFX_COLOUR_COUNT) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    const RGB &e = colours.table[index];
    rgb[0] = static_cast<unsigned char>(e.r << 2);
    rgb[1] = static_cast<unsigned char>(e.g << 2);
    rgb[2] = static_cast<unsigned char>(e.b << 2);
}

int gfx_get_colours(unsigned char *rgb) {
    for (int i = 0; i < colours.used; i++)
        gfx_get_colour(i, rgb + 3 * i);
    return colours.used;
}

void gfx_set_colours(int start, int count, const unsigned char *rgb) {
    const long long limit = static_cast<long long>(GFX_COLOUR_COUNT) - start;
    const long long n = count < limit ? count : limit;
    for (long long i = 0; i < n; i++)
        if (start + i >= 0) colour_store(static_cast<int>(start + i), rgb + 3 * i);
    gfx_apply_palette();
}

int gfx_map_colours(int count, unsigned char *indices, const unsigned char *rgb) {
    if (count <= 1) return 1;
    for (int i = 1; i < count; i++)
        indices[i] = static_cast<unsigned char>(gfx_set_colour(GFX_COLOUR_FIND, rgb + 3 * i));
    return count;
}

// ---------------------------------------------------------------------------
// Public functions: counts and defaults
// ---------------------------------------------------------------------------

int gfx_get_colour_count() {
    return colours.used;
}

int gfx_set_colour_count(int count) {
    if (count == GFX_COLOUR_COUNT_RESET) {
        colours.used = colours.default_used;
    } else if (count >= 0 && count < GFX_COLOUR_COUNT_RESET) {
        colours.used = count;
    }
    return colours.used;
}

void gfx_default_colours() {
    gfx_set_colours(0, GFX_DEFAULT_COLOUR_COUNT, &colours.default_rgb[0][0]);
    colours.used = GFX_DEFAULT_COLOUR_COUNT;
}

const unsigned char *gfx_default_triplet(int index) {
    if (index < 0 || index >= GFX_DEFAULT_COLOUR_COUNT) return nullptr;
    return colours.default_rgb[index];
}

// ---------------------------------------------------------------------------
// Test seams
// ---------------------------------------------------------------------------

void gfx_colours_reset() {
    colours = colour_initial_state();
}
