// Best-quality palettes (palette/quantize): palette lengths, fixed colours,
// Blend's favouring, nearest entries, dithered remapping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "palette/operations.hpp"
#include "palette/quantize.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

using Palette = std::vector<Rgb>;

// ---------------------------------------------------------------------------
// Fixtures and helpers
// ---------------------------------------------------------------------------

static PalColourCount entry(int r, int g, int b, uint32_t count) {
    // Braces reject narrowing from int, hence the casts; they keep the low eight bits, so callers
    // pass 0 to 255.
    return {{uint8_t(r), uint8_t(g), uint8_t(b)}, count};
}

// count distinct colours spread over the cube, with counts of 1 to 999.
static std::vector<PalColourCount> scattered(int count, uint32_t seed) {
    // The sequence starts from the seed, so a run can be repeated. Drawing goes on until count
    // different colours have been found; a repeated draw is dropped together with its count.
    Sequence sequence{seed};
    std::set<uint32_t> seen;
    std::vector<PalColourCount> histogram;
    while (static_cast<int>(histogram.size()) < count) {
        const PalColourCount c =
            entry(sequence.byte(), sequence.byte(), sequence.byte(), 1 + sequence.next() % 999);
        // The key packs the three bytes into 24 bits and leaves the count out, so one colour can't
        // enter twice with different counts. The second member of insert's result is true just for
        // a new key.
        if (seen.insert(uint32_t(c.rgb[0]) << 16 | c.rgb[1] << 8 | c.rgb[2]).second)
            histogram.push_back(c);
    }
    return histogram;
}

// The return value of pal_quantize with the entries it reported. On a refusal (ok is 0) the
// palette stays empty, so a test that looks at the size alone can't tell a refusal from an empty
// result.
struct Quantized {
    int ok;
    Palette palette;
};

// Turns the vectors into the plain tables pal_quantize takes and copies the result back. The
// reported length covers the fixed entries as well as the chosen ones, so the palette starts with
// the fixed colours.
static Quantized quantize(const std::vector<PalColourCount> &histogram, const Palette &fixed,
                          int wanted) {
    // Rows beyond the fixed colours are zero. The table bounds what a test may pass: fixed must
    // not hold more than 257 colours.
    uint8_t fixed_table[257][3] = {}; // one more than a palette holds, for the refusal
    for (size_t j = 0; j < fixed.size(); j++)
        fixed_table[j][0] = fixed[j].r, fixed_table[j][1] = fixed[j].g,
        fixed_table[j][2] = fixed[j].b;
    uint8_t table[256][3];
    // The filler makes an entry that is counted but was not written come out as (171, 171, 171)
    // instead of a plausible black.
    std::memset(table, 0xAB, sizeof table);
    // With -1 as the start, a call that succeeds without setting the length yields an empty
    // palette, which the size checks then catch.
    int length = -1;
    const int ok = pal_quantize(histogram.data(), int32_t(histogram.size()), fixed_table,
                                int(fixed.size()), wanted, table, &length);
    Quantized result = {ok, {}};
    for (int j = 0; ok && j < length; j++)
        result.palette.push_back({table[j][0], table[j][1], table[j][2]});
    return result;
}

// Squared distance in the colour cube, at most 3 x 255^2 = 195075. The 64-bit type is there for
// the callers, which multiply it by pixel counts and add up the products.
static int64_t distance(const Rgb &a, const uint8_t *b) {
    const int64_t dr = a.r - b[0], dg = a.g - b[1], db = a.b - b[2];
    return dr * dr + dg * dg + db * db;
}

// The weighted sum of squared distances to the nearest entry.
static int64_t total_error(const std::vector<PalColourCount> &histogram, const Palette &palette) {
    // The palette must not be empty when the histogram has entries: best would stay at INT64_MAX
    // and the sum would overflow.
    int64_t total = 0;
    for (const PalColourCount &c : histogram) {
        int64_t best = INT64_MAX;
        for (const Rgb &p : palette)
            best = std::min(best, distance(p, c.rgb));
        total += best * c.count;
    }
    return total;
}

static bool contains(const Palette &palette, const Rgb &colour) {
    for (const Rgb &p : palette)
        if (p == colour) return true;
    return false;
}

// Packs each colour into one number; a repeated colour falls on the same key and leaves the set
// smaller than the palette.
static bool all_distinct(const Palette &palette) {
    std::set<uint32_t> keys;
    for (const Rgb &p : palette)
        keys.insert(uint32_t(p.r) << 16 | p.g << 8 | p.b);
    return keys.size() == palette.size();
}

// ---------------------------------------------------------------------------
// Palette length
// ---------------------------------------------------------------------------

struct LengthCase {
    // A histogram of that many different colours, and the palette length asked of it.
    int distinct, wanted;
};

// Covers one entry, the tightest case of 257 colours to 256, and a request of 999, which is held
// to the 256 entries a palette has. In each case the histogram has more colours than the result
// may hold, so the colours can't simply be copied.
TEST(PalQuantize, GivesExactlyTheLengthAskedForWhenTheHistogramHasMoreColours) {
    const LengthCase cases[] = {{300, 1},   {300, 2},   {300, 16},    {300, 32}, {300, 64},
                                {300, 256}, {257, 256}, {10240, 256}, {600, 999}};
    for (const LengthCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.distinct << " colours to " << c.wanted);
        // The seed depends on the length asked for, so cases with the same number of colours but
        // different lengths work on different histograms.
        const std::vector<PalColourCount> histogram = scattered(c.distinct, 7 + c.wanted);
        const Quantized q = quantize(histogram, {}, c.wanted);
        ASSERT_EQ(q.ok, 1);
        EXPECT_EQ(q.palette.size(), size_t(std::min(c.wanted, 256)));
        EXPECT_TRUE(all_distinct(q.palette));
        // No worse than the most used colours taken as they are.
        std::vector<PalColourCount> popular = histogram;
        // The stable sort keeps histogram order among equal counts, so the palette compared
        // against is the same on each run.
        std::stable_sort(
            popular.begin(), popular.end(),
            [](const PalColourCount &a, const PalColourCount &b) { return a.count > b.count; });
        Palette naive;
        // popular[j] is within range because each case has more colours than q.palette can have
        // entries. Using the same number of entries on both sides keeps the comparison of errors
        // fair.
        for (size_t j = 0; j < q.palette.size(); j++)
            naive.push_back({popular[j].rgb[0], popular[j].rgb[1], popular[j].rgb[2]});
        EXPECT_LT(total_error(histogram, q.palette), total_error(histogram, naive));
    }
}

// The counts 3 and 1 tell a weighted mean from a plain one, which would give 50 for red instead of
// 25. Blue is 1.75, so cutting off the fraction would give 1 instead of 2.
TEST(PalQuantize, OneColourIsTheWeightedMean) {
    const Quantized q = quantize({entry(0, 0, 0, 3), entry(100, 40, 7, 1)}, {}, 1);
    ASSERT_EQ(q.ok, 1);
    ASSERT_EQ(q.palette.size(), 1u);
    EXPECT_EQ(q.palette[0], (Rgb{25, 10, 2})); // 100/4 = 25, 40/4 = 10, 7/4 rounds to 2
}

// The seven histogram entries hold five usable colours: (1,2,3) counts once, at its first place,
// and (9,9,9) has no pixels. Asking for 5 is the boundary where the colours just fit; the larger
// requests must not pad the palette.
TEST(PalQuantize, FewerColoursThanAskedGivesExactlyThoseColoursInTheirOrder) {
    // Odd components (no VGA precision), a repeated colour, a colour of count 0.
    const std::vector<PalColourCount> histogram = {
        entry(1, 2, 3, 5),     entry(255, 255, 255, 1), entry(9, 9, 9, 0),      entry(1, 2, 3, 7),
        entry(255, 0, 255, 2), entry(127, 129, 131, 1), entry(250, 251, 253, 4)};
    const Palette expected = {
        {1, 2, 3}, {255, 255, 255}, {255, 0, 255}, {127, 129, 131}, {250, 251, 253}};
    for (int wanted : {5, 6, 16, 256, 999}) {
        const Quantized q = quantize(histogram, {}, wanted);
        ASSERT_EQ(q.ok, 1);
        EXPECT_EQ(q.palette, expected) << wanted;
    }
    // Nothing to choose from and no entries wanted both end in an empty palette.
    EXPECT_EQ(quantize({}, {}, 16).palette.size(), 0u);
    EXPECT_EQ(quantize(histogram, {}, 0).palette.size(), 0u);
}

// ---------------------------------------------------------------------------
// Fixed colours
// ---------------------------------------------------------------------------

// 250 default entries: greys, with one entry repeated.
static Palette default_entries() {
    // Entry 100 repeats (7,7,7), so the grey (100,100,100) is missing. The repeat shows whether
    // fixed entries are kept by place, since removing duplicates would shift those behind it. Six
    // places remain up to 256.
    Palette fixed;
    for (int i = 0; i < 250; i++)
        fixed.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    fixed[100] = fixed[7];
    return fixed;
}

// The two greys at the front have the highest weight per colour, yet need no entry because the
// fixed part has them. The six free places must therefore go to the red and blue clusters.
TEST(PalQuantize, FixedColoursStayAtTheirIndicesAndTheChosenOnesFillTheRoom) {
    const Palette fixed = default_entries();
    // Greys already listed, and clusters of colour far from every grey.
    std::vector<PalColourCount> histogram = {entry(7, 7, 7, 500), entry(200, 200, 200, 900)};
    const std::vector<PalColourCount> reds = scattered(400, 3);
    for (PalColourCount c : reds) {
        // Folds the scattered colours into a cluster with red 200 to 255 and green and blue 0 to
        // 39. The loop variable is a copy, so reds itself is unchanged. Folding can make colours
        // coincide, so the histogram may repeat some.
        c.rgb[0] = uint8_t(200 + c.rgb[0] % 56), c.rgb[1] %= 40, c.rgb[2] %= 40;
        histogram.push_back(c);
    }
    for (PalColourCount c : scattered(400, 4)) {
        c.rgb[0] %= 40, c.rgb[1] %= 40, c.rgb[2] = uint8_t(200 + c.rgb[2] % 56);
        histogram.push_back(c);
    }
    const Quantized q = quantize(histogram, fixed, 256);
    ASSERT_EQ(q.ok, 1);
    ASSERT_EQ(q.palette.size(), 256u);
    // Compares place by place, the repeated entry 100 included.
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), q.palette.begin()));
    const Palette added(q.palette.begin() + 250, q.palette.end());
    EXPECT_TRUE(all_distinct(added));
    // The bounds of 150 and 60 are wider than the clusters (200 and 39), so a chosen colour need
    // not be one of the histogram's; it must just lie clearly on the side of one cluster.
    for (const Rgb &c : added) {
        EXPECT_FALSE(contains(fixed, c)) << c;
        EXPECT_TRUE((c.r >= 150 && c.g < 60) || (c.b >= 150 && c.g < 60))
            << c << " serves no cluster";
    }
    // The added colours do better than greys alone, and better than the
    // first six colours of the clusters would.
    Palette first_come = fixed;
    // Starting at 2 skips the two greys. The reds were appended before the blues, so these six are
    // all red and the blue cluster is left to distant entries.
    for (int k = 0; k < 6; k++)
        first_come.push_back(
            {histogram[2 + k].rgb[0], histogram[2 + k].rgb[1], histogram[2 + k].rgb[2]});
    EXPECT_LT(total_error(histogram, q.palette), total_error(histogram, first_come));
}

TEST(PalQuantize, FewNewColoursAreAddedExactlyAndKnownOnesAddNothing) {
    const Palette fixed = default_entries();
    const std::vector<PalColourCount> histogram = {entry(3, 3, 3, 9), entry(255, 1, 2, 1),
                                                   entry(7, 7, 7, 4), entry(0, 254, 3, 6)};
    // Of the four colours, (3,3,3) and (7,7,7) are fixed already. The other two fit in the six
    // free places, so they are appended unaltered in histogram order and the palette ends at 252
    // entries, not 256.
    Quantized q = quantize(histogram, fixed, 256);
    ASSERT_EQ(q.ok, 1);
    Palette expected = fixed;
    expected.push_back({255, 1, 2});
    expected.push_back({0, 254, 3});
    EXPECT_EQ(q.palette, expected);

    q = quantize({entry(3, 3, 3, 9), entry(7, 7, 7, 1)}, fixed, 256);
    EXPECT_EQ(q.palette, fixed);

    // With 256 fixed entries there is no room, so even the colours that are new to the palette add
    // nothing, and the call still returns the fixed colours.
    Palette full = fixed;
    for (int i = 0; i < 6; i++)
        full.push_back({uint8_t(250 + i), 0, 0});
    q = quantize(histogram, full, 256);
    EXPECT_EQ(q.palette, full);
    // One fixed colour more than a palette can hold is refused outright; the list isn't cut to
    // 256.
    EXPECT_EQ(quantize(histogram, Palette(257), 256).ok, 0);
}

// ---------------------------------------------------------------------------
// Blend's favouring
// ---------------------------------------------------------------------------

struct FavourCase {
    // first_weight multiplies the pixel count of the first image's colour; survives tells whether
    // that colour must appear unchanged in the three entries.
    uint32_t first_weight;
    bool survives;
};

TEST(PalQuantize, ASmallFirstImageKeepsItsColourWhenItsPixelsCountTenTimes) {
    // Later images: a pair of greys 40 apart and a light grey, 1000 pixels
    // each. The first image: 10 pixels of one colour, 141 from the light grey.
    // Three entries: giving the first image's colour its own costs merging
    // the pair (2 x 1000 x 20^2); not giving it costs about 10 x 141^2 at
    // weight 1 and ten times that at weight 10.
    const Rgb first = {200, 200, 59};
    const FavourCase cases[] = {{PAL_LATER_IMAGE_WEIGHT, false}, {PAL_FIRST_IMAGE_WEIGHT, true}};
    for (const FavourCase &c : cases) {
        // Merging the pair costs 2 x 1000 x 400 = 800,000. The first colour's 10 pixels cost about
        // 10 x 19,881 = 198,810 when they share the light grey's entry, which is cheaper, so the
        // colour is lost. Counted ten times they cost about 1,988,100, and the pair is merged
        // instead.
        const std::vector<PalColourCount> histogram = {
            entry(first.r, first.g, first.b, 10 * c.first_weight), entry(60, 60, 60, 1000),
            entry(100, 60, 60, 1000), entry(200, 200, 200, 1000)};
        const Quantized q = quantize(histogram, {}, 3);
        ASSERT_EQ(q.ok, 1);
        ASSERT_EQ(q.palette.size(), 3u);
        EXPECT_EQ(contains(q.palette, first), c.survives) << "weight " << c.first_weight;
    }
}

// ---------------------------------------------------------------------------
// Nearest entries
// ---------------------------------------------------------------------------

TEST(PalNearest, MatchesAPlainSearchWithTiesToTheLowestIndex) {
    Sequence sequence{11};
    for (int length : {1, 2, 5, 16, 100, 256}) {
        uint8_t palette[256][3];
        for (int j = 0; j < length; j++)
            for (int c = 0; c < 3; c++)
                palette[j][c] = uint8_t(sequence.byte() & 0xF0);         // coarse: many ties
        // The last entry becomes a copy of entry 1, so a search that lets a later equal entry win
        // would return length - 1 where the lower index is due.
        if (length > 3) std::memcpy(palette[length - 1], palette[1], 3); // a repeated entry
        uint8_t colours[2000][3];
        for (auto &colour : colours)
            for (uint8_t &c : colour)
                c = sequence.byte();
        std::memcpy(colours[0], palette[length - 1], 3); // exact match of the repeat
        int16_t nearest[2000];
        pal_nearest_entries(colours, 2000, palette, length, nearest);
        for (int i = 0; i < 2000; i++) {
            // The reference search: the strict comparison lets an entry replace the best one just
            // when it is nearer, so the lowest index wins a tie.
            int best = 0;
            int64_t best_distance = INT64_MAX;
            for (int j = 0; j < length; j++) {
                const Rgb p = {palette[j][0], palette[j][1], palette[j][2]};
                const int64_t d = distance(p, colours[i]);
                if (d < best_distance) best_distance = d, best = j;
            }
            ASSERT_EQ(nearest[i], best) << "length " << length << ", colour " << i;
        }
    }
    // A tie decided only by an entry whose red difference alone is the distance.
    const uint8_t tied[3][3] = {{110, 100, 100}, {100, 110, 100}, {100, 100, 100}};
    int16_t tie[1];
    // The colour is the third row, (100,100,100), and the length of 2 keeps that row out of the
    // palette. Entries 0 and 1 both lie at a squared distance of 100, one in red and one in green,
    // so index 0 wins.
    pal_nearest_entries(&tied[2], 1, tied, 2, tie);
    EXPECT_EQ(tie[0], 0);
    int16_t none[1] = {99};
    const uint8_t colour[1][3] = {{1, 2, 3}};
    // An empty palette has no nearest entry; the result is still written, as 0, in place of the
    // 99.
    pal_nearest_entries(colour, 1, colour, 0, none);
    EXPECT_EQ(none[0], 0);
}

// ---------------------------------------------------------------------------
// Dithered remapping
// ---------------------------------------------------------------------------

// A horizontal grey ramp over 64 columns and 16 rows, the source palette
// holding the 256 greys.
struct Ramp {
    // The greys run from 2 in column 0 to 254 in column 63, so they fit a byte. As source entry i
    // is grey i, a pixel's index is also its grey value.
    static constexpr int W = 64, H = 16;
    uint8_t pixels[W * H];
    uint8_t source[256][3];
    Ramp() {
        for (int i = 0; i < 256; i++)
            source[i][0] = source[i][1] = source[i][2] = uint8_t(i);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                pixels[y * W + x] = uint8_t(x * 4 + 2);
    }
    // The sum over 4x4 blocks of the squared difference of the mean grey.
    int64_t block_error(const uint8_t *out, const uint8_t (*palette)[3]) const {
        // Takes the pixel index as the wanted grey and reads just the red of the output palette,
        // so it needs the grey source table and a grey palette.
        int64_t total = 0;
        for (int by = 0; by < H; by += 4)
            for (int bx = 0; bx < W; bx += 4) {
                int64_t want = 0, got = 0;
                for (int y = by; y < by + 4; y++)
                    for (int x = bx; x < bx + 4; x++)
                        want += pixels[y * W + x], got += palette[out[y * W + x]][0];
                // Sums of 16 pixels stand in for means, which scales each block by 256 and cancels
                // out when two outputs are compared. Columns 28 to 31 hold 114, 118, 122 and 126,
                // so want is 1920; an all-black block there adds 1920^2 = 3,686,400.
                total += (want - got) * (want - got);
            }
        return total;
    }
};

TEST(PalDither, WritesOnlyValidIndicesAndUsesTheFirstOfEqualEntries) {
    const Ramp ramp;
    // Black, white, black again, a mid grey and white again.
    const uint8_t palette[5][3] = {
        {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {128, 128, 128}, {255, 255, 255}};
    for (float level : {0.0f, 0.25f, 0.5f, 1.0f}) {
        uint8_t out[Ramp::W * Ramp::H];
        // The filler 0xEE is no index of the five entries, so a pixel that was left unwritten
        // shows up in the set below.
        std::memset(out, 0xEE, sizeof out);
        ASSERT_EQ(
            pal_dither_pixels(ramp.pixels, Ramp::W, Ramp::H, ramp.source, palette, 5, level, out),
            1);
        std::set<int> used(out, out + sizeof out);
        // Entries 2 and 4 repeat 0 and 1, so they must not be used at any level of dithering.
        for (int index : used)
            EXPECT_TRUE(index == 0 || index == 1 || index == 3)
                << "level " << level << ": " << index;
    }
    uint8_t out[4];
    EXPECT_EQ(pal_dither_pixels(ramp.pixels, 2, 2, ramp.source, palette, 0, 1.0f, out), 0);
    // The table has just five rows, so a length of 257 has to be refused before the palette is
    // read.
    EXPECT_EQ(pal_dither_pixels(ramp.pixels, 2, 2, ramp.source, palette, 257, 1.0f, out), 0);
    EXPECT_EQ(pal_dither_pixels(ramp.pixels, 0, 2, ramp.source, palette, 5, 1.0f, out), 0);
}

TEST(PalDither, LevelZeroIsTheNearestEntryOfEachColour) {
    // Random colours replace the grey table here, so the ramp's pixels serve as plain indices and
    // block_error would have no meaning.
    Ramp ramp;
    Sequence sequence{5};
    for (auto &entry : ramp.source)
        for (uint8_t &c : entry)
            c = sequence.byte();
    uint8_t palette[16][3];
    for (auto &entry : palette)
        for (uint8_t &c : entry)
            c = sequence.byte();
    int16_t nearest[256];
    // Both functions have to settle on the same entry for each of the 256 source colours; the
    // lookup below goes from pixel to source index to entry.
    pal_nearest_entries(ramp.source, 256, palette, 16, nearest);
    uint8_t out[Ramp::W * Ramp::H];
    ASSERT_EQ(pal_dither_pixels(ramp.pixels, Ramp::W, Ramp::H, ramp.source, palette, 16, 0.0f, out),
              1);
    for (int i = 0; i < Ramp::W * Ramp::H; i++)
        ASSERT_EQ(out[i], nearest[ramp.pixels[i]]) << i;
}

TEST(PalDither, ErrorDiffusionKeepsTheMeanOfEveryBlockCloserThanNearestColours) {
    Ramp ramp;
    const uint8_t palette[2][3] = {{0, 0, 0}, {255, 255, 255}};
    uint8_t plain[Ramp::W * Ramp::H], dithered[Ramp::W * Ramp::H];
    ASSERT_EQ(
        pal_dither_pixels(ramp.pixels, Ramp::W, Ramp::H, ramp.source, palette, 2, 0.0f, plain), 1);
    // In place: out may be the pixels themselves.
    std::memcpy(dithered, ramp.pixels, sizeof dithered);
    // The pixels were copied first, so ramp.pixels stays intact as the reference that block_error
    // measures both outputs against.
    ASSERT_EQ(
        pal_dither_pixels(dithered, Ramp::W, Ramp::H, ramp.source, palette, 2, 1.0f, dithered), 1);
    EXPECT_LT(ramp.block_error(dithered, palette) * 4, ramp.block_error(plain, palette));
    // The middle columns mix black and white.
    std::set<int> middle;
    // Columns 28 to 35 hold the greys 114 to 142, around the midpoint between the two entries.
    for (int y = 0; y < Ramp::H; y++)
        for (int x = 28; x < 36; x++)
            middle.insert(dithered[y * Ramp::W + x]);
    EXPECT_EQ(middle.size(), 2u);
}

} // namespace
