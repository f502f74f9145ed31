// The dithers: each kind on a 64x64 gradient to a palette of four usable
// colours and two excluded ones, checked for what dithering promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "palette/dither.hpp"

namespace {

constexpr int SIDE = 64;
constexpr int BLOCK = 8;

// Entry 0 is the key (magenta) and entry 5 a reserved grey-olive in the
// middle of the gradient: both excluded. Entries 1 to 4 are the gradient's
// corners.
constexpr PalRgb8 PALETTE[] = {{255, 0, 255}, {0, 0, 0},     {255, 0, 0},
                               {0, 255, 0},   {255, 255, 0}, {128, 128, 0}};
constexpr int PALETTE_COUNT = 6;
constexpr int KEY = 0, RED = 2, RESERVED = 5;

// Where the gradient holds an exact palette colour (red) and the excluded
// entry's colour.
constexpr int EXACT_X = 24, EXACT_Y = 24;
constexpr int RESERVED_X = 40, RESERVED_Y = 8;

constexpr PalDitherKind ALL_KINDS[] = {
    PalDitherKind::none,        PalDitherKind::fs,         PalDitherKind::atkinson,
    PalDitherKind::sierra_lite, PalDitherKind::bayer2,     PalDitherKind::bayer4,
    PalDitherKind::bayer8,      PalDitherKind::positional,
};
constexpr PalDistance ALL_DISTANCES[] = {PalDistance::rgb, PalDistance::oklab,
                                         PalDistance::ciede2000};

bool in_block(int x, int y, int bx, int by) {
    return x >= bx && x < bx + BLOCK && y >= by && y < by + BLOCK;
}

// Red rises left to right, green top to bottom; two 8x8 patches hold the
// exact red and the reserved entry's colour.
std::vector<PalRgb8> gradient() {
    std::vector<PalRgb8> pixels(SIDE * SIDE);
    for (int y = 0; y < SIDE; y++)
        for (int x = 0; x < SIDE; x++) {
            PalRgb8 c = {static_cast<uint8_t>((x * 255 + 31) / 63),
                         static_cast<uint8_t>((y * 255 + 31) / 63), 0};
            if (in_block(x, y, EXACT_X, EXACT_Y)) c = PALETTE[RED];
            if (in_block(x, y, RESERVED_X, RESERVED_Y)) c = PALETTE[RESERVED];
            pixels[static_cast<size_t>(y * SIDE + x)] = c;
        }
    return pixels;
}

PalEntryMask excluded() {
    PalEntryMask mask{};
    pal_mask_set(&mask, KEY);
    pal_mask_set(&mask, RESERVED);
    return mask;
}

struct Finder {
    PalNearest nearest;
    explicit Finder(PalDistance distance) {
        EXPECT_EQ(pal_nearest_init(&nearest, PALETTE, PALETTE_COUNT, excluded(), distance), 1);
    }
};

std::vector<uint8_t> run(const std::vector<PalRgb8> &pixels, const PalNearest &nearest,
                         PalDither dither, int width = SIDE, int height = SIDE) {
    std::vector<uint8_t> out(pixels.size(), 0xEE);
    const PalDitherImage image = {.pixels = pixels.data(), .width = width, .height = height};
    EXPECT_EQ(pal_dither(image, nearest, dither, out.data()), 1);
    return out;
}

// The largest difference, over the 8x8 blocks and the three components,
// between a block's mean input colour and its mean output colour.
double worst_block_error(const std::vector<PalRgb8> &in, const std::vector<uint8_t> &out) {
    double worst = 0.0;
    for (int by = 0; by < SIDE; by += BLOCK)
        for (int bx = 0; bx < SIDE; bx += BLOCK) {
            double sum_in[3] = {0, 0, 0}, sum_out[3] = {0, 0, 0};
            for (int y = by; y < by + BLOCK; y++)
                for (int x = bx; x < bx + BLOCK; x++) {
                    const size_t at = static_cast<size_t>(y * SIDE + x);
                    const PalRgb8 a = in[at], b = PALETTE[out[at]];
                    sum_in[0] += a.r, sum_in[1] += a.g, sum_in[2] += a.b;
                    sum_out[0] += b.r, sum_out[1] += b.g, sum_out[2] += b.b;
                }
            for (int c = 0; c < 3; c++)
                worst = std::max(worst, std::abs(sum_in[c] - sum_out[c]) / (BLOCK * BLOCK));
        }
    return worst;
}

// Valid indices only, never an excluded entry (also where the pixels have the
// excluded entry's colour), and the exact red patch kept as red.
TEST(PalDitherKinds, EveryKindAndDistanceGivesUsableEntriesAndKeepsExactColours) {
    const std::vector<PalRgb8> pixels = gradient();
    for (PalDistance distance : ALL_DISTANCES) {
        Finder finder(distance);
        for (PalDitherKind kind : ALL_KINDS)
            for (float strength : {1.0f, 0.5f}) {
                const std::vector<uint8_t> out = run(pixels, finder.nearest, {kind, strength});
                for (int y = 0; y < SIDE; y++)
                    for (int x = 0; x < SIDE; x++) {
                        const int v = out[static_cast<size_t>(y * SIDE + x)];
                        ASSERT_TRUE(v >= 1 && v <= 4)
                            << pal_dither_name(kind) << " " << pal_distance_name(distance) << " at "
                            << x << "," << y << ": " << v;
                        if (in_block(x, y, EXACT_X, EXACT_Y)) {
                            ASSERT_EQ(v, RED) << pal_dither_name(kind) << " at " << x << "," << y;
                        }
                    }
                // The corners of the gradient are palette colours too.
                EXPECT_EQ(out[0], 1) << pal_dither_name(kind);
                EXPECT_EQ(out[SIDE - 1], 2) << pal_dither_name(kind);
                EXPECT_EQ(out[SIDE * (SIDE - 1)], 3) << pal_dither_name(kind);
                EXPECT_EQ(out[SIDE * SIDE - 1], 4) << pal_dither_name(kind);
            }
    }
}

// What dithering is for: each 8x8 block shows about the colour it had, where
// the nearest colour alone is off by up to half the palette's step.
TEST(PalDitherKinds, EachBlocksMeanColourStaysNearTheInputs) {
    struct Case {
        PalDitherKind kind;
        double bound;
    };
    // bayer2 has only four thresholds, Atkinson's filter passes on three
    // quarters of the error (and so loses most near the ends of the
    // gradient), and the positional kind's 16 candidates are each 1/16 of the
    // way from one colour to the next.
    const Case cases[] = {
        {PalDitherKind::fs, 16.0},          {PalDitherKind::atkinson, 36.0},
        {PalDitherKind::sierra_lite, 16.0}, {PalDitherKind::bayer2, 24.0},
        {PalDitherKind::bayer4, 8.0},       {PalDitherKind::bayer8, 8.0},
        {PalDitherKind::positional, 24.0},
    };
    const std::vector<PalRgb8> pixels = gradient();
    Finder finder(PalDistance::rgb);
    EXPECT_GT(worst_block_error(pixels, run(pixels, finder.nearest, {PalDitherKind::none, 1})),
              60.0);
    for (const Case &c : cases) {
        const double worst = worst_block_error(pixels, run(pixels, finder.nearest, {c.kind, 1}));
        EXPECT_LE(worst, c.bound) << pal_dither_name(c.kind);
    }
}

// bayer4 against the rule worked out here from the 4x4 matrix: the corners
// are 255 apart, so the palette's spread is 255.
TEST(PalDitherKinds, Bayer4EqualsTheMatrixRule) {
    constexpr int M4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const std::vector<PalRgb8> pixels = gradient();
    Finder finder(PalDistance::rgb);
    for (float strength : {1.0f, 0.5f, 0.25f}) {
        const std::vector<uint8_t> out =
            run(pixels, finder.nearest, {PalDitherKind::bayer4, strength});
        for (int y = 0; y < SIDE; y++)
            for (int x = 0; x < SIDE; x++) {
                const PalRgb8 c = pixels[static_cast<size_t>(y * SIDE + x)];
                const long d = std::lround(255.0 * static_cast<double>(strength) *
                                           ((M4[y % 4][x % 4] + 0.5) / 16.0 - 0.5));
                const int r = std::clamp(static_cast<int>(c.r + d), 0, 255);
                const int g = std::clamp(static_cast<int>(c.g + d), 0, 255);
                int want = (r >= 128 ? 1 : 0) + (g >= 128 ? 2 : 0) + 1;
                if (in_block(x, y, EXACT_X, EXACT_Y)) want = RED;
                ASSERT_EQ(out[static_cast<size_t>(y * SIDE + x)], want)
                    << "strength " << strength << " at " << x << "," << y;
            }
    }
}

// The same indices run after run, and on eight threads at once, whether the
// threads share one finder or each has its own.
TEST(PalDitherKinds, SameOutputFromRunToRunAndOnEightThreads) {
    const std::vector<PalRgb8> pixels = gradient();
    for (PalDistance distance : ALL_DISTANCES) {
        Finder shared(distance);
        for (PalDitherKind kind : ALL_KINDS) {
            const std::vector<uint8_t> first = run(pixels, Finder(distance).nearest, {kind, 0.75f});
            EXPECT_EQ(run(pixels, shared.nearest, {kind, 0.75f}), first) << pal_dither_name(kind);
            std::vector<std::vector<uint8_t>> outs(8);
            std::vector<std::thread> threads;
            for (size_t t = 0; t < outs.size(); t++)
                threads.emplace_back([&, t] {
                    if (t % 2) {
                        outs[t] = run(pixels, shared.nearest, {kind, 0.75f});
                    } else {
                        Finder own(distance);
                        outs[t] = run(pixels, own.nearest, {kind, 0.75f});
                    }
                });
            for (std::thread &thread : threads)
                thread.join();
            for (size_t t = 0; t < outs.size(); t++)
                EXPECT_EQ(outs[t], first) << pal_dither_name(kind) << " "
                                          << pal_distance_name(distance) << " thread " << t;
        }
    }
}

// An indexed image (a palette of the gradient's colours and one index a
// pixel) through the diffusions a line at a time, by index and by colour,
// with an exact finder and with a cells one, gives what pal_dither gives the
// decoded image with the same finder.
TEST(PalDitherKinds, DiffusionLinesByIndexAndByColourEqualTheWholeImage) {
    const std::vector<PalRgb8> pixels = gradient();
    std::vector<PalRgb8> colours;
    std::vector<uint8_t> index(pixels.size());
    for (size_t i = 0; i < pixels.size(); i++) {
        const bool patch = pixels[i] == PALETTE[RED] || pixels[i] == PALETTE[RESERVED];
        const PalRgb8 c = patch ? pixels[i]
                                : PalRgb8{static_cast<uint8_t>(pixels[i].r & 0xE0),
                                          static_cast<uint8_t>(pixels[i].g & 0xE0), 0};
        auto at = std::find(colours.begin(), colours.end(), c);
        if (at == colours.end()) {
            ASSERT_LT(colours.size(), 256u);
            colours.push_back(c);
            at = colours.end() - 1;
        }
        index[i] = static_cast<uint8_t>(at - colours.begin());
    }
    colours.resize(256, PalRgb8{0, 0, 0});
    std::vector<PalRgb8> decoded(pixels.size());
    for (size_t i = 0; i < pixels.size(); i++)
        decoded[i] = colours[index[i]];
    for (PalNearestMode mode : {PalNearestMode::exact, PalNearestMode::cells}) {
        PalNearest nearest;
        ASSERT_EQ(
            pal_nearest_init(&nearest, PALETTE, PALETTE_COUNT, excluded(), PalDistance::rgb, mode),
            1);
        int16_t exact_of[256];
        for (int v = 0; v < 256; v++)
            exact_of[v] = static_cast<int16_t>(pal_nearest_exact(nearest, colours[v]));
        for (PalDitherKind kind :
             {PalDitherKind::fs, PalDitherKind::atkinson, PalDitherKind::sierra_lite})
            for (float strength : {1.0f, 0.4f, 0.0f}) {
                const std::vector<uint8_t> whole = run(decoded, nearest, {kind, strength});
                EXPECT_GT(std::count(whole.begin(), whole.end(), RED), 0);
                PalDiffusion by_index, by_colour;
                ASSERT_EQ(pal_diffusion_begin(&by_index, nearest, {kind, strength}, SIDE), 1);
                ASSERT_EQ(pal_diffusion_begin(&by_colour, nearest, {kind, strength}, SIDE), 1);
                std::vector<uint8_t> lines(pixels.size()), colour_lines(pixels.size());
                for (int y = 0; y < SIDE; y++) {
                    const size_t at = static_cast<size_t>(y * SIDE);
                    std::copy_n(index.data() + at, SIDE, lines.data() + at);
                    pal_diffusion_indexed_line(by_index, lines.data() + at, colours.data(),
                                               exact_of, lines.data() + at); // in place
                    pal_diffusion_line(by_colour, decoded.data() + at, colour_lines.data() + at);
                }
                EXPECT_EQ(lines, whole) << pal_dither_name(kind) << " " << strength;
                EXPECT_EQ(colour_lines, whole) << pal_dither_name(kind) << " " << strength;
            }
    }
}

// Ordered and positional dithers stay put under animation: where a frame's
// pixels did not change, neither do its indices. Error diffusion carries a
// change on to the pixels behind it.
TEST(PalDitherKinds, OrderedAndPositionalKindsKeepUnchangedPixelsFromFrameToFrame) {
    const std::vector<PalRgb8> first = gradient();
    std::vector<PalRgb8> second = first;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < SIDE; x++)
            second[static_cast<size_t>(y * SIDE + x)] = {90, 200, 0};
    Finder finder(PalDistance::rgb);
    for (PalDitherKind kind : {PalDitherKind::bayer2, PalDitherKind::bayer4, PalDitherKind::bayer8,
                               PalDitherKind::positional}) {
        const std::vector<uint8_t> a = run(first, finder.nearest, {kind, 1});
        const std::vector<uint8_t> b = run(second, finder.nearest, {kind, 1});
        EXPECT_TRUE(std::equal(a.begin() + 4 * SIDE, a.end(), b.begin() + 4 * SIDE))
            << pal_dither_name(kind);
    }
    const std::vector<uint8_t> a = run(first, finder.nearest, {PalDitherKind::fs, 1});
    const std::vector<uint8_t> b = run(second, finder.nearest, {PalDitherKind::fs, 1});
    EXPECT_FALSE(std::equal(a.begin() + 4 * SIDE, a.end(), b.begin() + 4 * SIDE));
}

// The pattern kinds through a table of each colour and place give what
// they give pixel by pixel; error diffusion has no such table.
TEST(PalDitherKinds, PatternTablesGiveWhatTheKindGivesEachPixel) {
    const std::vector<PalRgb8> pixels = gradient();
    std::vector<PalRgb8> colours;
    std::vector<int> index_of(pixels.size());
    for (size_t i = 0; i < pixels.size(); i++) {
        const auto at = std::find(colours.begin(), colours.end(), pixels[i]);
        index_of[i] = static_cast<int>(at - colours.begin());
        if (at == colours.end()) colours.push_back(pixels[i]);
    }
    const int count = static_cast<int>(colours.size());
    for (PalDistance distance : ALL_DISTANCES) {
        Finder finder(distance);
        for (PalDitherKind kind : ALL_KINDS) {
            const int n = pal_dither_pattern_size(kind);
            std::vector<uint8_t> table(static_cast<size_t>(count * 64), 0xEE);
            const PalDither dither = {kind, 0.8f};
            if (n == 0) {
                EXPECT_EQ(pal_dither_pattern_table(colours.data(), count, finder.nearest, dither,
                                                   table.data()),
                          0)
                    << pal_dither_name(kind);
                EXPECT_EQ(table[0], 0xEE);
                continue;
            }
            ASSERT_EQ(pal_dither_pattern_table(colours.data(), count, finder.nearest, dither,
                                               table.data()),
                      1)
                << pal_dither_name(kind);
            const std::vector<uint8_t> out = run(pixels, finder.nearest, dither);
            for (int y = 0; y < SIDE; y++)
                for (int x = 0; x < SIDE; x++) {
                    const size_t at = static_cast<size_t>(y * SIDE + x);
                    const size_t cell =
                        static_cast<size_t>(index_of[at] * n * n + (y % n) * n + x % n);
                    ASSERT_EQ(table[cell], out[at])
                        << pal_dither_name(kind) << " " << pal_distance_name(distance) << " at "
                        << x << "," << y;
                }
        }
    }
}

// Strength 0 of any kind is the nearest colour of each pixel.
TEST(PalDitherKinds, StrengthZeroIsTheNearestColour) {
    const std::vector<PalRgb8> pixels = gradient();
    Finder finder(PalDistance::oklab);
    const std::vector<uint8_t> nearest = run(pixels, finder.nearest, {PalDitherKind::none, 1});
    for (PalDitherKind kind : ALL_KINDS)
        EXPECT_EQ(run(pixels, finder.nearest, {kind, 0}), nearest) << pal_dither_name(kind);
}

// Odd sizes (one pixel, one row, one column) give valid entries; an empty
// image is refused and its output left alone.
TEST(PalDitherKinds, OddSizesWorkAndEmptyImagesAreRefused) {
    Finder finder(PalDistance::rgb);
    const std::vector<PalRgb8> column(7, PalRgb8{100, 160, 0});
    for (PalDitherKind kind : ALL_KINDS)
        for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 1}, std::pair{1, 7}}) {
            const std::vector<PalRgb8> pixels(column.begin(), column.begin() + w * h);
            for (uint8_t v : run(pixels, finder.nearest, {kind, 1}, w, h))
                EXPECT_TRUE(v >= 1 && v <= 4) << pal_dither_name(kind) << " " << w << "x" << h;
        }
    uint8_t out = 0xEE;
    const PalDitherImage empty = {.pixels = column.data(), .width = 0, .height = 3};
    EXPECT_EQ(pal_dither(empty, finder.nearest, {PalDitherKind::fs, 1}, &out), 0);
    EXPECT_EQ(out, 0xEE);
}

TEST(PalDitherParse, KindsAndStrengths) {
    struct Case {
        const char *text;
        PalDitherKind kind;
        float strength;
    };
    const Case cases[] = {
        {"none", PalDitherKind::none, 1.0f},
        {"fs", PalDitherKind::fs, 1.0f},
        {"atkinson:0.5", PalDitherKind::atkinson, 0.5f},
        {"sierra-lite:1", PalDitherKind::sierra_lite, 1.0f},
        {"bayer2:0", PalDitherKind::bayer2, 0.0f},
        {"bayer4:.25", PalDitherKind::bayer4, 0.25f},
        {"bayer8:1.0", PalDitherKind::bayer8, 1.0f},
        {"positional:0.75", PalDitherKind::positional, 0.75f},
    };
    for (const Case &c : cases) {
        PalDither dither = {.kind = PalDitherKind::none, .strength = -1};
        PalDitherError error{};
        ASSERT_EQ(pal_parse_dither(c.text, &dither, &error), 1) << c.text << ": " << error.text;
        EXPECT_EQ(dither.kind, c.kind) << c.text;
        EXPECT_FLOAT_EQ(dither.strength, c.strength) << c.text;
    }
    for (PalDitherKind kind : ALL_KINDS) {
        PalDither dither{};
        PalDitherError error{};
        ASSERT_EQ(pal_parse_dither(pal_dither_name(kind), &dither, &error), 1);
        EXPECT_EQ(dither.kind, kind);
    }
}

TEST(PalDitherParse, BadKindsAndStrengthsSayWhatIsWrong) {
    struct Case {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"floyd", "unknown dither kind \"floyd\" (one of none, fs, atkinson, sierra-lite, "
                  "bayer2, bayer4, bayer8, positional)"},
        {"", "unknown dither kind \"\" (one of none, fs, atkinson, sierra-lite, bayer2, "
             "bayer4, bayer8, positional)"},
        {"FS:1", "unknown dither kind \"FS\" (one of none, fs, atkinson, sierra-lite, bayer2, "
                 "bayer4, bayer8, positional)"},
        {"fs:", "dither strength \"\" is not a number from 0 to 1"},
        {"fs:1.5", "dither strength \"1.5\" is not a number from 0 to 1"},
        {"bayer4:-0.5", "dither strength \"-0.5\" is not a number from 0 to 1"},
        {"bayer4:half", "dither strength \"half\" is not a number from 0 to 1"},
        {"fs:0.5:1", "dither strength \"0.5:1\" is not a number from 0 to 1"},
        {"fs:1e0", "dither strength \"1e0\" is not a number from 0 to 1"},
        {"fs: 1", "dither strength \" 1\" is not a number from 0 to 1"},
        {"fs:.", "dither strength \".\" is not a number from 0 to 1"},
    };
    for (const Case &c : cases) {
        PalDither dither = {.kind = PalDitherKind::bayer8, .strength = 0.5f};
        PalDitherError error{};
        EXPECT_EQ(pal_parse_dither(c.text, &dither, &error), 0) << c.text;
        EXPECT_STREQ(error.text, c.message) << c.text;
        EXPECT_EQ(dither.kind, PalDitherKind::bayer8) << c.text;
        EXPECT_EQ(dither.strength, 0.5f) << c.text;
    }
}

} // namespace
