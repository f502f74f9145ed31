// Reserved entries: the lists that name them, and Force and Augment keeping
// the images off them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "palette/operations.hpp"
#include "palette/reduce.hpp"
#include "palette/reserve.hpp"
#include "palette/state.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using PalReserve = Engine;

// Lists the reserved indices in ascending order, whatever the order in the text, so the expected
// lists must be ascending too.
std::vector<int> reserved_of(const PalReserved &reserved) {
    std::vector<int> indices;
    for (int i = 0; i < PAL_RESERVE_ENTRIES; i++)
        if (reserved.entry[i]) indices.push_back(i);
    return indices;
}

TEST(PalReserveList, IndicesRangesAndCombinations) {
    struct Case {
        const char *text;
        std::vector<int> indices;
    };
    // In "7,1-3,2" the entry 2 is named twice but counts once, and the order of the parts doesn't
    // matter. A range may start and end on the same entry, and leading zeros don't change a
    // number.
    const Case cases[] = {
        {"0", {0}},
        {"0,255", {0, 255}},
        {"250-255", {250, 251, 252, 253, 254, 255}},
        {"7,1-3,2", {1, 2, 3, 7}},
        {"9-9", {9}},
        {"007", {7}},
    };
    for (const Case &c : cases) {
        PalReserved reserved;
        ASSERT_EQ(pal_parse_reserve_list(c.text, &reserved), 1) << c.text;
        EXPECT_EQ(reserved_of(reserved), c.indices) << c.text;
        EXPECT_EQ(pal_count_reserved(reserved), static_cast<int>(c.indices.size())) << c.text;
    }
    PalReserved all;
    ASSERT_EQ(pal_parse_reserve_list("0-255", &all), 1);
    EXPECT_EQ(pal_count_reserved(all), 256);
}

TEST(PalReserveList, MalformedListsAreRefusedAndLeaveNothingReserved) {
    for (const char *text : {"", ",", "1,", ",1", "1,,2", "256", "0-256", "5-3", "-3", "3-", "1 2",
                             "1;2", "a", "1-2-3", "99999999999", "+1", "0x10"}) {
        PalReserved reserved;
        // An entry set beforehand shows that a refusal clears what was there. Lists such as "1,,2"
        // also begin with a valid part, which must not stay reserved either.
        reserved.entry[4] = 1;
        EXPECT_EQ(pal_parse_reserve_list(text, &reserved), 0) << text;
        EXPECT_EQ(pal_count_reserved(reserved), 0) << text;
    }
}

// ---------------------------------------------------------------------------
// Force and Augment
// ---------------------------------------------------------------------------

void set_default(PalEngine &engine, const std::vector<Rgb> &colours) {
    set_palette(engine.default_palette.colour, &engine.default_palette.length, colours);
}

// A new list replaces the earlier one. ASSERT_EQ in a helper returns from the helper alone; the
// calling test goes on after the failure is recorded.
void reserve(PalEngine &engine, const char *list) {
    ASSERT_EQ(pal_parse_reserve_list(list, &engine.reserved), 1) << list;
}

// The index is the colour's place in the image's own palette, and the result is its place in the
// output palette.
int remap(PalEngine &engine, int index) {
    return engine.images.slot[0].remap[index];
}

TEST_F(PalReserve, ForcePassesReservedEntriesByEvenForAnExactMatch) {
    set_default(engine, {{0, 0, 0}, {100, 100, 100}, {96, 96, 96}, {200, 0, 0}});
    // This byte lies outside the four entries in use, so the comparison of all 768 bytes also
    // covers what stands behind the length.
    engine.default_palette.colour[9][1] = 77; // behind the length
    reserve(engine, "1,3");
    EXPECT_EQ(pal_default_has_choice(engine), 1);
    take_image(engine, {{100, 100, 100}, {200, 0, 0}, {4, 4, 4}});
    const DefaultPalette before = engine.default_palette;
    pal_force_fit(engine);
    EXPECT_EQ(remap(engine, 0), 2) << "(100,100,100) is entry 1, reserved: the next nearest";
    // Of the two entries left, (96,96,96) is nearer to (200,0,0) with 104^2 + 96^2 + 96^2 = 29,248
    // than black with 40,000.
    EXPECT_EQ(remap(engine, 1), 2) << "(200,0,0) is entry 3, reserved";
    EXPECT_EQ(remap(engine, 2), 0);
    EXPECT_EQ(std::memcmp(engine.merged.colour, before.colour, 768), 0)
        << "the output palette is the default palette, reserved entries included";
}

// The choice depends on entries that are both below the length and not reserved. With two entries,
// reserving both leaves none, freeing entry 1 gives one, and a length of 0 takes it away again.
TEST_F(PalReserve, ForceHasNoChoiceWhenEveryEntryBelowTheLengthIsReserved) {
    set_default(engine, {{0, 0, 0}, {4, 4, 4}});
    reserve(engine, "0-1");
    EXPECT_EQ(pal_default_has_choice(engine), 0);
    reserve(engine, "0");
    EXPECT_EQ(pal_default_has_choice(engine), 1);
    engine.default_palette.length = 0;
    EXPECT_EQ(pal_default_has_choice(engine), 0);
}

TEST_F(PalReserve, AugmentAppendsBehindReservedPlacesAndMatchesNoReservedEntry) {
    set_default(engine, {{8, 8, 8}, {12, 12, 12}, {16, 16, 16}});
    // Set after set_default, since entries 3 and 4 lie behind its length of 3. The values must
    // reach the merged palette although no colour is placed there.
    engine.default_palette.colour[3][0] = 99; // reserved places keep their bytes
    engine.default_palette.colour[4][0] = 98;
    reserve(engine, "0,3-4");
    // The first colour can't use its equal at 0 and goes to the first free place behind the
    // length, 5, as 3 and 4 are reserved. The second matches entry 2, and the last two take 6 and
    // 7, which gives the length of 8.
    take_image(engine, {{8, 8, 8}, {16, 16, 16}, {40, 0, 0}, {44, 0, 0}});
    pal_augment_fit(engine);
    EXPECT_EQ(remap(engine, 0), 5) << "equal to reserved entry 0: appended, behind 3 and 4";
    EXPECT_EQ(remap(engine, 1), 2);
    EXPECT_EQ(remap(engine, 2), 6);
    EXPECT_EQ(remap(engine, 3), 7);
    EXPECT_EQ(engine.default_palette.length, 8);
    EXPECT_EQ(engine.merged.length, 8);
    EXPECT_EQ(merged(engine, 3), (Rgb{99, 0, 0}));
    EXPECT_EQ(merged(engine, 4), (Rgb{98, 0, 0}));
    EXPECT_EQ(merged(engine, 5), (Rgb{8, 8, 8}));
}

// The colours need just entries 0 and 1, yet the length must be 201 to take in reserved entry 200.
// The end marker then goes to index 201, and the length itself doesn't grow for it.
TEST_F(PalReserve, AugmentLengthReachesTheLastReservedEntry) {
    set_default(engine, {{8, 8, 8}});
    engine.default_palette.colour[200][2] = 252;
    reserve(engine, "200");
    take_image(engine, {{8, 8, 8}, {40, 0, 0}});
    pal_augment_fit(engine);
    pal_mark_end(engine);
    EXPECT_EQ(engine.merged.length, 201);
    EXPECT_EQ(merged(engine, 200), (Rgb{0, 0, 252})) << "the reserved entry stands in the output";
    EXPECT_EQ(merged(engine, 201), (Rgb{255, 0, 255})) << "the end marker behind it";
    EXPECT_EQ(remap(engine, 1), 1);
}

TEST_F(PalReserve, FullAugmentSendsColoursToTheNearestEntryNotReserved) {
    std::vector<Rgb> grey;
    for (int i = 0; i < 250; i++)
        grey.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    // The greys fill 0 to 249 and the rest is reserved, so nothing can be appended. The length
    // still becomes 256, because entry 255 is reserved.
    set_default(engine, grey);
    reserve(engine, "250-255,100");
    take_image(engine, {{100, 100, 100}, {0, 0, 252}});
    pal_augment_fit(engine);
    EXPECT_EQ(remap(engine, 0), 99)
        << "no room: entry 100 is reserved, 99 and 101 are equally near";
    // The squared distance to grey g is 2g^2 + (252 - g)^2, which is smallest at g = 252 / 3 = 84.
    EXPECT_EQ(remap(engine, 1), 84) << "(0,0,252): the nearest grey is (84,84,84)";
    EXPECT_EQ(engine.default_palette.length, 256);
}

} // namespace
