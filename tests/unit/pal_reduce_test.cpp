// Colour reduction: the merge rules on small lists, checked on the fast
// reduction and on the step-by-step reference alike, and a randomized
// comparison of the two on many lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "palette/reduce.hpp"
#include "tests/support/reduce_oracle.hpp"

namespace {

// One entry of a test's colour list. The components and the weight are plain ints so that brace
// lists stay free of casts; set_colours narrows them to bytes, so values must lie in 0 to 255 to
// arrive unchanged.
struct Colour {
    int r, g, b;
    int32_t usage;
    int weight;
};

using Reducer = int (*)(MergedPalette &, ImageSet &, int);

// Gives the fast reduction the exact Reducer signature, so that its address can stand beside
// oracle_reduce in the parameter list.
int fast_reduce(MergedPalette &m, ImageSet &s, int target) {
    return pal_reduce(m, s, target);
}

struct State {
    std::unique_ptr<MergedPalette> merged = std::make_unique<MergedPalette>();
    std::unique_ptr<ImageSet> images = std::make_unique<ImageSet>();
};

// Writes the listed entries and the length and nothing behind them, so a later call with a shorter
// list leaves older entries past its end.
void set_colours(MergedPalette &m, const std::vector<Colour> &list) {
    m.length = static_cast<int16_t>(list.size());
    for (size_t i = 0; i < list.size(); i++) {
        m.colour[i][0] = uint8_t(list[i].r);
        m.colour[i][1] = uint8_t(list[i].g);
        m.colour[i][2] = uint8_t(list[i].b);
        m.usage[i] = list[i].usage;
        m.weight[i] = uint8_t(list[i].weight);
    }
}

// Slot 0's remap table as the identity over the list.
void identity_remap(ImageSet &s, int length) {
    // With a count of 1, slot 0 is the one loaded image.
    s.count = 1;
    // The table has 256 entries whatever the list's length. Those past a short list point at
    // colour 0, while a list of 300 colours gets the identity over the first 256 and no entry for
    // the rest.
    for (int e = 0; e < 256; e++)
        s.slot[0].remap[e] = int16_t(e < length ? e : 0);
}

std::vector<int> red_values(const MergedPalette &m) {
    std::vector<int> out;
    for (int i = 0; i < m.length; i++)
        out.push_back(m.colour[i][0]);
    return out;
}

// ---------------------------------------------------------------------------
// The merge rules, on both implementations
// ---------------------------------------------------------------------------

class Reduce : public ::testing::TestWithParam<Reducer> {
  protected:
    State st;
    // The references bind to what st owns, so st must stay declared above them: members are
    // initialized in declaration order.
    MergedPalette &m = *st.merged;
    ImageSet &s = *st.images;
    // Sets the list, its length and slot 0's remap table anew before each run, so one test can
    // reduce several lists in turn without an earlier merge showing through.
    int reduce(const std::vector<Colour> &list, int target) {
        set_colours(m, list);
        identity_remap(s, int(list.size()));
        return GetParam()(m, s, target);
    }
};

TEST_P(Reduce, NearestPairMergesIntoTheEarlierColourWithBothCounts) {
    EXPECT_EQ(reduce({{0, 0, 0, 5, 0}, {4, 0, 0, 7, 0}}, 1), 1);
    ASSERT_EQ(m.length, 1);
    EXPECT_EQ(m.colour[0][0], 0);
    EXPECT_EQ(m.usage[0], 12);
    EXPECT_EQ(s.slot[0].remap[0], 0);
    EXPECT_EQ(s.slot[0].remap[1], 0);
}

// The near pair is 8 apart with a weight sum of 18 and 100 pixels, the far one 12 apart with
// weight 0 and 2 pixels. Distance therefore has to decide before weight and pixels do.
TEST_P(Reduce, NearerPairsGoFirstWhateverTheirCountsAndWeights) {
    // The pair 12 apart is first in the list and lighter, yet waits for pass 3.
    std::vector<Colour> list = {
        {0, 0, 0, 1, 0}, {12, 0, 0, 1, 0}, {100, 0, 0, 50, 9}, {108, 0, 0, 50, 9}};
    EXPECT_EQ(reduce(list, 3), 1);
    EXPECT_EQ(red_values(m), (std::vector<int>{0, 12, 100}));
    EXPECT_EQ(m.weight[2], 18);
    // This run starts from the full list of four again. Target 2 needs both merges, so the pair 12
    // apart now goes too.
    EXPECT_EQ(reduce(list, 2), 1);
    EXPECT_EQ(red_values(m), (std::vector<int>{0, 100}));
}

TEST_P(Reduce, DistancesUpTo32MergeAndFromThirtySixOnDoNot) {
    const struct {
        // Distance is the sum of the component differences: 16 and 16 make 32 and merge, 20 and 20
        // make 40 and do not. A straight-line distance would put the last case at about 28 and
        // merge it.
        int green, blue, merged_length, result;
    } cases[] = {{32, 0, 1, 1}, {16, 16, 1, 1}, {36, 0, 2, 0}, {40, 0, 2, 0}, {20, 20, 2, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(reduce({{0, 0, 0, 1, 0}, {0, c.green, c.blue, 1, 0}}, 1), c.result)
            << c.green << "," << c.blue;
        EXPECT_EQ(m.length, c.merged_length) << c.green << "," << c.blue;
    }
}

TEST_P(Reduce, FewerPixelsThenLowerDroppedIndexBreakWeightTies) {
    // Pairs (a, b) and (c, d), 4 apart each, far from each other.
    auto pairs = [](int32_t first, int32_t second) {
        return std::vector<Colour>{{0, 0, 0, first, 1},
                                   {4, 0, 0, first, 1},
                                   {0, 200, 0, second, 1},
                                   {4, 200, 0, second, 1}};
    };
    // Both pairs have a weight sum of 2, so pixels decide: 4 in the second pair against 18 in the
    // first. Index 1 still holds red 4, which shows that the first pair was left alone.
    EXPECT_EQ(reduce(pairs(9, 2), 3), 1);
    EXPECT_EQ(m.colour[1][0], 4) << "the lighter second pair merges";
    EXPECT_EQ(m.colour[2][1], 200);
    // Now both pairs hold 6 pixels. The first would drop index 1 and the second index 3, so the
    // first merges and the colour with green 200 moves up from index 2 to 1.
    EXPECT_EQ(reduce(pairs(3, 3), 3), 1);
    EXPECT_EQ(m.colour[1][1], 200) << "equal totals: the first pair merges";
    EXPECT_EQ(m.usage[0], 6);
}

// The weight sums are 20 and 2, the pixel totals 2 and 2000. The second pair merges although it
// has far more pixels, leaving the first with its weight of 10.
TEST_P(Reduce, LighterWeightSumBeatsFewerPixels) {
    std::vector<Colour> list = {
        {0, 0, 0, 1, 10}, {4, 0, 0, 1, 10}, {0, 200, 0, 1000, 1}, {4, 200, 0, 1000, 1}};
    EXPECT_EQ(reduce(list, 3), 1);
    EXPECT_EQ(m.usage[2], 2000);
    EXPECT_EQ(m.weight[2], 2);
    EXPECT_EQ(m.weight[0], 10);
}

TEST_P(Reduce, WeightSumsFrom300OnNeverMergeAndSumsPast255KeepTheirLowByte) {
    // 150 + 150 is exactly 300, the lowest sum that is refused.
    EXPECT_EQ(reduce({{0, 0, 0, 1, 150}, {4, 0, 0, 1, 150}}, 1), 0);
    EXPECT_EQ(m.length, 2);
    // 140 + 130 = 270 is below 300, so the pair merges, but a weight is one byte: 270 - 256 leaves
    // 14.
    EXPECT_EQ(reduce({{0, 0, 0, 1, 140}, {4, 0, 0, 1, 130}}, 1), 1);
    EXPECT_EQ(m.weight[0], 14);
    // 255 + 44 = 299 is the highest sum that still merges; its low byte is 43.
    EXPECT_EQ(reduce({{0, 0, 0, 1, 255}, {4, 0, 0, 1, 44}}, 1), 1);
    EXPECT_EQ(m.weight[0], 43);
    // The wrapped survivor (14) may merge again with a colour of 150 in the same pass.
    EXPECT_EQ(reduce({{0, 0, 0, 1, 140}, {4, 0, 0, 1, 130}, {0, 4, 0, 1, 150}}, 0), 0);
    // The limit is tested on the stored byte: 14 + 150 = 164 passes, where the unwrapped 270 + 150
    // would not. The result is 0 because one colour is still more than target 0.
    EXPECT_EQ(m.length, 1);
    EXPECT_EQ(m.weight[0], 164);
}

TEST_P(Reduce, UsageSumsPastInt32MaxStopThereInsteadOfTurningNegative) {
    // The first merge would exceed INT32_MAX by 5 and stops at it. The third colour, 8 away, then
    // adds one more pixel to a count already at the limit, which must hold there too.
    EXPECT_EQ(reduce({{0, 0, 0, INT32_MAX - 5, 0}, {4, 0, 0, 10, 0}, {0, 8, 0, 1, 0}}, 1), 1);
    EXPECT_EQ(m.usage[0], INT32_MAX);
}

TEST_P(Reduce, OnlyTheFirstEarlierMatchIsAColoursCandidate) {
    // Colour 2's first match (0) is too heavy; its lighter match (1) is never
    // tried, so only 0 and 1 merge, in pass 2.
    EXPECT_EQ(reduce({{0, 0, 0, 1, 150}, {8, 0, 0, 1, 0}, {4, 0, 0, 1, 150}}, 1), 0);
    // Colours 0 and 2 are left with 150 each. Their sum of 300 can never merge, so the list stays
    // one above the target and the result is 0.
    EXPECT_EQ(red_values(m), (std::vector<int>{0, 4}));
    EXPECT_EQ(m.weight[0], 150);
}

TEST_P(Reduce, ColoursWithoutPixelsAreNoPartnersButMayBeDropped) {
    // Colour 0 has no pixels: colour 1 (4 from it) finds no partner, and colour
    // 2 passes colour 0 by and merges into colour 1 (8 apart) in pass 2.
    EXPECT_EQ(reduce({{0, 0, 0, 0, 0}, {4, 0, 0, 3, 0}, {12, 0, 0, 5, 0}}, 1), 0);
    EXPECT_EQ(red_values(m), (std::vector<int>{0, 4}));
    EXPECT_EQ(m.usage[1], 8);
    // The same pair with the roles swapped: the colour without pixels comes second and is dropped
    // into colour 0, whose count stays 6 + 0.
    EXPECT_EQ(reduce({{0, 0, 0, 6, 0}, {4, 0, 0, 0, 0}}, 1), 1);
    EXPECT_EQ(m.usage[0], 6);
}

TEST_P(Reduce, StopsAsSoonAsTheLengthReachesTheTarget) {
    std::vector<Colour> row;
    for (int i = 0; i < 6; i++)
        row.push_back({4 * i, 0, 0, 1, 0});
    EXPECT_EQ(reduce(row, 5), 1);
    EXPECT_EQ(m.length, 5);
    // A target above the length is met before any merge, so the list of six stays whole and the
    // result is 1.
    EXPECT_EQ(reduce(row, 999), 1);
    EXPECT_EQ(m.length, 6);
    EXPECT_EQ(reduce(row, 0), 0) << "target 0 falls short after the last pass";
    EXPECT_EQ(m.length, 1);
}

// The 300 colours form a grid of 20 by 15 with neighbours 4 apart, so merges are plentiful and the
// 44 needed must end exactly at 256.
TEST_P(Reduce, TargetOf256StopsAt256) {
    std::vector<Colour> grid;
    for (int i = 0; i < 300; i++)
        grid.push_back({4 * (i % 20), 4 * (i / 20), 0, 1 + i % 3, 0});
    EXPECT_EQ(reduce(grid, 256), 1);
    EXPECT_EQ(m.length, 256);
}

TEST_P(Reduce, RemapEntriesFollowTheMergeInEveryLoadedSlot) {
    // Ten colours far apart but for 2 and 5: 5 merges into 2.
    std::vector<Colour> list;
    for (int i = 0; i < 10; i++)
        list.push_back({0, 0, 36 * (i % 8), 1, 0});
    list[2] = {100, 0, 0, 1, 0};
    list[5] = {100, 4, 0, 1, 0};
    // Colour 9 was built with the same blue as colour 1 (36); the red of 200 moves it out of
    // merging range.
    list[9].r = 200;
    set_colours(m, list);
    s.count = 3;
    // Slot 3 is filled too, though the count is 3, to show that it is left alone. The values run
    // from -1 to 10, so both ends lie outside the ten colours.
    for (int slot = 0; slot < 4; slot++)
        for (int e = 0; e < 256; e++)
            s.slot[slot].remap[e] = int16_t(e % 12 - 1);
    s.slot[1].remap[0] = 300;
    EXPECT_EQ(GetParam()(m, s, 9), 1);
    // Indexed by e % 12, where the entry held e % 12 - 1 before. Entry 6 held 5, the dropped
    // colour, and becomes 2; entry 7 held 6 and drops to 5; entry 0 held -1 and stays. The checks
    // start at entry 1 because entry 0 of slot 1 was set to 300.
    const int16_t expected[12] = {-1, 0, 1, 2, 3, 4, 2, 5, 6, 7, 8, 9};
    for (int slot = 0; slot < 3; slot++)
        for (int e = 1; e < 256; e++)
            ASSERT_EQ(s.slot[slot].remap[e], expected[e % 12]) << e;
    EXPECT_EQ(s.slot[1].remap[0], 299) << "entries past the list drop by one per merge";
    EXPECT_EQ(s.slot[3].remap[1], 0) << "a slot beyond the image count stays as it was";
    // This entry tells the two outcomes apart: in a loaded slot the 5 would have become 2.
    EXPECT_EQ(s.slot[3].remap[6], 5);
}

TEST_P(Reduce, RemapEntriesFollowChainsOfMerges) {
    // A row of colours 4 apart: survivors are merged into earlier survivors
    // until one colour is left, and every entry ends on it.
    std::vector<Colour> row;
    for (int i = 0; i < 8; i++)
        row.push_back({4 * i, 0, 0, 1 + i, 0});
    EXPECT_EQ(reduce(row, 1), 1);
    ASSERT_EQ(m.length, 1);
    // The counts 1 to 8 add up to 36, so no pixels are lost along the chain.
    EXPECT_EQ(m.usage[0], 36);
    for (int e = 0; e < 8; e++)
        EXPECT_EQ(s.slot[0].remap[e], 0) << e;
}

INSTANTIATE_TEST_SUITE_P(FastAndReference, Reduce, ::testing::Values(&fast_reduce, &oracle_reduce),
                         [](const ::testing::TestParamInfo<Reducer> &info) {
                             // The names go by position in Values, so the two orders must agree. A
                             // third reducer needs a name of its own here, since GoogleTest
                             // refuses duplicate names.
                             return std::string(info.index == 0 ? "Fast" : "Reference");
                         });

// ---------------------------------------------------------------------------
// The end marker
// ---------------------------------------------------------------------------

TEST(PalMarkEnd, ShortListGetsTheMarkerAndZerosBehindIt) {
    State st;
    MergedPalette &m = *st.merged;
    // The fill value differs from both the marker and the zeros, so a byte that was not written
    // can be recognized.
    std::memset(m.colour, 0x77, sizeof m.colour);
    m.length = 200;
    pal_mark_end(m);
    EXPECT_EQ(m.colour[199][0], 0x77);
    EXPECT_EQ(m.colour[200][0], 255);
    EXPECT_EQ(m.colour[200][1], 0);
    EXPECT_EQ(m.colour[200][2], 255);
    // The marker at 200 is followed by 256 zeroed colours, 201 to 456; entry 457 shows that the
    // clearing ends there.
    for (int i = 201; i <= 456; i++)
        for (int c = 0; c < 3; c++)
            ASSERT_EQ(m.colour[i][c], 0) << i;
    EXPECT_EQ(m.colour[457][0], 0x77);
    EXPECT_EQ(m.length, 200);
}

TEST(PalMarkEnd, ListsOf256OrMoreStayAsTheyAre) {
    for (int length : {256, 300}) {
        State st;
        MergedPalette &m = *st.merged;
        std::memset(m.colour, 0x77, sizeof m.colour);
        m.length = int16_t(length);
        pal_mark_end(m);
        // The scan reaches past 556, where a marker at 300 and 256 zeroed colours behind it would
        // end, so a stray write of that kind would show.
        for (int i = 0; i < 600; i++)
            ASSERT_EQ(m.colour[i][0], 0x77) << i;
    }
}

TEST(PalMarkEnd, EmptyListGetsTheMarkerFirst) {
    State st;
    MergedPalette &m = *st.merged;
    m.length = 0;
    pal_mark_end(m);
    EXPECT_EQ(m.colour[0][0], 255);
    EXPECT_EQ(m.colour[0][2], 255);
    EXPECT_EQ(m.colour[1][0], 0);
}

// ---------------------------------------------------------------------------
// Fast against reference on random lists
// ---------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr int DIFF_SCALE_DIVISOR = 8; // the sanitizer build is many times slower
#else
// A divisor of 1 gives 3000 random lists and 9 long ones; a divisor of 8 gives 375 and 2.
constexpr int DIFF_SCALE_DIVISOR = 1;
#endif

// The choices that shape one random list. They are drawn before its contents, and from the same
// generator, so a seed fixes both.
struct RandomCase {
    int length;    // colours listed
    int span;      // colour values drawn from a cube of this many steps of 4
    int weights;   // 0 all zero, 1 first image 10 and others 1, 2 any, 3 near 150, 4 near 255
    int usages;    // 0 ties (1 to 3), 1 any, 2 some zero, 3 near INT32_MAX, 4 some negative
    int irregular; // 1: components not multiples of 4 and repeated colours allowed
};

class RandomLists {
  public:
    explicit RandomLists(uint32_t seed) : rng(seed) {}

    // Both ends are included, and lo must not exceed hi. Each call advances the shared generator,
    // so adding or reordering calls changes the list a seed stands for.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    RandomCase next_case(int min_length, int max_length) {
        RandomCase c;
        int shape = pick(0, 9);
        // A fifth of the lists have 0 to 3 colours, three fifths 4 to 120, and the rest 120 to
        // max_length, which must therefore be at least 120.
        c.length = shape < 2 ? pick(0, 3) : shape < 8 ? pick(4, 120) : pick(120, max_length);
        // A positive min_length replaces the drawn length, as the long-list test needs.
        if (min_length > 0) c.length = pick(min_length, max_length);
        c.span = pick(2, 64);
        c.weights = pick(0, 4);
        c.usages = pick(0, 9) < 5 ? 0 : pick(1, 4);
        c.irregular = pick(0, 9) == 0;
        // The span must hold the colours when they are to be distinct.
        while (!c.irregular && c.span < 64 && c.span * c.span * c.span < 2 * c.length)
            c.span++;
        return c;
    }

    void fill(const RandomCase &c, MergedPalette &m, ImageSet &s) {
        // Garbage goes in first because it also covers the listed entries, which the steps below
        // then overwrite.
        fill_garbage(c.length, m, s);
        fill_colours(c, m);
        for (int i = 0; i < c.length; i++) {
            m.usage[i] = random_usage(c.usages);
            m.weight[i] = uint8_t(random_weight(c.weights, i, c.length));
        }
        fill_remaps(c.length, s);
    }

  private:
    std::mt19937 rng;

    // Old contents behind the list, as far as the reduction and the marker reach.
    void fill_garbage(int length, MergedPalette &m, ImageSet &s) {
        for (int i = 0; i < std::min(PAL_MAX_COLOURS, length + 600); i++) {
            uint32_t bits = rng();
            for (int k = 0; k < 3; k++)
                m.colour[i][k] = uint8_t(bits >> (8 * k));
            m.usage[i] = int32_t(rng() % 1000);
            m.weight[i] = uint8_t(bits >> 24);
        }
        // Values from -40 to 400 include negative indices and ones past a short list; fill_remaps
        // leaves some of them in place.
        for (ImageSlot &slot : s.slot)
            for (int16_t &e : slot.remap)
                e = int16_t(pick(-40, 400));
    }

    void fill_colours(const RandomCase &c, MergedPalette &m) {
        int base[3];
        // The cube's corner is chosen so that base + span - 1 is at most 63, which keeps four
        // times the value within a byte.
        for (int &b : base)
            b = pick(0, 64 - c.span);
        // One flag for each point of the 64 by 64 by 64 grid, at index (v0 * 64 + v1) * 64 + v2;
        // the point (1, 2, 3) is at 4227.
        std::vector<uint8_t> used(64 * 64 * 64, 0);
        m.length = int16_t(c.length);
        for (int i = 0; i < c.length; i++) {
            int v[3];
            // Regular lists redraw until the point is unused. This ends because next_case made the
            // cube larger than the list.
            do {
                for (int k = 0; k < 3; k++)
                    v[k] = base[k] + pick(0, c.span - 1);
            } while (!c.irregular && used[(v[0] * 64 + v[1]) * 64 + v[2]]);
            used[(v[0] * 64 + v[1]) * 64 + v[2]] = 1;
            // For irregular lists the integer division turns 0, 1, 2 into 0 and 3 into 1, so about
            // a quarter of the components lie one off a multiple of 4.
            for (int k = 0; k < 3; k++)
                m.colour[i][k] =
                    uint8_t(c.irregular ? std::min(255, 4 * v[k] + pick(0, 3) / 3) : 4 * v[k]);
        }
    }

    int32_t random_usage(int mode) {
        switch (mode) {
            case 0:
                return pick(1, 3);
            case 1:
                return pick(1, 100000);
            case 2:
                return pick(0, 3) == 0 ? 0 : pick(1, 5);
            case 3:
                // Two such counts always add up to more than INT32_MAX, so any merge between them
                // reaches the limit.
                return INT32_MAX - pick(0, 1000);
            default:
                return pick(-3, 3);
        }
    }

    int random_weight(int mode, int i, int length) {
        switch (mode) {
            case 0:
                return 0;
            case 1:
                return i < length / 3 ? 10 : 1;
            case 2:
                return pick(0, 255);
            case 3:
                // Sums run from 250 to 350, across both the byte's wrap at 256 and the limit of
                // 300.
                return pick(125, 175);
            default:
                // A light and a heavy weight can add up to either side of 300, as 60 + 230 = 290
                // and 60 + 255 = 315 do, while two heavy ones are always refused.
                return pick(0, 3) == 0 ? pick(0, 60) : pick(230, 255);
        }
    }

    void fill_remaps(int length, ImageSet &s) {
        s.count = int16_t(pick(0, 4) == 0 ? pick(0, 40) : pick(1, 3));
        // Slots past the count are filled as well, so a write to one of them can show up in the
        // comparison. About one entry in eight keeps its garbage, and an empty list keeps it
        // throughout, as there is no valid index to draw.
        for (int slot = 0; slot < PAL_MAX_IMAGES; slot++)
            for (int16_t &e : s.slot[slot].remap)
                if (length > 0 && pick(0, 7) != 0) e = int16_t(pick(0, length - 1));
    }
};

// The first field in which two states differ, or an empty text.
std::string first_difference(const State &a, const State &b) {
    const MergedPalette &x = *a.merged, &y = *b.merged;
    if (x.length != y.length)
        return "length " + std::to_string(x.length) + " vs " + std::to_string(y.length);
    // Compares the whole arrays and not just the first length entries: both versions must leave
    // the same contents behind the list, too.
    for (int i = 0; i < PAL_MAX_COLOURS; i++) {
        if (std::memcmp(x.colour[i], y.colour[i], 3) != 0) return "colour " + std::to_string(i);
        if (x.usage[i] != y.usage[i]) return "usage " + std::to_string(i);
        if (x.weight[i] != y.weight[i]) return "weight " + std::to_string(i);
    }
    for (int slot = 0; slot < PAL_MAX_IMAGES; slot++)
        for (int e = 0; e < 256; e++)
            if (a.images->slot[slot].remap[e] != b.images->slot[slot].remap[e])
                return "remap " + std::to_string(slot) + "/" + std::to_string(e);
    return "";
}

// What the reduction sees of an image set: its count and remap tables (a set
// owns its file buffers and is not copied whole).
void copy_remaps(ImageSet &to, const ImageSet &from) {
    to.count = from.count;
    // Copies the slots past the count as well, since first_difference compares them.
    for (int slot = 0; slot < PAL_MAX_IMAGES; slot++)
        std::memcpy(to.slot[slot].remap, from.slot[slot].remap, sizeof to.slot[slot].remap);
}

// Runs both reductions and both end markers on copies of one random state.
void expect_same_reduction(uint32_t seed, int min_length, int max_length) {
    RandomLists random(seed);
    RandomCase c = random.next_case(min_length, max_length);
    State fast, reference;
    random.fill(c, *fast.merged, *fast.images);
    *reference.merged = *fast.merged;
    // The copies must be complete before either reduction runs, because both work in place.
    copy_remaps(*reference.images, *fast.images);
    // A quarter of the targets lie from -2 to 2, to force merging to the end; the others go up to
    // one above the length, where nothing needs to merge.
    int target = random.pick(0, 3) == 0 ? random.pick(-2, 2) : random.pick(0, c.length + 1);
    int fast_result = pal_reduce(*fast.merged, *fast.images, target);
    int reference_result = oracle_reduce(*reference.merged, *reference.images, target);
    pal_mark_end(*fast.merged);
    oracle_mark_end(*reference.merged);
    // The seed in the message allows a replay: for the test on random lists, HS_REDUCE_SEED set to
    // it with HS_REDUCE_ROUNDS=1 runs just that list.
    std::string what = "seed " + std::to_string(seed) + " length " + std::to_string(c.length) +
                       " target " + std::to_string(target);
    ASSERT_EQ(fast_result, reference_result) << what;
    ASSERT_EQ(first_difference(fast, reference), "") << what;
}

// HS_REDUCE_ROUNDS=N runs N random lists instead, and HS_REDUCE_SEED=S starts
// their seeds at S, for a longer search.
int random_rounds(int usual) {
    const char *text = std::getenv("HS_REDUCE_ROUNDS");
    // A given number is taken as it is, without the divisor. Text that does not start with a
    // number counts as 0, and then no list is run.
    return text ? std::atoi(text) : usual / DIFF_SCALE_DIVISOR;
}

uint32_t random_seed_base(uint32_t usual) {
    const char *text = std::getenv("HS_REDUCE_SEED");
    return text ? uint32_t(std::strtoul(text, nullptr, 10)) : usual;
}

TEST(ReduceDifferential, FastReductionMatchesTheReferenceOnRandomLists) {
    int rounds = random_rounds(3000);
    for (int n = 0; n < rounds; n++) {
        expect_same_reduction(random_seed_base(1000u) + uint32_t(n), 0, 400);
        // A failed ASSERT leaves only the helper that contains it, so the loop has to check for it
        // and stop at the first differing seed.
        if (HasFatalFailure()) return;
    }
}

TEST(ReduceDifferential, FastReductionMatchesTheReferenceOnLongLists) {
    // The added 1 keeps at least one round even if the divisor exceeds 8.
    int rounds = 8 / DIFF_SCALE_DIVISOR + 1;
    for (int n = 0; n < rounds; n++) {
        // The seeds are fixed and the environment variables have no effect here. With at least 800
        // colours, the lists are well past the 256 entries of a remap table.
        expect_same_reduction(900000u + uint32_t(n), 800, 1500);
        if (HasFatalFailure()) return;
    }
}

} // namespace
