// The operations' engine steps: target lengths, weights, Force and Augment,
// and whole runs through loading, reduction and rewriting.
#include <gtest/gtest.h>

#include <cstring>

#include "palette/imageset.hpp"
#include "palette/operations.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using PalOperations = Engine;

// Fills the colours and the length of the default palette together, since Force and Augment take
// both from the engine rather than as arguments.
static void set_default(PalEngine &engine, const std::vector<Rgb> &colours) {
    set_palette(engine.default_palette.colour, &engine.default_palette.length, colours);
}

// An image using indices 0 .. n-1 once each, with the given colours.
static Bytes image_of(const std::vector<Rgb> &colours) {
    // The codes stand in index order, so after a rewrite the n-th decoded pixel shows directly
    // where index n went.
    Bytes codes;
    for (size_t i = 0; i < colours.size(); i++) {
        // In PCX run-length data a byte from 192 up is a run header, so an index that large needs
        // a header of its own. 193 means a run of one: index 200 is written as 193, 200, while
        // index 5 is just 5.
        if (i >= 192) codes.push_back(193);
        codes.push_back(static_cast<uint8_t>(i));
    }
    return pcx(codes, colours);
}

// Red is i * step modulo 256 with its low two bits cleared, and blue rises by 4 each time red
// wraps. With step 8, entry 31 is (248, 0, 0) and entry 32 is (0, 0, 4), so the colours stay
// distinct. With step 1, four neighbouring entries share one colour.
static std::vector<Rgb> ramp(int n, int step, uint8_t green = 0) {
    std::vector<Rgb> colours;
    for (int i = 0; i < n; i++)
        colours.push_back({uint8_t(i * step % 256 & 0xFC), green, uint8_t(i * step / 256 * 4)});
    return colours;
}

// The palette index of every pixel of a rewritten slot (runs expanded).
static std::vector<int> pixels_of(PalEngine &engine, int slot) {
    const Bytes data = slot_data(engine, slot);
    std::vector<int> pixels;
    // A run needs two bytes, so the loop goes on only while a second byte exists or the last byte
    // is a literal. A header's low six bits are the run length: 195, 7 adds the index 7 three
    // times.
    for (size_t at = 0; at + 1 < data.size() || (at < data.size() && data[at] < 192);) {
        if (data[at] < 192)
            pixels.push_back(data[at++]);
        else {
            for (int k = 0; k < (data[at] & 63); k++)
                pixels.push_back(data[at + 1]);
            at += 2;
        }
        // The check comes after each literal or run, because a marker below 192 would otherwise be
        // taken for one more pixel.
        if (at == data.size() - 1) break; // the marker byte
    }
    return pixels;
}

using PalTargetLength = Engine;

// The setter returns the value it stored, so a caller sees the clamped length at once; the last
// line checks the stored copy as well.
TEST_F(PalTargetLength, AskedLengthsAbove256CountAs256) {
    EXPECT_EQ(pal_set_target_length(engine, 0), 0);
    EXPECT_EQ(pal_set_target_length(engine, 256), 256);
    EXPECT_EQ(pal_set_target_length(engine, 999), 256);
    EXPECT_EQ(pal_set_target_length(engine, 99999), 256);
    EXPECT_EQ(engine.target_length, 256);
}

TEST_F(PalOperations, SqueezeBelowTheTargetMergesNothingAndMarksTheEnd) {
    take(engine, 0, image_of(ramp(40, 8)));
    engine.images.count = 1;
    pal_set_target_length(engine, 100);
    EXPECT_EQ(pal_squeeze_reduce(engine), 1);
    // The marker goes to index 40, just behind the last colour, and the length still counts only
    // the 40 real colours. The entry after the marker is black.
    pal_mark_end(engine);
    EXPECT_EQ(engine.merged.length, 40);
    EXPECT_EQ(merged(engine, 40), (Rgb{255, 0, 255}));
    EXPECT_EQ(merged(engine, 41), (Rgb{0, 0, 0}));
}

TEST_F(PalOperations, SqueezeToZeroFallsShortAndTo256DoesNothing) {
    // Reds run from 0 to 196 in steps of 4, with green and blue 0, so the difference in red is the
    // whole distance between two colours.
    take(engine, 0, image_of(ramp(50, 4)));
    engine.images.count = 1;
    pal_set_target_length(engine, 999);
    EXPECT_EQ(pal_squeeze_reduce(engine), 1);
    EXPECT_EQ(engine.merged.length, 50);
    pal_set_target_length(engine, 0);
    // A result of 0 means the target was not reached: merging stops once the remaining colours are
    // too far apart, and at least one colour is left.
    EXPECT_EQ(pal_squeeze_reduce(engine), 0);
    ASSERT_GE(engine.merged.length, 1);
    for (int a = 0; a < engine.merged.length; a++) // no pair within distance 32 is left
        for (int b = 0; b < a; b++)
            EXPECT_GT(std::abs(merged(engine, a).r - merged(engine, b).r), 32);
}

TEST_F(PalOperations, SqueezeDoesNotDependOnTheWeightsABlendLeft) {
    // The pairs 0/4 and 100/104 are equally near, and a target of 3 asks for just one merge. This
    // makes the result sensitive to whatever influences the choice or the blended value.
    const Bytes file = image_of({{0, 0, 0}, {4, 0, 0}, {100, 0, 0}, {104, 0, 0}});
    take(engine, 0, file);
    engine.images.count = 1;
    pal_set_target_length(engine, 3);
    ASSERT_EQ(pal_squeeze_reduce(engine), 1);
    // Copied out before the reset, because the second run builds its result in the same merged
    // list.
    const Rgb fresh[3] = {merged(engine, 0), merged(engine, 1), merged(engine, 2)};
    pal_reset(engine);
    take(engine, 0, file);
    engine.images.count = 1;
    // Set after the reset and the load, so that the values are still there when the squeeze
    // begins.
    engine.merged.weight[0] = engine.merged.weight[1] = 200; // as an earlier Blend may leave them
    pal_set_target_length(engine, 3);
    ASSERT_EQ(pal_squeeze_reduce(engine), 1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(merged(engine, i), fresh[i]) << i;
}

TEST_F(PalOperations, BlendWeighsTheFirstImagesColoursTenAndTheOthersOne) {
    take(engine, 0, image_of({{0, 0, 0}, {100, 0, 0}}));
    take(engine, 1, image_of({{0, 0, 0}, {200, 0, 0}, {208, 0, 0}}));
    engine.images.count = 2;
    pal_set_target_length(engine, 10);
    // The two images have four distinct colours, as (0,0,0) is common to both. Four fit a target
    // of 10 but not one of 2.
    EXPECT_EQ(pal_blend_needs_reduction(engine), 0);
    pal_set_target_length(engine, 2);
    ASSERT_EQ(pal_blend_needs_reduction(engine), 1);
    EXPECT_EQ(pal_blend_reduce(engine), 0); // 200 and 208 merge; (0), (100), (200) remain
    EXPECT_EQ(engine.merged.length, 3);
    // (0,0,0) keeps weight 10 although the second image has it too; a repeated colour does not add
    // to the weight. Entry 2 shows that a merge does add: 200 and 208 had weight 1 each, which
    // gives 2.
    EXPECT_EQ(engine.merged.weight[0], 10);
    EXPECT_EQ(engine.merged.weight[1], 10);
    EXPECT_EQ(engine.merged.weight[2], 2);
}

TEST_F(PalOperations, ReductionShiftsTheRemapEntriesAndTheRewrittenPixels) {
    // Colours 0..4 of the image; 2 and 3 at distance 4 merge, so 3 -> 2 and 4 -> 3.
    take(engine, 0, image_of({{0, 0, 0}, {40, 0, 0}, {80, 0, 0}, {84, 0, 0}, {160, 0, 0}}));
    engine.images.count = 1;
    pal_set_target_length(engine, 4);
    ASSERT_EQ(pal_squeeze_reduce(engine), 1);
    EXPECT_EQ(engine.images.slot[0].remap[3], 2);
    EXPECT_EQ(engine.images.slot[0].remap[4], 3);
    pal_mark_end(engine);
    // The rewrite uses the remap table as the reduction left it. The pixels were 0, 1, 2, 3, 4, so
    // the repeated 2 is the merged pair and the final 3 is the shifted entry.
    pal_rewrite_image(engine, 0);
    EXPECT_EQ(pixels_of(engine, 0), (std::vector<int>{0, 1, 2, 2, 3}));
}

TEST_F(PalOperations, ForceWithSixteenColoursUsesOnlyThoseAndTheirWholePalette) {
    std::vector<Rgb> grey;
    for (int i = 0; i < 16; i++)
        grey.push_back({uint8_t(16 * i), uint8_t(16 * i), uint8_t(16 * i)});
    set_default(engine, grey);
    engine.default_palette.colour[16][0] = 255,
    engine.default_palette.colour[16][2] = 255; // a marker behind them
    engine.default_palette.colour[200][1] = 44; // and older bytes
    take(engine, 0, image_of(ramp(256, 1, 50)));
    take(engine, 1, image_of(ramp(100, 3)));
    engine.images.count = 2;
    // Force replaces the merged colours but leaves their count alone, so the length is noted
    // before the call.
    const int length = engine.merged.length;
    pal_force_fit(engine);
    EXPECT_EQ(engine.merged.length, length);
    // 768 bytes are 256 entries of three, so the comparison covers the bytes behind the 16 valid
    // colours too, entries 16 and 200 among them.
    EXPECT_EQ(std::memcmp(engine.merged.colour, engine.default_palette.colour, 768), 0);
    for (int s = 0; s < 2; s++) {
        pal_rewrite_image(engine, s);
        // Entries from 16 up are present in the table but must not be chosen, even where one would
        // be nearer to a pixel's colour.
        for (int p : pixels_of(engine, s))
            ASSERT_LT(p, 16) << "slot " << s;
    }
}

TEST_F(PalOperations, NearestDefaultPrefersTheFirstOfEqualEntries) {
    set_default(engine, {{8, 8, 8}, {40, 0, 0}, {48, 0, 0}, {40, 0, 0}, {0, 0, 12}, {0, 0, 4}});
    // The merged list is filled by hand, so no image has to be loaded. Entry 0 does not disturb
    // the last case: it lies at squared distance 128 from (0,0,8), the two blue entries at 16.
    engine.merged.length = 3;
    const uint8_t colours[3][3] = {{40, 0, 0}, {44, 0, 0}, {0, 0, 8}};
    std::memcpy(engine.merged.colour, colours, sizeof colours);
    EXPECT_EQ(pal_nearest_default(engine, 0), 1) << "the first of two equal entries";
    EXPECT_EQ(pal_nearest_default(engine, 1), 1) << "40 and 48 are equally near: the lower index";
    EXPECT_EQ(pal_nearest_default(engine, 2), 4)
        << "(0,0,12) and (0,0,4) equally near: the lower index";
}

TEST_F(PalOperations, AugmentFrom250ColoursAppendsSixAndSendsTheRestToTheNearest) {
    std::vector<Rgb> base;
    // Red takes ten values and green twenty-five, which gives 250 different entries and leaves
    // room for 256 - 250 = 6 more.
    for (int i = 0; i < 250; i++)
        base.push_back({uint8_t(i / 25 * 4), uint8_t(i % 25 * 4), 0});
    set_default(engine, base);
    // Ten new colours, far from the base and from each other; the last four
    // are each at distance 4 from one of the first six.
    std::vector<Rgb> image = {{0, 0, 0},     {200, 0, 0},   {0, 200, 0},   {0, 0, 200},
                              {200, 200, 0}, {0, 200, 200}, {200, 0, 200}, {204, 0, 0},
                              {0, 204, 0},   {0, 0, 204},   {200, 204, 0}};
    take(engine, 0, image_of(image));
    engine.images.count = 1;
    pal_augment_fit(engine);
    EXPECT_EQ(engine.default_palette.length, 256);
    EXPECT_EQ(engine.merged.length, 256);
    EXPECT_EQ(engine.images.slot[0].remap[0], 0) << "(0,0,0) is default entry 0";
    // New colours are appended in image order: colour 1 gets entry 250 and colour 6 gets entry
    // 255, the last one.
    for (int k = 1; k <= 6; k++)
        EXPECT_EQ(engine.images.slot[0].remap[k], 249 + k);
    // With the table full, (204,0,0) goes to the (200,0,0) appended at 250. Likewise the next
    // three go to the appended colours 4 away from them, so appended entries count as candidates
    // too.
    EXPECT_EQ(engine.images.slot[0].remap[7], 250);
    EXPECT_EQ(engine.images.slot[0].remap[8], 251);
    EXPECT_EQ(engine.images.slot[0].remap[9], 252);
    EXPECT_EQ(engine.images.slot[0].remap[10], 253);
    EXPECT_EQ(merged(engine, 255), (Rgb{200, 0, 200}));
}

TEST_F(PalOperations, AugmentWithNothingNewKeepsTheDefaultPalette) {
    set_default(engine, {{4, 4, 4}, {8, 8, 8}, {12, 12, 12}});
    take(engine, 0, image_of({{12, 12, 12}, {4, 4, 4}}));
    engine.images.count = 1;
    pal_augment_fit(engine);
    pal_mark_end(engine);
    EXPECT_EQ(engine.default_palette.length, 3);
    EXPECT_EQ(engine.merged.length, 3);
    // Both image colours match a default entry exactly, so their remap values are that entry's
    // index: (12,12,12) gives 2 and (4,4,4) gives 0. The marker then lands at index 3.
    EXPECT_EQ(engine.images.slot[0].remap[0], 2);
    EXPECT_EQ(engine.images.slot[0].remap[1], 0);
    EXPECT_EQ(merged(engine, 3), (Rgb{255, 0, 255}));
}

} // namespace
