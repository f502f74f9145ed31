// Dithering an 8-bit RGB image to a palette.
#include "palette/dither.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int PAL_WEIGHT_SHIFT = 4;    // diffusion weights are in 16ths
// Strength is kept as an integer so that the diffusion works without floating point; 4096 stands
// for a strength of 1.
constexpr int PAL_STRENGTH_SHIFT = 12; // strength in 4096ths
// Accumulated errors carry both scales, 16 bits of fraction in all. The weights that reach one
// pixel sum to at most 16, so its error stays within 255 * 4096 * 16 = 16711680, well inside an
// int32_t.
constexpr int PAL_ERROR_SHIFT = PAL_WEIGHT_SHIFT + PAL_STRENGTH_SHIFT;
// Added before the right shift so that it rounds to the nearest whole level instead of always
// downwards.
constexpr int32_t PAL_ERROR_HALF = 1 << (PAL_ERROR_SHIFT - 1);
// Also the padding, in pixels, at each end of an error row. A tap with a larger dx needs this
// raised, or its writes leave the row.
constexpr int PAL_DIFFUSION_REACH = 2; // the farthest a tap goes sideways
constexpr int PAL_BAYER_MAX = 8;
// Must divide the 64 cells of the positional matrix evenly for each candidate to get the same
// number of cells, here four.
constexpr int PAL_CANDIDATES = 16;       // positional: candidates per pixel
constexpr int PAL_POSITIONAL_MATRIX = 8; // positional: its Bayer matrix
// The weights sum to 1000, so a grey of level v has a luma of 1000 * v and integers are enough.
constexpr int PAL_LUMA_R = 299, PAL_LUMA_G = 587, PAL_LUMA_B = 114;

// One tap of an error diffusion: where the error goes, ahead in the row's
// direction (dx) and rows below (dy), and its share in 16ths.
struct PalTap {
    // dx is mirrored on lines that run right to left. A tap with dy 0 needs a positive dx, since
    // the pixels behind it are already decided; dy indexes the error rows and so is at most 2.
    int8_t dx, dy;
    uint8_t weight;
};

// The weights sum to 16, so the whole error is passed on.
constexpr PalTap PAL_FS_TAPS[] = {
    {.dx = 1, .dy = 0, .weight = 7},
    {.dx = -1, .dy = 1, .weight = 3},
    {.dx = 0, .dy = 1, .weight = 5},
    {.dx = 1, .dy = 1, .weight = 1},
};
// The weights sum to 12, so a quarter of each error is dropped. This is the kind that needs two
// pixels of reach and a third error row.
constexpr PalTap PAL_ATKINSON_TAPS[] = {
    {.dx = 1, .dy = 0, .weight = 2},  {.dx = 2, .dy = 0, .weight = 2},
    {.dx = -1, .dy = 1, .weight = 2}, {.dx = 0, .dy = 1, .weight = 2},
    {.dx = 1, .dy = 1, .weight = 2},  {.dx = 0, .dy = 2, .weight = 2},
};
constexpr PalTap PAL_SIERRA_LITE_TAPS[] = {
    {.dx = 1, .dy = 0, .weight = 8},
    {.dx = -1, .dy = 1, .weight = 4},
    {.dx = 0, .dy = 1, .weight = 4},
};

struct PalDitherEntry {
    const char *name;
    PalDitherKind kind;
};
// Both the parser and pal_dither_name search this table. A kind added here also belongs in
// PAL_DITHER_KIND_LIST, which is written out separately for the error message.
constexpr PalDitherEntry PAL_DITHER_KINDS[] = {
    {.name = "none", .kind = PalDitherKind::none},
    {.name = "fs", .kind = PalDitherKind::fs},
    {.name = "atkinson", .kind = PalDitherKind::atkinson},
    {.name = "sierra-lite", .kind = PalDitherKind::sierra_lite},
    {.name = "bayer2", .kind = PalDitherKind::bayer2},
    {.name = "bayer4", .kind = PalDitherKind::bayer4},
    {.name = "bayer8", .kind = PalDitherKind::bayer8},
    {.name = "positional", .kind = PalDitherKind::positional},
};
constexpr const char *PAL_DITHER_KIND_LIST =
    "none, fs, atkinson, sierra-lite, bayer2, bayer4, bayer8, positional";

// ---------------------------------------------------------------------------
// Internal helpers: pieces
// ---------------------------------------------------------------------------

static uint8_t pal_clamp_component(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// The n x n Bayer matrix, row by row: M2 = {0, 2; 3, 1}, and M(2n) holds
// 4 M(n) plus 0, 2, 3 and 1 in its top left, top right, bottom left and
// bottom right quarters.
static void pal_bayer_matrix(int n, int *out) {
    // n must be a power of two up to PAL_BAYER_MAX, and out must hold n * n values. The 1 x 1
    // matrix {0} is the start that each pass doubles.
    out[0] = 0;
    constexpr int quarter_add[2][2] = {{0, 2}, {3, 1}};
    for (int size = 1; size < n; size *= 2) {
        // Built aside because every quarter reads the smaller matrix still held in out. From M2,
        // the first row of M4 comes out as 0, 8, 2, 10: 4 * 0 and 4 * 2, then the same two plus 2.
        int next[PAL_BAYER_MAX * PAL_BAYER_MAX];
        for (int y = 0; y < 2 * size; y++)
            for (int x = 0; x < 2 * size; x++)
                next[y * 2 * size + x] =
                    4 * out[(y % size) * size + x % size] + quarter_add[y / size][x / size];
        std::memcpy(out, next, sizeof(int) * static_cast<size_t>(4 * size * size));
    }
}

// The mean distance from each distinct allowed colour to its nearest other one.
static double pal_palette_spread(const PalNearest &nearest) {
    // With a single colour there is no other one to measure to, and least would stay infinite. A
    // spread of 0 makes every ordered offset 0.
    if (nearest.exact_count < 2) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < nearest.exact_count; i++) {
        // Going through exact_entry visits each distinct colour once, so duplicate palette entries
        // do not pull the mean down with distances of 0.
        const PalRgb8 c = nearest.colour[nearest.exact_entry[i]];
        double least = INFINITY;
        // Measured in rgb whatever the finder's own distance is, because the result scales offsets
        // that are added to 8-bit components.
        for (int j = 0; j < nearest.exact_count; j++)
            if (j != i)
                least = std::min(least, pal_distance(PalDistance::rgb, c,
                                                     nearest.colour[nearest.exact_entry[j]]));
        // pal_distance gives the square for rgb, and the root brings it back to component levels.
        // Black and white alone give sqrt(195075), about 441.7.
        sum += std::sqrt(least);
    }
    return sum / nearest.exact_count;
}

// ---------------------------------------------------------------------------
// Internal helpers: the kinds
// ---------------------------------------------------------------------------

// The nearest entry of each pixel. No exact check: a colour's distance to
// itself is 0 under every distance and to any other colour more, so the
// nearest entry of an exact colour is already its lowest exact entry.
static void pal_dither_nearest(const PalDitherImage &image, const PalNearest &nearest,
                               uint8_t *out) {
    // Widened before multiplying, so that a large image does not overflow int.
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    for (size_t i = 0; i < count; i++)
        out[i] = static_cast<uint8_t>(pal_nearest_find(nearest, image.pixels[i]));
}

// The taps of a diffusion kind, chosen at compile time so that the loop over them has a fixed
// length. Any kind other than fs and atkinson gets the sierra-lite taps.
template <PalDitherKind Kind> constexpr std::span<const PalTap> pal_taps_of() {
    if constexpr (Kind == PalDitherKind::fs) return PAL_FS_TAPS;
    if constexpr (Kind == PalDitherKind::atkinson) return PAL_ATKINSON_TAPS;
    return PAL_SIERRA_LITE_TAPS;
}

// A diffusion line's pixels: colours with their exact entries (given, or
// found here), or palette indices into a table of both.
struct PalRgbLine {
    // The line and the finder are borrowed, so both must outlive the call. When exact is given it
    // holds one value per pixel, negative where the colour is no allowed entry's.
    const PalNearest &nearest;
    const PalRgb8 *line;
    const int16_t *exact;
    PalRgb8 colour(int32_t x) const { return line[x]; }
    int entry(int32_t x) const { return exact ? exact[x] : pal_nearest_exact(nearest, line[x]); }
};
// Here exact_of is indexed by palette index, not by pixel, so the exact lookup is done once per
// table colour. It is read without a null check, and a negative value means no exact entry.
struct PalIndexedLine {
    const uint8_t *index;
    const PalRgb8 *colours;
    const int16_t *exact_of;
    PalRgb8 colour(int32_t x) const { return colours[index[x]]; }
    int entry(int32_t x) const { return exact_of[index[x]]; }
};

// One line of an error diffusion in one direction: each pixel's colour plus
// the error at it goes to its nearest entry, and the difference is spread
// through the taps into the rows ahead; an exact pixel keeps its entry,
// takes no error and spreads none. Cells: the finder answers per cell.
template <PalDitherKind Kind, int Direction, bool Cells, typename Line>
static void pal_diffuse_line(const PalNearest &nearest, const Line &pixels, int32_t *const *rows,
                             int32_t width, int32_t strength, uint8_t *out) {
    constexpr std::span<const PalTap> taps = pal_taps_of<Kind>();
    // Three rows are enough because no tap goes more than two rows down; row[0] is the line being
    // worked on.
    int32_t *const row[PAL_DIFFUSION_ROWS] = {rows[0], rows[1], rows[2]};
    const PalRgb8 *const palette = nearest.colour;
    for (int32_t i = 0; i < width; i++) {
        // Pixels are visited in the direction the taps point, so a dy 0 tap always lands on a
        // pixel still to come.
        const int32_t x = Direction > 0 ? i : width - 1 - i;
        const int exact = pixels.entry(x);
        // The error already gathered at this pixel is not handed on; it vanishes when the row is
        // cleared. Flat areas in palette colours therefore stay free of noise.
        if (exact >= 0) {
            out[x] = static_cast<uint8_t>(exact);
            continue;
        }
        const PalRgb8 pixel = pixels.colour(x);
        const int32_t *here = row[0] + 3 * x;
        // With pixels of 100, an fs neighbour sent to level 0 at full strength leaves 100 * 4096 *
        // 7 = 2867200 here; adding the half and shifting gives 44, so the pixel is matched as 144.
        const PalRgb8 held = {
            .r = pal_clamp_component(pixel.r + ((here[0] + PAL_ERROR_HALF) >> PAL_ERROR_SHIFT)),
            .g = pal_clamp_component(pixel.g + ((here[1] + PAL_ERROR_HALF) >> PAL_ERROR_SHIFT)),
            .b = pal_clamp_component(pixel.b + ((here[2] + PAL_ERROR_HALF) >> PAL_ERROR_SHIFT))};
        // The inline lookup reads the cell tables directly, so Cells may be true only for a finder
        // built in cells mode.
        const int entry =
            Cells ? pal_nearest_find_cell(nearest, held) : pal_nearest_find(nearest, held);
        const PalRgb8 got = palette[entry];
        // The error is taken from the clamped colour, not from the raw sum. What clamping cuts off
        // is lost, which keeps each error within 255 levels and stops it from growing along areas
        // the palette cannot reach.
        const int32_t error[3] = {(held.r - got.r) * strength, (held.g - got.g) * strength,
                                  (held.b - got.b) * strength};
#pragma GCC unroll 8
        for (const PalTap &tap : taps) {
            // No bounds check is needed: the column runs from -2 to width + 1 at most, and the
            // padding at both ends of each row takes what falls outside the image.
            int32_t *to = row[tap.dy] + 3 * (x + tap.dx * Direction);
            to[0] += error[0] * tap.weight;
            to[1] += error[1] * tap.weight;
            to[2] += error[2] * tap.weight;
        }
        out[x] = static_cast<uint8_t>(entry);
    }
}

// The line in the direction of its row, through the kind's own loop.
template <typename Line>
static void pal_diffuse_any(const PalDiffusion &diffusion, const Line &pixels, uint8_t *out) {
    const PalNearest &n = *diffusion.nearest;
    // Even lines run left to right and odd ones right to left. The direction comes from the count
    // of lines done, so lines must be passed in order from the top.
    const bool forward = diffusion.y % 2 == 0, cells = n.mode == PalNearestMode::cells;
    const int32_t w = diffusion.width, s = diffusion.strength;
    int32_t *const *rows = diffusion.rows;
    using K = PalDitherKind;
// Direction and finder mode are settled once per line, which keeps these tests out of the pixel
// loop. Each line type gets 12 instances: three kinds, two directions, two modes.
#define PAL_DIFFUSE(KIND)                                                                          \
    (forward ? (cells ? pal_diffuse_line<KIND, 1, true>(n, pixels, rows, w, s, out)                \
                      : pal_diffuse_line<KIND, 1, false>(n, pixels, rows, w, s, out))              \
             : (cells ? pal_diffuse_line<KIND, -1, true>(n, pixels, rows, w, s, out)               \
                      : pal_diffuse_line<KIND, -1, false>(n, pixels, rows, w, s, out)))
    switch (diffusion.kind) {
        case K::fs:
            PAL_DIFFUSE(K::fs);
            break;
        case K::atkinson:
            PAL_DIFFUSE(K::atkinson);
            break;
        // Only sierra-lite is left here, since pal_diffusion_begin refuses every kind that is not
        // a diffusion.
        default:
            PAL_DIFFUSE(K::sierra_lite);
            break;
    }
#undef PAL_DIFFUSE
}

// Error diffusion through the taps, serpentine, a line at a time.
static int pal_dither_diffuse(const PalDitherImage &image, const PalNearest &nearest,
                              const PalDither &dither, uint8_t *out) {
    PalDiffusion diffusion;
    // The error rows are the only memory needed; when they cannot be had, nothing has been written
    // to out.
    if (!pal_diffusion_begin(&diffusion, nearest, dither, image.width)) return 0;
    for (int32_t y = 0; y < image.height; y++) {
        const size_t row_at = static_cast<size_t>(y) * static_cast<size_t>(image.width);
        pal_diffusion_line(diffusion, image.pixels + row_at, out + row_at);
    }
    return 1;
}

// Ordered dithering: each pixel is shifted by an offset that depends only on its position in the n
// x n matrix, then goes to the nearest entry. The offsets scale with the palette's spread, so a
// sparse palette is dithered more strongly than a dense one.
static void pal_dither_ordered(const PalDitherImage &image, const PalNearest &nearest, int n,
                               float strength, uint8_t *out) {
    int matrix[PAL_BAYER_MAX * PAL_BAYER_MAX];
    pal_bayer_matrix(n, matrix);
    const double scale = pal_palette_spread(nearest) * static_cast<double>(strength);
    int offset[PAL_BAYER_MAX * PAL_BAYER_MAX];
    // Adding 0.5 centres the thresholds, so the offsets balance around 0. For black and white with
    // n = 2 at full strength, the matrix values 0, 2, 3, 1 give -166, 55, 166, -55.
    for (int i = 0; i < n * n; i++)
        offset[i] = static_cast<int>(std::lround(scale * ((matrix[i] + 0.5) / (n * n) - 0.5)));
    for (int32_t y = 0; y < image.height; y++)
        for (int32_t x = 0; x < image.width; x++) {
            const size_t at =
                static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x);
            const PalRgb8 c = image.pixels[at];
            // Looked up with the unshifted colour: a pixel that already has a palette colour keeps
            // it at every matrix position.
            const int exact = pal_nearest_exact(nearest, c);
            const int d = offset[(y % n) * n + x % n];
            // All three components move by the same amount, which changes lightness and not the
            // balance of colour, except where a component clamps.
            const PalRgb8 moved = {.r = pal_clamp_component(c.r + d),
                                   .g = pal_clamp_component(c.g + d),
                                   .b = pal_clamp_component(c.b + d)};
            out[at] = static_cast<uint8_t>(exact >= 0 ? exact : pal_nearest_find(nearest, moved));
        }
}

// An integer brightness used only to order candidates, from 0 to 255000.
static int pal_luma(PalRgb8 c) {
    return PAL_LUMA_R * c.r + PAL_LUMA_G * c.g + PAL_LUMA_B * c.b;
}

// Knoll's candidates for one colour, sorted by luma and then index.
static void pal_positional_plan(const PalNearest &nearest, PalRgb8 c, double strength,
                                uint8_t *plan) {
    // The sum of c minus the entry chosen, over the candidates so far. It is kept unscaled and the
    // strength is applied only when the next attempt is formed, so each choice makes up for the
    // ones before it.
    int error[3] = {0, 0, 0};
    for (int k = 0; k < PAL_CANDIDATES; k++) {
        // For grey 64 with black and white under rgb at strength 1, the attempts run 64, 128, 0,
        // 1, 65, 129 and so on. White wins 4 times in 16, a mean of 63.75.
        const PalRgb8 attempt = {
            .r = pal_clamp_component(c.r + static_cast<int>(std::lround(strength * error[0]))),
            .g = pal_clamp_component(c.g + static_cast<int>(std::lround(strength * error[1]))),
            .b = pal_clamp_component(c.b + static_cast<int>(std::lround(strength * error[2])))};
        const int entry = pal_nearest_find(nearest, attempt);
        plan[k] = static_cast<uint8_t>(entry);
        const PalRgb8 got = nearest.colour[entry];
        error[0] += c.r - got.r;
        error[1] += c.g - got.g;
        error[2] += c.b - got.b;
    }
    // Ordering by luma lets a low matrix value pick a dark candidate and a high one a light
    // candidate. The index settles ties, so entries of equal luma have one fixed order.
    std::sort(plan, plan + PAL_CANDIDATES, [&](uint8_t x, uint8_t y) {
        const int lx = pal_luma(nearest.colour[x]), ly = pal_luma(nearest.colour[y]);
        return lx != ly ? lx < ly : x < y;
    });
}

// Pattern dithering; a run of one colour reuses the plan of its first pixel.
static void pal_dither_positional(const PalDitherImage &image, const PalNearest &nearest,
                                  float strength, uint8_t *out) {
    constexpr int n = PAL_POSITIONAL_MATRIX;
    int matrix[n * n];
    pal_bayer_matrix(n, matrix);
    uint8_t plan[PAL_CANDIDATES];
    // A separate flag is needed because black, the initial planned_for, is also a colour a pixel
    // can have.
    bool planned = false;
    PalRgb8 planned_for = {.r = 0, .g = 0, .b = 0};
    for (int32_t y = 0; y < image.height; y++)
        for (int32_t x = 0; x < image.width; x++) {
            const size_t at =
                static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x);
            const PalRgb8 c = image.pixels[at];
            const int exact = pal_nearest_exact(nearest, c);
            if (exact >= 0) {
                out[at] = static_cast<uint8_t>(exact);
                continue;
            }
            // The plan depends on the colour and not on the position, so it can be reused across a
            // run and over the end of a row. A plan costs 16 searches and a sort.
            if (!planned || !(planned_for == c)) {
                pal_positional_plan(nearest, c, static_cast<double>(strength), plan);
                planned = true;
                planned_for = c;
            }
            // The multiplication comes first, so the matrix values 0 to 63 map to candidates 0 to
            // 15, four values each. With four white candidates sorted last, values from 48 up give
            // white: 16 cells of 64.
            out[at] = plan[matrix[(y % n) * n + x % n] * PAL_CANDIDATES / (n * n)];
        }
}

// ---------------------------------------------------------------------------
// Internal helpers: reading a dither
// ---------------------------------------------------------------------------

// Reads a strength, a decimal number from 0 to 1; -1 for anything else.
static float pal_take_strength(const char *text) {
    if (*text == '\0' || *text == '-' || *text == '+' || std::strchr(text, ' ')) return -1.0f;
    // Leaves only digits and points, which keeps out forms strtod would accept by itself, such as
    // exponents, hexadecimal, "inf" and "nan".
    for (const char *at = text; *at; at++)
        if ((*at < '0' || *at > '9') && *at != '.') return -1.0f;
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    // Catches what the character test lets through: a lone point converts nothing, "0.5.1" stops
    // at its second point, and "2" is out of range.
    if (end == text || *end != '\0' || !(value >= 0.0 && value <= 1.0)) return -1.0f;
    return static_cast<float>(value);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

const char *pal_dither_name(PalDitherKind kind) {
    for (const PalDitherEntry &entry : PAL_DITHER_KINDS)
        if (entry.kind == kind) return entry.name;
    // Reached only for a value that is not in the table.
    return "none";
}

// Reads "kind" or "kind:strength". "fs" means full strength, "fs:0.5" half, and "fs:" is refused
// because its strength is empty. Returns 1, or 0 with a message in *error and *out unchanged.
int pal_parse_dither(const char *text, PalDither *out, PalDitherError *error) {
    // Null is treated as empty text, which matches no name and so ends in the error below.
    if (!text) text = "";
    const char *colon = std::strchr(text, ':');
    const size_t length = colon ? static_cast<size_t>(colon - text) : std::strlen(text);
    const PalDitherEntry *found = nullptr;
    for (const PalDitherEntry &entry : PAL_DITHER_KINDS)
        if (std::strlen(entry.name) == length && std::strncmp(text, entry.name, length) == 0)
            found = &entry;
    if (!found) {
        // The precision is needed because the name may end at a colon and not at a terminator; it
        // also limits how much of the text is quoted.
        std::snprintf(error->text, sizeof error->text, "unknown dither kind \"%.*s\" (one of %s)",
                      static_cast<int>(std::min<size_t>(length, 64)), text, PAL_DITHER_KIND_LIST);
        return 0;
    }
    float strength = 1.0f;
    if (colon) {
        strength = pal_take_strength(colon + 1);
        if (strength < 0.0f) {
            std::snprintf(error->text, sizeof error->text,
                          "dither strength \"%.64s\" is not a number from 0 to 1", colon + 1);
            return 0;
        }
    }
    *out = {.kind = found->kind, .strength = strength};
    return 1;
}

// Writes one palette index per pixel to out, row by row. Returns 0 for an empty image or when a
// diffusion cannot get its error rows, otherwise 1.
int pal_dither(const PalDitherImage &image, const PalNearest &nearest, const PalDither &dither,
               uint8_t *out) {
    if (image.width < 1 || image.height < 1) return 0;
    const float strength = std::clamp(dither.strength, 0.0f, 1.0f);
    // Without strength no kind has anything to add, so the plain search answers and no error rows
    // are allocated.
    if (strength == 0.0f || dither.kind == PalDitherKind::none) {
        pal_dither_nearest(image, nearest, out);
        return 1;
    }
    switch (dither.kind) {
        case PalDitherKind::fs:
        case PalDitherKind::atkinson:
        case PalDitherKind::sierra_lite:
            // Passes on the clamped strength, and the result too, since the diffusions are the
            // only kinds here that can fail.
            return pal_dither_diffuse(image, nearest, {dither.kind, strength}, out);
        case PalDitherKind::bayer2:
            pal_dither_ordered(image, nearest, 2, strength, out);
            break;
        case PalDitherKind::bayer4:
            pal_dither_ordered(image, nearest, 4, strength, out);
            break;
        case PalDitherKind::bayer8:
            pal_dither_ordered(image, nearest, 8, strength, out);
            break;
        case PalDitherKind::positional:
            pal_dither_positional(image, nearest, strength, out);
            break;
        case PalDitherKind::none:
            break;
    }
    return 1;
}

// The side of the square after which a kind's pattern repeats. 1 means a pixel depends on its
// colour alone; 0 marks the diffusions, where it depends on its neighbours as well.
// pal_diffusion_begin relies on that 0 to recognise them.
int pal_dither_pattern_size(PalDitherKind kind) {
    switch (kind) {
        case PalDitherKind::none:
            return 1;
        case PalDitherKind::bayer2:
            return 2;
        case PalDitherKind::bayer4:
            return 4;
        case PalDitherKind::bayer8:
            return 8;
        case PalDitherKind::positional:
            return PAL_POSITIONAL_MATRIX;
        case PalDitherKind::fs:
        case PalDitherKind::atkinson:
        case PalDitherKind::sierra_lite:
            break;
    }
    return 0;
}

// The table is pal_dither's output for an image n wide in which colour c
// fills the n rows from c * n on: its pixel (x, c * n + j) stands at
// c * n * n + j * n + x, and (c * n + j) % n is j.
int pal_dither_pattern_table(const PalRgb8 *colours, int count, const PalNearest &nearest,
                             const PalDither &dither, uint8_t *table) {
    const int n = pal_dither_pattern_size(dither.kind);
    // A diffusion has no table, because one colour can come out differently anywhere in an image.
    if (n == 0 || count < 1) return 0;
    const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
    std::unique_ptr<PalRgb8[]> pixels(new (std::nothrow)
                                          PalRgb8[static_cast<size_t>(count) * cells]);
    if (!pixels) return 0;
    // For bayer2, colour 1 fills pixels 4 to 7, which are rows 2 and 3 of an image 2 wide.
    for (size_t c = 0; c < static_cast<size_t>(count); c++)
        std::fill(pixels.get() + c * cells, pixels.get() + (c + 1) * cells, colours[c]);
    const PalDitherImage image = {.pixels = pixels.get(), .width = n, .height = count * n};
    // The result holds for any image: the ordered offsets come from the palette's spread and the
    // positional plan from the colour alone, so neither depends on what else the image contains.
    return pal_dither(image, nearest, dither, table);
}

// Prepares a diffusion for lines of the given width, the first of them running left to right.
// Returns 0 for a width below 1, for a kind that is not a diffusion, or when memory runs out.
int pal_diffusion_begin(PalDiffusion *out, const PalNearest &nearest, const PalDither &dither,
                        int32_t width) {
    if (width < 1 || pal_dither_pattern_size(dither.kind) != 0) return 0;
    // Three components per pixel, with padding on both sides: a width of 10 takes 3 * (10 + 4) =
    // 42 values a row.
    const size_t stride = 3 * (static_cast<size_t>(width) + 2 * PAL_DIFFUSION_REACH);
    // The trailing parentheses zero the rows; the first lines would otherwise start with arbitrary
    // errors.
    out->store.reset(new (std::nothrow) int32_t[PAL_DIFFUSION_ROWS * stride]());
    if (!out->store) return 0;
    for (int r = 0; r < PAL_DIFFUSION_ROWS; r++)
        out->rows[r] = out->store.get() + static_cast<size_t>(r) * stride + 3 * PAL_DIFFUSION_REACH;
    const float strength = std::clamp(dither.strength, 0.0f, 1.0f);
    // Only the address is kept, so the finder must outlive the diffusion and stay where it is.
    out->nearest = &nearest;
    out->kind = dither.kind;
    // 0.5 becomes 2048. A strength below 1/8192 rounds to 0, and the lines are then matched
    // without any diffusion.
    out->strength = static_cast<int32_t>(std::lround(strength * (1 << PAL_STRENGTH_SHIFT)));
    out->stride = stride;
    out->width = width;
    out->y = 0;
    return 1;
}

// The rows move on by one: the one done, cleared, becomes the last.
static void pal_diffusion_advance(PalDiffusion &diffusion) {
    // Steps back over the left padding to the true start of the row, so that clearing covers both
    // paddings as well; they gather errors too, which must not remain when the row is used again.
    int32_t *done = diffusion.rows[0] - 3 * PAL_DIFFUSION_REACH;
    std::memset(done, 0, diffusion.stride * sizeof(int32_t));
    // Only the pointers move. The errors already spread to the next two lines stay where they are
    // and become rows 0 and 1.
    for (int r = 0; r + 1 < PAL_DIFFUSION_ROWS; r++)
        diffusion.rows[r] = diffusion.rows[r + 1];
    diffusion.rows[PAL_DIFFUSION_ROWS - 1] = done + 3 * PAL_DIFFUSION_REACH;
    diffusion.y++;
}

// Dithers the next line of an RGB image, reading the errors left by the lines before it. Call it
// once per line, from the top down.
void pal_diffusion_line(PalDiffusion &diffusion, const PalRgb8 *line, uint8_t *out,
                        const int16_t *exact) {
    const PalNearest &nearest = *diffusion.nearest;
    // The exact entries are not consulted here: the nearest search already gives an exact colour
    // its own entry.
    if (diffusion.strength == 0) {
        for (int32_t x = 0; x < diffusion.width; x++)
            out[x] = static_cast<uint8_t>(pal_nearest_find(nearest, line[x]));
    } else {
        pal_diffuse_any(diffusion, PalRgbLine{.nearest = nearest, .line = line, .exact = exact},
                        out);
    }
    // Done at strength 0 as well, so that the line count stays right.
    pal_diffusion_advance(diffusion);
}

// The same for a line of indices into colours. Both forms share the error rows and the line count.
// exact_of needs a value for each index that occurs in the line, negative where the colour has no
// exact entry.
void pal_diffusion_indexed_line(PalDiffusion &diffusion, const uint8_t *line,
                                const PalRgb8 *colours, const int16_t *exact_of, uint8_t *out) {
    const PalNearest &nearest = *diffusion.nearest;
    if (diffusion.strength == 0) {
        for (int32_t x = 0; x < diffusion.width; x++)
            out[x] = static_cast<uint8_t>(pal_nearest_find(nearest, colours[line[x]]));
    } else {
        pal_diffuse_any(diffusion,
                        PalIndexedLine{.index = line, .colours = colours, .exact_of = exact_of},
                        out);
    }
    pal_diffusion_advance(diffusion);
}
