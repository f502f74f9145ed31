// The histogram that any number of images are added to one after another:
// against a plain map of the same colours, past the size its table starts
// at, and its sums held at the largest count.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "palette/quality.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using pal_test::Sequence;

// 300 images, every other one of 256 colours of its own (about 28,800 in
// use, past the number at which the table first grows) with random counts, some zero, and random
// weights; every colour comes out once, in the order of its first appearance, with the sum of its
// counts times their weights.
TEST(PalTally, EveryColourOnceInTheOrderOfItsFirstAppearanceWithItsWeightedSum) {
    Sequence random{7};
    PalColourTally tally;
    std::map<uint32_t, uint64_t> sums;
    std::vector<uint32_t> order;
    for (int image = 0; image < 300; image++) {
        uint8_t palette[768];
        int64_t counts[256];
        // Every other image repeats colours of a small set, so that sums grow;
        // the others bring colours of their own.
        const bool shared = image % 2 == 0;
        for (int v = 0; v < 256; v++) {
            palette[3 * v] = shared ? static_cast<uint8_t>(v % 16) : random.byte();
            palette[3 * v + 1] = static_cast<uint8_t>(shared ? (v * 3) % 16 : v);
            palette[3 * v + 2] = static_cast<uint8_t>(shared ? 200 : image / 2);
            counts[v] = random.next() % 4 == 0 ? 0 : 1 + random.next() % 1000;
        }
        const uint64_t weight = 1 + random.next() % 20;
        ASSERT_TRUE(pal_tally_add(tally, palette, counts, weight));
        for (int v = 0; v < 256; v++) {
            if (counts[v] == 0) continue;
            const uint32_t key = uint32_t(palette[3 * v]) << 16 |
                                 uint32_t(palette[3 * v + 1]) << 8 | palette[3 * v + 2];
            if (sums.emplace(key, 0).second) order.push_back(key);
            sums[key] += static_cast<uint64_t>(counts[v]) * weight;
        }
    }
    ASSERT_EQ(tally.colour.size(), order.size());
    EXPECT_GT(order.size(), 20000u); // past the 16,384 at which the table first grows
    for (size_t i = 0; i < order.size(); i++) {
        const PalColourCount &entry = tally.colour[i];
        const uint32_t key =
            uint32_t(entry.rgb[0]) << 16 | uint32_t(entry.rgb[1]) << 8 | entry.rgb[2];
        ASSERT_EQ(key, order[i]) << i;
        ASSERT_EQ(entry.count, std::min<uint64_t>(sums[key], UINT32_MAX)) << i;
    }
}

// A sum past the largest count stays there, however much more comes.
TEST(PalTally, SumsAreHeldAtTheLargestCount) {
    PalColourTally tally;
    uint8_t palette[768] = {};
    palette[0] = 9;
    int64_t counts[256] = {};
    counts[0] = int64_t(1) << 31;
    counts[1] = 5;
    for (int round = 0; round < 3; round++)
        ASSERT_TRUE(pal_tally_add(tally, palette, counts, 1));
    ASSERT_EQ(tally.colour.size(), 2u);
    EXPECT_EQ(tally.colour[0].count, UINT32_MAX);
    EXPECT_EQ(tally.colour[1].count, 15u);
    EXPECT_EQ(tally.colour[1].rgb[0], 0);
}

} // namespace
