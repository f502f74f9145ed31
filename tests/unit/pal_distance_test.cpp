// Colour distances: CIEDE2000 against Sharma's published pairs, OKLab against
// Ottosson's reference values, and the nearest-entry finder's choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "palette/distance.hpp"

namespace {

PalEntryMask no_mask() {
    return PalEntryMask{};
}

// Sharma, Wu and Dalal, "The CIEDE2000 color-difference formula" (2005),
// Table 1: the 34 pairs and their differences.
struct SharmaPair {
    PalLab first, second;
    double difference;
};
constexpr SharmaPair SHARMA_PAIRS[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

TEST(PalDistanceCiede2000, SharmasThirtyFourPairsToFourDecimals) {
    ASSERT_EQ(std::size(SHARMA_PAIRS), 34u);
    int pair = 1;
    for (const SharmaPair &p : SHARMA_PAIRS) {
        EXPECT_NEAR(pal_ciede2000(p.first, p.second), p.difference, 0.00005) << "pair " << pair;
        EXPECT_NEAR(pal_ciede2000(p.second, p.first), p.difference, 0.00005) << "pair " << pair;
        pair++;
    }
}

// sRGB colours to CIELAB relative to D50 (the ICC connection space), as the
// CSS Color 4 lab() values give them, and distances between sRGB colours.
TEST(PalDistanceCiede2000, SrgbColoursGoThroughLabRelativeToD50) {
    struct Case {
        PalRgb8 colour;
        PalLab lab;
    };
    const Case cases[] = {
        {{255, 255, 255}, {100.0, 0.0, 0.0}},  {{0, 0, 0}, {0.0, 0.0, 0.0}},
        {{119, 119, 119}, {50.04, 0.0, 0.0}},  {{255, 0, 0}, {54.29, 80.80, 69.89}},
        {{0, 255, 0}, {87.82, -79.27, 80.99}}, {{0, 0, 255}, {29.57, 68.29, -112.03}},
    };
    for (const Case &c : cases) {
        const PalLab lab = pal_lab_of(c.colour);
        EXPECT_NEAR(lab.l, c.lab.l, 0.1) << int{c.colour.r} << "," << int{c.colour.g};
        EXPECT_NEAR(lab.a, c.lab.a, 0.1) << int{c.colour.r} << "," << int{c.colour.g};
        EXPECT_NEAR(lab.b, c.lab.b, 0.1) << int{c.colour.r} << "," << int{c.colour.g};
    }
    // Black against white: only the lightness term, S_L = 1 at a mean L of 50.
    EXPECT_NEAR(pal_distance(PalDistance::ciede2000, {0, 0, 0}, {255, 255, 255}), 100.0, 0.01);
    EXPECT_NEAR(pal_distance(PalDistance::ciede2000, {255, 0, 0}, {0, 0, 255}),
                pal_ciede2000(cases[3].lab, cases[5].lab), 0.05);
    EXPECT_EQ(pal_distance(PalDistance::ciede2000, {12, 200, 7}, {12, 200, 7}), 0.0);
}

// The profile's curves and colorants give what Little CMS's whole transform
// gives, over a lattice of colours.
TEST(PalDistanceCiede2000, TheProfileTableAgreesWithTheWholeTransform) {
    double worst = 0.0;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                const PalRgb8 c = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                   static_cast<uint8_t>(b)};
                const PalLab x = pal_lab_of(c), y = pal_lab_of_transform(c);
                worst = std::max(
                    {worst, std::fabs(x.l - y.l), std::fabs(x.a - y.a), std::fabs(x.b - y.b)});
            }
    EXPECT_LT(worst, 0.0001);
}

TEST(PalDistanceOklab, OttossonsReferenceTable) {
    struct Case {
        double x, y, z;
        PalOklab lab;
    };
    // Björn Ottosson, "A perceptual color space for image processing" (2020).
    const Case cases[] = {
        {0.950, 1.000, 1.089, {1.000, 0.000, 0.000}},
        {1.000, 0.000, 0.000, {0.450, 1.236, -0.019}},
        {0.000, 1.000, 0.000, {0.922, -0.671, 0.263}},
        {0.000, 0.000, 1.000, {0.153, -1.415, -0.449}},
    };
    for (const Case &c : cases) {
        const PalOklab lab = pal_oklab_of_xyz(c.x, c.y, c.z);
        EXPECT_NEAR(lab.l, c.lab.l, 0.0015) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(lab.a, c.lab.a, 0.0015) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(lab.b, c.lab.b, 0.0015) << c.x << " " << c.y << " " << c.z;
    }
    // sRGB goes through its own matrix: white, and red as Ottosson's code gives it.
    const PalOklab white = pal_oklab_of({255, 255, 255});
    EXPECT_NEAR(white.l, 1.0, 0.0001);
    EXPECT_NEAR(white.a, 0.0, 0.0001);
    EXPECT_NEAR(white.b, 0.0, 0.0001);
    const PalOklab red = pal_oklab_of({255, 0, 0});
    EXPECT_NEAR(red.l, 0.62796, 0.0001);
    EXPECT_NEAR(red.a, 0.22486, 0.0001);
    EXPECT_NEAR(red.b, 0.12585, 0.0001);
}

TEST(PalDistanceNames, EachDistanceReadsBackAndOthersAreRefused) {
    for (PalDistance d : {PalDistance::rgb, PalDistance::oklab, PalDistance::ciede2000}) {
        PalDistance got = PalDistance::rgb;
        ASSERT_EQ(pal_parse_distance(pal_distance_name(d), &got), 1);
        EXPECT_EQ(got, d);
    }
    for (const char *bad :
         std::initializer_list<const char *>{"", "RGB", "lab", "ciede2000 ", "oklab2", nullptr}) {
        PalDistance got = PalDistance::oklab;
        EXPECT_EQ(pal_parse_distance(bad, &got), 0) << (bad ? bad : "null");
        EXPECT_EQ(got, PalDistance::oklab);
    }
}

// The complaint of the issue: plain RGB squares take a dark grey for a dark
// blue, where OKLab keeps it blue.
TEST(PalDistanceFinder, RgbAndOklabChooseDifferentEntriesForADarkBlue) {
    const PalRgb8 palette[] = {{0, 0, 0}, {64, 64, 64}, {0, 0, 170}};
    PalNearest rgb, oklab;
    ASSERT_EQ(pal_nearest_init(&rgb, palette, 3, no_mask(), PalDistance::rgb), 1);
    ASSERT_EQ(pal_nearest_init(&oklab, palette, 3, no_mask(), PalDistance::oklab), 1);
    EXPECT_EQ(pal_nearest_find(rgb, {16, 16, 96}), 1);
    EXPECT_EQ(pal_nearest_find(oklab, {16, 16, 96}), 2);
    EXPECT_EQ(pal_nearest_find(rgb, {0, 0, 80}), 0);
    EXPECT_EQ(pal_nearest_find(oklab, {0, 0, 80}), 2);
}

std::vector<PalRgb8> random_palette(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<PalRgb8> palette(static_cast<size_t>(count));
    for (PalRgb8 &c : palette)
        c = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
             static_cast<uint8_t>(random())};
    return palette;
}

// The brute-force answer: the least distance over the allowed entries, the
// lowest index of equals.
int brute_nearest(const std::vector<PalRgb8> &palette, const PalEntryMask &excluded,
                  PalDistance distance, PalRgb8 colour) {
    int best = -1;
    double best_distance = 0.0;
    for (int i = 0; i < static_cast<int>(palette.size()); i++) {
        if (pal_mask_has(excluded, i)) continue;
        const double d = pal_distance(distance, colour, palette[static_cast<size_t>(i)]);
        if (best < 0 || d < best_distance) best = i, best_distance = d;
    }
    return best;
}

// The finder's table and pruning give what a search of every entry gives, for
// every distance, small and full palettes, with excluded entries, and on
// colours asked twice (the second answer from the cache).
TEST(PalDistanceFinder, EqualsTheSearchOfEveryEntryAndNeverGivesAnExcludedOne) {
    for (PalDistance distance : {PalDistance::rgb, PalDistance::oklab, PalDistance::ciede2000})
        for (int count : {1, 5, 16, 256}) {
            const std::vector<PalRgb8> palette =
                random_palette(count, 7u + static_cast<uint32_t>(count));
            PalEntryMask excluded{};
            for (int i = 1; i < count; i += 3)
                pal_mask_set(&excluded, i);
            PalNearest nearest;
            ASSERT_EQ(pal_nearest_init(&nearest, palette.data(), count, excluded, distance), 1);
            std::mt19937 random(99);
            for (int k = 0; k < 400; k++) {
                const PalRgb8 c = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                   static_cast<uint8_t>(random())};
                const int want = brute_nearest(palette, excluded, distance, c);
                ASSERT_EQ(pal_nearest_find(nearest, c), want)
                    << pal_distance_name(distance) << " count " << count << " query " << k;
                ASSERT_EQ(pal_nearest_find(nearest, c), want);
                ASSERT_FALSE(pal_mask_has(excluded, want));
            }
        }
}

// The cells mode answers for the centre of the colour's 18-bit cell, but an
// allowed entry's own colour still gives that entry.
TEST(PalDistanceFinder, CellsAnswerForTheCellsCentreAndKeepExactColours) {
    for (PalDistance distance : {PalDistance::rgb, PalDistance::oklab, PalDistance::ciede2000}) {
        const std::vector<PalRgb8> palette = random_palette(40, 17);
        PalEntryMask excluded{};
        pal_mask_set(&excluded, 3);
        PalNearest nearest;
        ASSERT_EQ(pal_nearest_init(&nearest, palette.data(), 40, excluded, distance,
                                   PalNearestMode::cells),
                  1);
        std::mt19937 random(8);
        int differs = 0;
        for (int k = 0; k < 3000; k++) {
            const PalRgb8 c = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                               static_cast<uint8_t>(random())};
            const PalRgb8 centre = {static_cast<uint8_t>((c.r & 0xFC) + 2),
                                    static_cast<uint8_t>((c.g & 0xFC) + 2),
                                    static_cast<uint8_t>((c.b & 0xFC) + 2)};
            const int want = brute_nearest(palette, excluded, distance, centre);
            ASSERT_EQ(pal_nearest_find(nearest, c), want) << pal_distance_name(distance) << k;
            ASSERT_EQ(pal_nearest_find(nearest, c), want);
            differs += want != brute_nearest(palette, excluded, distance, c);
        }
        EXPECT_LT(differs, 3000 / 20) << pal_distance_name(distance);
        for (int i = 0; i < 40; i++) {
            if (i == 3) continue;
            EXPECT_EQ(pal_nearest_find(nearest, palette[static_cast<size_t>(i)]), i)
                << pal_distance_name(distance);
        }
    }
}

// Every colour of the cells that hold a palette colour, the excluded
// entry's cell too, through both ways of asking a cells finder (the inline
// one of the dithers' loops as well), before and after the cell is worked
// out: an allowed colour its own entry, any other colour the centre's.
TEST(PalDistanceFinder, CellsHoldingPaletteColoursAnswerEveryColourInThem) {
    for (int count : {24, 200}) { // cells of a byte, and of two
        const std::vector<PalRgb8> palette = random_palette(count, 5);
        PalEntryMask excluded{};
        pal_mask_set(&excluded, 3);
        PalNearest nearest;
        ASSERT_EQ(pal_nearest_init(&nearest, palette.data(), count, excluded, PalDistance::rgb,
                                   PalNearestMode::cells),
                  1);
        for (int order = 0; order < 2; order++)
            for (const PalRgb8 p : palette)
                for (int k = 0; k < 64; k++) {
                    const PalRgb8 c = {static_cast<uint8_t>((p.r & 0xFC) | (k >> 4)),
                                       static_cast<uint8_t>((p.g & 0xFC) | ((k >> 2) & 3)),
                                       static_cast<uint8_t>((p.b & 0xFC) | (k & 3))};
                    const PalRgb8 centre = {static_cast<uint8_t>((c.r & 0xFC) + 2),
                                            static_cast<uint8_t>((c.g & 0xFC) + 2),
                                            static_cast<uint8_t>((c.b & 0xFC) + 2)};
                    int want = brute_nearest(palette, excluded, PalDistance::rgb, centre);
                    for (int i = count - 1; i >= 0; i--)
                        if (i != 3 && palette[static_cast<size_t>(i)] == c) want = i;
                    const int first = order == 0 ? pal_nearest_find_cell(nearest, c)
                                                 : pal_nearest_find(nearest, c);
                    const int second = order == 0 ? pal_nearest_find(nearest, c)
                                                  : pal_nearest_find_cell(nearest, c);
                    ASSERT_EQ(first, want)
                        << count << ": " << int(c.r) << "," << int(c.g) << "," << int(c.b);
                    ASSERT_EQ(second, want)
                        << count << ": " << int(c.r) << "," << int(c.g) << "," << int(c.b);
                }
    }
}

TEST(PalDistanceFinder, TiesAndExactColoursGoToTheLowestAllowedIndex) {
    const PalRgb8 palette[] = {{9, 9, 9}, {200, 0, 0}, {10, 10, 10}, {200, 0, 0}, {10, 10, 10}};
    PalEntryMask excluded{};
    pal_mask_set(&excluded, 1);
    for (PalDistance distance : {PalDistance::rgb, PalDistance::oklab, PalDistance::ciede2000}) {
        PalNearest nearest;
        ASSERT_EQ(pal_nearest_init(&nearest, palette, 5, excluded, distance), 1);
        EXPECT_EQ(pal_nearest_find(nearest, {200, 0, 0}), 3) << pal_distance_name(distance);
        EXPECT_EQ(pal_nearest_find(nearest, {10, 10, 10}), 2) << pal_distance_name(distance);
        EXPECT_EQ(pal_nearest_exact(nearest, {200, 0, 0}), 3);
        EXPECT_EQ(pal_nearest_exact(nearest, {10, 10, 10}), 2);
        EXPECT_EQ(pal_nearest_exact(nearest, {9, 9, 9}), 0);
        EXPECT_EQ(pal_nearest_exact(nearest, {9, 9, 10}), -1);
    }
}

TEST(PalDistanceFinder, PalettesOfNoUsableEntryAreRefused) {
    const PalRgb8 palette[] = {{1, 2, 3}, {4, 5, 6}};
    PalEntryMask all{};
    pal_mask_set(&all, 0);
    pal_mask_set(&all, 1);
    PalNearest nearest;
    EXPECT_EQ(pal_nearest_init(&nearest, palette, 2, all, PalDistance::rgb), 0);
    EXPECT_EQ(pal_nearest_init(&nearest, palette, 0, no_mask(), PalDistance::rgb), 0);
    EXPECT_EQ(pal_nearest_init(&nearest, palette, 257, no_mask(), PalDistance::rgb), 0);
    // Bits behind the palette's length do not count.
    PalEntryMask behind{};
    pal_mask_set(&behind, 2);
    ASSERT_EQ(pal_nearest_init(&nearest, palette, 2, behind, PalDistance::rgb), 1);
    EXPECT_EQ(pal_nearest_find(nearest, {200, 200, 200}), 1);
}

// One finder shared by eight threads answers as it does alone.
TEST(PalDistanceFinder, OneFinderOnEightThreadsGivesTheSameAnswers) {
    const std::vector<PalRgb8> palette = random_palette(64, 3);
    PalNearest nearest;
    ASSERT_EQ(pal_nearest_init(&nearest, palette.data(), 64, no_mask(), PalDistance::ciede2000), 1);
    std::vector<PalRgb8> queries(20000);
    std::mt19937 random(5);
    for (PalRgb8 &c : queries)
        c = {static_cast<uint8_t>(random() & 0x3F), static_cast<uint8_t>(random()),
             static_cast<uint8_t>(random() & 0xF0)};
    std::vector<int> alone(queries.size());
    for (size_t i = 0; i < queries.size(); i++)
        alone[i] = brute_nearest(palette, no_mask(), PalDistance::ciede2000, queries[i]);
    std::vector<std::vector<int>> got(8, std::vector<int>(queries.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); t++)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < queries.size(); i++)
                got[t][i] = pal_nearest_find(nearest, queries[(i + t * 997) % queries.size()]);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (size_t t = 0; t < got.size(); t++)
        for (size_t i = 0; i < queries.size(); i++)
            ASSERT_EQ(got[t][i], alone[(i + t * 997) % queries.size()]) << "thread " << t;
}

} // namespace
