// Best-quality palettes (palette/quantize) and the PCX pixel path
// (formats/pcx): palette lengths, fixed colours, Blend's favouring,
// nearest entries, dithered remapping, decoding and encoding, refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "palette/operations.hpp"
#include "formats/pcx.hpp"
#include "palette/quantize.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

using Palette = std::vector<Rgb>;

// ---------------------------------------------------------------------------
// Fixtures and helpers
// ---------------------------------------------------------------------------

// A fixed pseudo-random sequence (the same on every machine).
struct Sequence {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u, state >> 8; }
    uint8_t byte() { return static_cast<uint8_t>(next()); }
};

static PalColourCount entry(int r, int g, int b, uint32_t count) {
    return {{uint8_t(r), uint8_t(g), uint8_t(b)}, count};
}

// count distinct colours spread over the cube, with counts of 1 to 999.
static std::vector<PalColourCount> scattered(int count, uint32_t seed) {
    Sequence sequence{seed};
    std::set<uint32_t> seen;
    std::vector<PalColourCount> histogram;
    while (static_cast<int>(histogram.size()) < count) {
        const PalColourCount c =
            entry(sequence.byte(), sequence.byte(), sequence.byte(), 1 + sequence.next() % 999);
        if (seen.insert(uint32_t(c.rgb[0]) << 16 | c.rgb[1] << 8 | c.rgb[2]).second)
            histogram.push_back(c);
    }
    return histogram;
}

struct Quantized {
    int ok;
    Palette palette;
};

static Quantized quantize(const std::vector<PalColourCount> &histogram, const Palette &fixed,
                          int wanted) {
    uint8_t fixed_table[257][3] = {}; // one more than a palette holds, for the refusal
    for (size_t j = 0; j < fixed.size(); j++)
        fixed_table[j][0] = fixed[j].r, fixed_table[j][1] = fixed[j].g,
        fixed_table[j][2] = fixed[j].b;
    uint8_t table[256][3];
    std::memset(table, 0xAB, sizeof table);
    int length = -1;
    const int ok = pal_quantize(histogram.data(), int32_t(histogram.size()), fixed_table,
                                int(fixed.size()), wanted, table, &length);
    Quantized result = {ok, {}};
    for (int j = 0; ok && j < length; j++)
        result.palette.push_back({table[j][0], table[j][1], table[j][2]});
    return result;
}

static int64_t distance(const Rgb &a, const uint8_t *b) {
    const int64_t dr = a.r - b[0], dg = a.g - b[1], db = a.b - b[2];
    return dr * dr + dg * dg + db * db;
}

// The weighted sum of squared distances to the nearest entry.
static int64_t total_error(const std::vector<PalColourCount> &histogram, const Palette &palette) {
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

static bool all_distinct(const Palette &palette) {
    std::set<uint32_t> keys;
    for (const Rgb &p : palette)
        keys.insert(uint32_t(p.r) << 16 | p.g << 8 | p.b);
    return keys.size() == palette.size();
}

static int shell(const std::string &command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

static bool have_imagemagick() {
    return shell("command -v convert >/dev/null") == 0;
}

// The image's pixels as ImageMagick decodes them, 3 bytes each.
static Bytes imagemagick_pixels(const std::string &path) {
    const std::string raw = path + ".rgb";
    EXPECT_EQ(shell("convert '" + path + "' -depth 8 'rgb:" + raw + "'"), 0) << path;
    Bytes pixels = read_file(raw);
    std::remove(raw.c_str());
    return pixels;
}

// A decoded image of the given window with zeroed pixels and a header that
// passes the engine's check.
static FmtPcxImage blank_image(int width, int height, int line_bytes) {
    FmtPcxImage image;
    const Bytes h = header();
    std::memcpy(image.header, h.data(), 128);
    image.header[8] = uint8_t(width - 1), image.header[9] = uint8_t((width - 1) >> 8);
    image.header[10] = uint8_t(height - 1), image.header[11] = uint8_t((height - 1) >> 8);
    image.header[66] = uint8_t(line_bytes), image.header[67] = uint8_t(line_bytes >> 8);
    image.width = width, image.height = height, image.line_bytes = line_bytes;
    image.pixels.reset(new uint8_t[size_t(width) * height]());
    for (int i = 0; i < 256; i++)
        image.palette[i][0] = uint8_t(i), image.palette[i][1] = uint8_t(255 - i),
        image.palette[i][2] = uint8_t(i * 7);
    return image;
}

static Bytes encoded(const FmtPcxImage &image) {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t size = 0;
    EXPECT_EQ(fmt_pcx_encode(image, image.palette, &bytes, &size), 1);
    return bytes ? Bytes(bytes.get(), bytes.get() + size) : Bytes();
}

static Bytes pixels_of(const FmtPcxImage &image) {
    return Bytes(image.pixels.get(), image.pixels.get() + size_t(image.width) * image.height);
}

// ---------------------------------------------------------------------------
// Palette length
// ---------------------------------------------------------------------------

struct LengthCase {
    int distinct, wanted;
};

TEST(PalQuantize, GivesExactlyTheLengthAskedForWhenTheHistogramHasMoreColours) {
    const LengthCase cases[] = {{300, 1},   {300, 2},   {300, 16},    {300, 32}, {300, 64},
                                {300, 256}, {257, 256}, {10240, 256}, {600, 999}};
    for (const LengthCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.distinct << " colours to " << c.wanted);
        const std::vector<PalColourCount> histogram = scattered(c.distinct, 7 + c.wanted);
        const Quantized q = quantize(histogram, {}, c.wanted);
        ASSERT_EQ(q.ok, 1);
        EXPECT_EQ(q.palette.size(), size_t(std::min(c.wanted, 256)));
        EXPECT_TRUE(all_distinct(q.palette));
        // No worse than the most used colours taken as they are.
        std::vector<PalColourCount> popular = histogram;
        std::stable_sort(
            popular.begin(), popular.end(),
            [](const PalColourCount &a, const PalColourCount &b) { return a.count > b.count; });
        Palette naive;
        for (size_t j = 0; j < q.palette.size(); j++)
            naive.push_back({popular[j].rgb[0], popular[j].rgb[1], popular[j].rgb[2]});
        EXPECT_LT(total_error(histogram, q.palette), total_error(histogram, naive));
    }
}

TEST(PalQuantize, OneColourIsTheWeightedMean) {
    const Quantized q = quantize({entry(0, 0, 0, 3), entry(100, 40, 7, 1)}, {}, 1);
    ASSERT_EQ(q.ok, 1);
    ASSERT_EQ(q.palette.size(), 1u);
    EXPECT_EQ(q.palette[0], (Rgb{25, 10, 2})); // 100/4 = 25, 40/4 = 10, 7/4 rounds to 2
}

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
    EXPECT_EQ(quantize({}, {}, 16).palette.size(), 0u);
    EXPECT_EQ(quantize(histogram, {}, 0).palette.size(), 0u);
}

// ---------------------------------------------------------------------------
// Fixed colours
// ---------------------------------------------------------------------------

// 250 default entries: greys, with one entry repeated.
static Palette default_entries() {
    Palette fixed;
    for (int i = 0; i < 250; i++)
        fixed.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    fixed[100] = fixed[7];
    return fixed;
}

TEST(PalQuantize, FixedColoursStayAtTheirIndicesAndTheChosenOnesFillTheRoom) {
    const Palette fixed = default_entries();
    // Greys already listed, and clusters of colour far from every grey.
    std::vector<PalColourCount> histogram = {entry(7, 7, 7, 500), entry(200, 200, 200, 900)};
    const std::vector<PalColourCount> reds = scattered(400, 3);
    for (PalColourCount c : reds) {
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
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), q.palette.begin()));
    const Palette added(q.palette.begin() + 250, q.palette.end());
    EXPECT_TRUE(all_distinct(added));
    for (const Rgb &c : added) {
        EXPECT_FALSE(contains(fixed, c)) << c;
        EXPECT_TRUE((c.r >= 150 && c.g < 60) || (c.b >= 150 && c.g < 60))
            << c << " serves no cluster";
    }
    // The added colours do better than greys alone, and better than the
    // first six colours of the clusters would.
    Palette first_come = fixed;
    for (int k = 0; k < 6; k++)
        first_come.push_back(
            {histogram[2 + k].rgb[0], histogram[2 + k].rgb[1], histogram[2 + k].rgb[2]});
    EXPECT_LT(total_error(histogram, q.palette), total_error(histogram, first_come));
}

TEST(PalQuantize, FewNewColoursAreAddedExactlyAndKnownOnesAddNothing) {
    const Palette fixed = default_entries();
    const std::vector<PalColourCount> histogram = {entry(3, 3, 3, 9), entry(255, 1, 2, 1),
                                                   entry(7, 7, 7, 4), entry(0, 254, 3, 6)};
    Quantized q = quantize(histogram, fixed, 256);
    ASSERT_EQ(q.ok, 1);
    Palette expected = fixed;
    expected.push_back({255, 1, 2});
    expected.push_back({0, 254, 3});
    EXPECT_EQ(q.palette, expected);

    q = quantize({entry(3, 3, 3, 9), entry(7, 7, 7, 1)}, fixed, 256);
    EXPECT_EQ(q.palette, fixed);

    Palette full = fixed;
    for (int i = 0; i < 6; i++)
        full.push_back({uint8_t(250 + i), 0, 0});
    q = quantize(histogram, full, 256);
    EXPECT_EQ(q.palette, full);
    EXPECT_EQ(quantize(histogram, Palette(257), 256).ok, 0);
}

// ---------------------------------------------------------------------------
// Blend's favouring
// ---------------------------------------------------------------------------

struct FavourCase {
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
        if (length > 3) std::memcpy(palette[length - 1], palette[1], 3); // a repeated entry
        uint8_t colours[2000][3];
        for (auto &colour : colours)
            for (uint8_t &c : colour)
                c = sequence.byte();
        std::memcpy(colours[0], palette[length - 1], 3); // exact match of the repeat
        int16_t nearest[2000];
        pal_nearest_entries(colours, 2000, palette, length, nearest);
        for (int i = 0; i < 2000; i++) {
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
    pal_nearest_entries(&tied[2], 1, tied, 2, tie);
    EXPECT_EQ(tie[0], 0);
    int16_t none[1] = {99};
    const uint8_t colour[1][3] = {{1, 2, 3}};
    pal_nearest_entries(colour, 1, colour, 0, none);
    EXPECT_EQ(none[0], 0);
}

// ---------------------------------------------------------------------------
// Dithered remapping
// ---------------------------------------------------------------------------

// A horizontal grey ramp over 64 columns and 16 rows, the source palette
// holding the 256 greys.
struct Ramp {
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
        int64_t total = 0;
        for (int by = 0; by < H; by += 4)
            for (int bx = 0; bx < W; bx += 4) {
                int64_t want = 0, got = 0;
                for (int y = by; y < by + 4; y++)
                    for (int x = bx; x < bx + 4; x++)
                        want += pixels[y * W + x], got += palette[out[y * W + x]][0];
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
        std::memset(out, 0xEE, sizeof out);
        ASSERT_EQ(
            pal_dither_pixels(ramp.pixels, Ramp::W, Ramp::H, ramp.source, palette, 5, level, out),
            1);
        std::set<int> used(out, out + sizeof out);
        for (int index : used)
            EXPECT_TRUE(index == 0 || index == 1 || index == 3)
                << "level " << level << ": " << index;
    }
    uint8_t out[4];
    EXPECT_EQ(pal_dither_pixels(ramp.pixels, 2, 2, ramp.source, palette, 0, 1.0f, out), 0);
    EXPECT_EQ(pal_dither_pixels(ramp.pixels, 2, 2, ramp.source, palette, 257, 1.0f, out), 0);
    EXPECT_EQ(pal_dither_pixels(ramp.pixels, 0, 2, ramp.source, palette, 5, 1.0f, out), 0);
}

TEST(PalDither, LevelZeroIsTheNearestEntryOfEachColour) {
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
    ASSERT_EQ(
        pal_dither_pixels(dithered, Ramp::W, Ramp::H, ramp.source, palette, 2, 1.0f, dithered), 1);
    EXPECT_LT(ramp.block_error(dithered, palette) * 4, ramp.block_error(plain, palette));
    // The middle columns mix black and white.
    std::set<int> middle;
    for (int y = 0; y < Ramp::H; y++)
        for (int x = 28; x < 36; x++)
            middle.insert(dithered[y * Ramp::W + x]);
    EXPECT_EQ(middle.size(), 2u);
}

// ---------------------------------------------------------------------------
// PCX pixels: encoding and decoding
// ---------------------------------------------------------------------------

TEST(PalPcxPixels, EncodesEachLineInRunsAndAddsTheMarkerAndThePalette) {
    FmtPcxImage image = blank_image(5, 2, 6);
    const uint8_t rows[10] = {5, 5, 5, 200, 7, 9, 9, 9, 9, 9};
    std::memcpy(image.pixels.get(), rows, sizeof rows);
    image.header[70] = 42; // other header bytes are copied as they are
    const Bytes file = encoded(image);
    ASSERT_EQ(file.size(), 128u + 9 + 769);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 128, image.header));
    // Line 1: run of 3, single 200, literal 7, padding 0. Line 2: run of 5 and
    // the padding.
    EXPECT_EQ(Bytes(file.begin() + 128, file.end() - 769),
              (Bytes{0xC3, 5, 0xC1, 200, 7, 0, 0xC5, 9, 0}));
    EXPECT_EQ(file[file.size() - 769], FMT_PCX_PALETTE_MARKER);
    EXPECT_TRUE(std::equal(file.end() - 768, file.end(), &image.palette[0][0]));
}

TEST(PalPcxPixels, RoundTripGivesThePixelsBackAndRunsStopAt63) {
    FmtPcxImage image = blank_image(131, 7, 132);
    Sequence sequence{9};
    for (int i = 0; i < 131 * 7; i++) {
        // Long runs, runs of 1 to 70, values on both sides of 192.
        const int row = i / 131, x = i % 131;
        image.pixels[i] = row == 0   ? uint8_t(77)
                          : row == 1 ? uint8_t(x / (1 + x % 70) + 190)
                                     : sequence.byte();
    }
    const Bytes file = encoded(image);
    FmtPcxImage back;
    const char *reason = nullptr;
    ASSERT_EQ(fmt_pcx_decode(file.data(), int32_t(file.size()), &back, &reason), 1) << reason;
    EXPECT_EQ(back.width, 131);
    EXPECT_EQ(back.height, 7);
    EXPECT_EQ(back.line_bytes, 132);
    EXPECT_EQ(pixels_of(back), pixels_of(image));
    EXPECT_EQ(std::memcmp(back.palette, image.palette, 768), 0);
    EXPECT_EQ(std::memcmp(back.header, image.header, 128), 0);
    // The first line, 131 pixels of 77 and one byte of padding: 63 + 63 + 5, then 0.
    EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 135),
              (Bytes{0xFF, 77, 0xFF, 77, 0xC5, 77, 0}));
}

TEST(PalPcxPixels, RunsMayCrossLineEndsAndCodesAfterTheLastLineAreIgnored) {
    // 3 x 2, 4 bytes per line: a run of 6 crosses the first line's end.
    Bytes file = pcx({0xC6, 4, 0xC1, 200, 0xC2, 8, 0xC5, 3}, {});
    file[8] = 2, file[10] = 1, file[66] = 4;
    FmtPcxImage image;
    ASSERT_EQ(fmt_pcx_decode(file.data(), int32_t(file.size()), &image, nullptr), 1);
    EXPECT_EQ(pixels_of(image), (Bytes{4, 4, 4, 4, 4, 200}));
}

TEST(PalPcxPixels, ImageMagickReadsTheEncodedPixelsAndWeReadItsFiles) {
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick is not installed";
    TempFolder folder;
    FmtPcxImage image = blank_image(37, 9, 38);
    Sequence sequence{21};
    for (int i = 0; i < 37 * 9; i++)
        image.pixels[i] = i % 5 == 0 ? sequence.byte() : uint8_t(i / 11 + 180);
    const std::string ours = folder.file("ours.pcx");
    PalFailure failure = {};
    ASSERT_EQ(fmt_pcx_write_pixels_file(ours.c_str(), image, image.palette, &failure), 1)
        << failure.reason;
    const Bytes seen = imagemagick_pixels(ours);
    ASSERT_EQ(seen.size(), size_t(37 * 9 * 3));
    for (int i = 0; i < 37 * 9; i++)
        ASSERT_EQ(std::memcmp(&seen[3 * i], image.palette[image.pixels[i]], 3), 0) << i;

    const std::string theirs = folder.file("theirs.pcx");
    ASSERT_EQ(shell("convert rose: -colors 200 'PCX:" + theirs + "'"), 0);
    FmtPcxImage read;
    ASSERT_EQ(fmt_pcx_read_pixels_file(theirs.c_str(), &read, &failure), 1) << failure.reason;
    ASSERT_EQ(read.width, 70);
    ASSERT_EQ(read.height, 46);
    const Bytes expected = imagemagick_pixels(theirs);
    ASSERT_EQ(expected.size(), size_t(70 * 46 * 3));
    for (int i = 0; i < 70 * 46; i++)
        ASSERT_EQ(std::memcmp(&expected[3 * i], read.palette[read.pixels[i]], 3), 0) << i;
}

// ---------------------------------------------------------------------------
// PCX pixels: refusals
// ---------------------------------------------------------------------------

struct Malformed {
    const char *what;
    int at;        // byte to change, or -1
    uint8_t value; // its new value
    int cut;       // bytes of data left (-1: all)
};

TEST(PalPcxPixels, RefusesMalformedFilesWithAReasonAndLeavesTheImageEmpty) {
    // A valid 4 x 3 image of one run per line, 4 bytes per line.
    const Bytes valid_codes = {0xC4, 1, 0xC4, 2, 0xC4, 3};
    const Malformed cases[] = {
        {"manufacturer", 0, 0, -1},   {"encoding", 2, 0, -1},     {"bits per pixel", 3, 4, -1},
        {"planes", 65, 3, -1},        {"window x", 8, 0xFF, -1},  {"window y", 11, 0x80, -1},
        {"empty window", 4, 9, -1},   {"short lines", 66, 3, -1}, {"data ends early", -1, 0, 4},
        {"huge window", 9, 0xFF, -1},
    };
    for (const Malformed &c : cases) {
        Bytes codes = valid_codes;
        if (c.cut >= 0) codes.resize(size_t(c.cut));
        Bytes file = pcx(codes, {{1, 2, 3}});
        file[8] = 3, file[10] = 2, file[66] = 4;
        if (c.at >= 0) file[size_t(c.at)] = c.value;
        if (std::strcmp(c.what, "huge window") == 0)
            file[11] = 0xFF, file[66] = 0xFF, file[67] = 0xFF;
        FmtPcxImage image = blank_image(2, 2, 2);
        const char *reason = nullptr;
        EXPECT_EQ(fmt_pcx_decode(file.data(), int32_t(file.size()), &image, &reason), 0) << c.what;
        EXPECT_NE(reason, nullptr) << c.what;
        EXPECT_FALSE(image.pixels) << c.what;
        EXPECT_EQ(image.width, 0) << c.what;
    }
    Bytes file = pcx(valid_codes, {});
    file[8] = 3, file[10] = 2, file[66] = 4;
    FmtPcxImage image;
    EXPECT_EQ(fmt_pcx_decode(file.data(), int32_t(file.size()), &image, nullptr), 1);
    EXPECT_EQ(fmt_pcx_decode(file.data(), 897, &image, nullptr), 0);
    const char *reason = nullptr;
    file[3] = 1;
    fmt_pcx_decode(file.data(), int32_t(file.size()), &image, &reason);
    EXPECT_STREQ(reason, "Not a 256 color pcx");
}

TEST(PalPcxPixels, ReadingReportsMissingAndRefusedFiles) {
    TempFolder folder;
    FmtPcxImage image;
    PalFailure failure = {};
    EXPECT_EQ(fmt_pcx_read_pixels_file(folder.file("none.pcx").c_str(), &image, &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_SYSTEM);
    Bytes bad = pcx({1, 2, 3}, {});
    bad[3] = 4;
    write_file(folder.file("bad.pcx"), bad);
    EXPECT_EQ(fmt_pcx_read_pixels_file(folder.file("bad.pcx").c_str(), &image, &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_REFUSED);
    EXPECT_STREQ(failure.reason, "Not a 256 color pcx");
    EXPECT_EQ(failure.file, folder.file("bad.pcx"));
}

} // namespace
