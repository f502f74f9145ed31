// The colour table: storing and reading, the allocator's order, the counts,
// and requests outside the table.
#include <gtest/gtest.h>

#include <allegro.h>

#include <array>

#include "data/colours.hpp"
#include "gfx/colour.hpp"
#include "gfx/workstation.hpp"
#include "tests/support/screen.hpp"

namespace {

// Stores a colour given in 6-bit units.
void set6(int index, int r, int g, int b) {
    // Shifting by two turns a 6-bit component of 0 to 63 into a byte of 0 to 252, so 63 becomes
    // 252 and the two low bits stay clear.
    const unsigned char rgb[3] = {static_cast<unsigned char>(r << 2),
                                  static_cast<unsigned char>(g << 2),
                                  static_cast<unsigned char>(b << 2)};
    EXPECT_EQ(gfx_set_colour(index, rgb), index);
}

// Passes GFX_COLOUR_FIND in place of an index, so the table picks the entry and returns its
// number. When nothing is close enough this appends, so a call can raise the count.
int find6(int r, int g, int b) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(r << 2),
                                  static_cast<unsigned char>(g << 2),
                                  static_cast<unsigned char>(b << 2)};
    return gfx_set_colour(GFX_COLOUR_FIND, rgb);
}

std::array<int, 3> get(int index) {
    // The start value 9 is no multiple of four, so a read that left the buffer alone would show up
    // instead of passing for black.
    unsigned char rgb[3] = {9, 9, 9};
    gfx_get_colour(index, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

class ColourTable : public ::testing::Test {
  protected:
    // The table is shared state behind free functions, so each test starts again from mode 0 with
    // sixteen used entries.
    void SetUp() override {
        test_screen_open(0);
        gfx_default_colours();
    }
};

TEST_F(ColourTable, OpenSetsTheModePairAndSixteenUsedEntries) {
    EXPECT_EQ(get(0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(get(1), (std::array<int, 3>{252, 252, 252}));
    EXPECT_EQ(gfx_get_colour_count(), 16);
    EXPECT_EQ(gfx_default_triplet(0)[0], 0);
    test_screen_open(5);
    EXPECT_EQ(get(0), (std::array<int, 3>{252, 252, 252}));
    EXPECT_EQ(get(1), (std::array<int, 3>{0, 0, 0}));
    // The default triplets keep all eight bits: 255 here, where the stored entry reads back as
    // 252.
    EXPECT_EQ(gfx_default_triplet(0)[0], 255);
    EXPECT_EQ(gfx_default_triplet(1)[0], 0);
}

TEST_F(ColourTable, DefaultsHoldTheSixteenColoursInSixBitForm) {
    // Entries 0 and 1 are left out because the screen mode sets them, not the default table.
    for (int i = 2; i < 16; i++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(get(i)[c], GFX_DEFAULT_RGB[i][c] & 0xFC) << i;
}

TEST_F(ColourTable, StoringKeepsTheSixHighBits) {
    const unsigned char rgb[3] = {255, 128, 3};
    EXPECT_EQ(gfx_set_colour(40, rgb), 40);
    EXPECT_EQ(get(40), (std::array<int, 3>{252, 128, 0}));
}

TEST_F(ColourTable, StoringPastTheUsedEntriesRaisesTheCount) {
    // The count becomes the highest stored index plus one: 20 gives 21, so the skipped entries 16
    // to 19 count as used too.
    set6(20, 1, 2, 3);
    EXPECT_EQ(gfx_get_colour_count(), 21);
    set6(5, 1, 2, 3);
    EXPECT_EQ(gfx_get_colour_count(), 21);
}

TEST_F(ColourTable, AllocatorTakesTheFirstEntryCloseEnoughNotTheClosest) {
    // Distance is the sum of the squared differences in 6-bit units. Looking for (12, 22, 32),
    // entry 5 is one off in each component, 1 + 1 + 1 = 3, and the search stops there before it
    // reaches the exact match.
    set6(5, 11, 21, 31);
    set6(9, 12, 22, 32);
    EXPECT_EQ(find6(12, 22, 32), 5); // distance 3 to entry 5, 0 to entry 9
    EXPECT_EQ(gfx_get_colour_count(), 16);
}

TEST_F(ColourTable, AllocatorAppendsRatherThanTakeAnEntryAtDistanceFour) {
    // 63 - 61 = 2, squared 4, which is just too far. With the distance of 3 accepted above, this
    // fixes the limit on both sides.
    EXPECT_EQ(find6(61, 0, 0), 16); // entry 2 is (63, 0, 0)
    EXPECT_EQ(gfx_get_colour_count(), 17);
    EXPECT_EQ(get(16), (std::array<int, 3>{244, 0, 0}));
    EXPECT_EQ(find6(61, 0, 1), 16); // now the new entry is close enough
    EXPECT_EQ(gfx_get_colour_count(), 17);
}

TEST_F(ColourTable, AllocatorNeverAnswersEntryZero) {
    EXPECT_EQ(find6(0, 0, 0), 16); // entry 0 is black in mode 0, but not examined
}

TEST_F(ColourTable, FullTableGivesTheNearestEntryLowestIndexOnTies) {
    // Filling entries 1 to 255 brings the count to 256, so the allocator has no room to append and
    // has to settle for an existing entry.
    for (int i = 1; i < 256; i++)
        set6(i, 0, 0, 0);
    set6(100, 30, 0, 0);
    set6(200, 50, 0, 0);
    ASSERT_EQ(gfx_get_colour_count(), 256);
    // 40 lies ten from both 30 and 50, and the lower index wins. For 48, entry 200 is at 2 * 2 = 4
    // and entry 100 at 18 * 18 = 324.
    EXPECT_EQ(find6(40, 0, 0), 100); // both at distance 100
    EXPECT_EQ(find6(48, 0, 0), 200); // distance 4: no early exit, nearest
    EXPECT_EQ(find6(0, 0, 1), 1);
    EXPECT_EQ(gfx_get_colour_count(), 256);
}

// low_bits fills the two bits below the 6-bit value: 11 with 3 gives 47, which still stores as 11.
int exact6(int r, int g, int b, int low_bits = 0) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(r << 2 | low_bits),
                                  static_cast<unsigned char>(g << 2 | low_bits),
                                  static_cast<unsigned char>(b << 2 | low_bits)};
    return gfx_allocate_exact(rgb);
}

TEST_F(ColourTable, ExactAllocatorSharesOnlyTheSameSixBitColour) {
    set6(5, 11, 21, 31);
    EXPECT_EQ(exact6(11, 21, 31), 5);
    EXPECT_EQ(exact6(11, 21, 31, 3), 5); // the two low bits are not stored
    EXPECT_EQ(exact6(12, 21, 31), 16);   // one step away: an entry of its own
    EXPECT_EQ(exact6(12, 21, 31), 16);
    EXPECT_EQ(exact6(0, 0, 0), 17); // entry 0 is not examined
    // Two colours were appended, at 16 and 17; the repeated request for (12, 21, 31) found entry
    // 16 and added nothing.
    EXPECT_EQ(gfx_get_colour_count(), 18);
    EXPECT_EQ(get(16), (std::array<int, 3>{48, 84, 124}));
    // The tolerant allocator still takes the near entry 5 for what the exact one appended.
    EXPECT_EQ(find6(12, 22, 32), 5);
}

TEST_F(ColourTable, ExactAllocatorOnAFullTableGivesTheNearestEntry) {
    for (int i = 1; i < 256; i++)
        set6(i, 0, 0, 0);
    set6(100, 30, 0, 0);
    set6(200, 50, 0, 0);
    // Without room for an entry of its own, 40 falls back to the nearest, with the same tie rule
    // as the tolerant search; 49 is one step from entry 200.
    EXPECT_EQ(exact6(40, 0, 0), 100);
    EXPECT_EQ(exact6(49, 0, 0), 200);
    EXPECT_EQ(exact6(30, 0, 0), 100);
    EXPECT_EQ(gfx_get_colour_count(), 256);
}

TEST_F(ColourTable, UsedCountZeroAppendsAtEntryZero) {
    // With no used entries there is nothing to compare, and appending at the count hands out entry
    // 0, which the search itself skips.
    EXPECT_EQ(gfx_set_colour_count(0), 0);
    EXPECT_EQ(find6(10, 20, 30), 0);
    EXPECT_EQ(gfx_get_colour_count(), 1);
}

TEST_F(ColourTable, CountRequests) {
    struct Case {
        // The cases run in order on one table. 256 gives 16 whatever the count was, shown after 40
        // and again after 255, while 300 and -1 both give 255.
        int request, result;
    } cases[] = {{40, 40}, {256, 16}, {0, 0}, {255, 255}, {300, 255}, {-1, 255}, {256, 16}};
    for (const Case &c : cases) {
        EXPECT_EQ(gfx_set_colour_count(c.request), c.result) << c.request;
        EXPECT_EQ(gfx_get_colour_count(), c.result) << c.request;
    }
}

TEST_F(ColourTable, SetColoursStopsAtTheLastEntryAndAppliesThePalette) {
    unsigned char rgb[16 * 3];
    // Steps of four keep the low bits clear, so the values are stored unchanged; the largest, 4 *
    // 47 = 188, fits a byte.
    for (int i = 0; i < 16 * 3; i++)
        rgb[i] = static_cast<unsigned char>(4 * i);
    set6(249, 1, 1, 1);
    // Sixteen entries from 250 would run to 265. The first six triplets land in 250 to 255, so
    // entry 255 holds bytes 15 to 17 of the array: 60, 64, 68.
    gfx_set_colours(250, 16, rgb);
    EXPECT_EQ(get(249), (std::array<int, 3>{4, 4, 4}));
    EXPECT_EQ(get(250), (std::array<int, 3>{0, 4, 8}));
    EXPECT_EQ(get(255), (std::array<int, 3>{60, 64, 68}));
    EXPECT_EQ(gfx_get_colour_count(), 256);
    PALETTE hardware;
    get_palette(hardware);
    // Allegro palettes hold 6-bit components: 60 >> 2 = 15 and 68 >> 2 = 17.
    EXPECT_EQ(hardware[255].r, 15);
    EXPECT_EQ(hardware[255].b, 17);
}

TEST_F(ColourTable, RequestsOutsideTheTableTouchNothing) {
    const unsigned char rgb[15] = {4, 4, 4, 8, 8, 8, 12, 12, 12, 16, 16, 16, 20, 20, 20};
    EXPECT_EQ(gfx_set_colour(-1, rgb), -1);
    EXPECT_EQ(gfx_get_colour_count(), 16);
    EXPECT_EQ(get(-1), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(get(256), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(gfx_default_triplet(16), nullptr);
    // The triplets keep their places relative to the start: entry 0 gets the third, 12, entry 2
    // the fifth, 20, and entry 3 keeps its default.
    gfx_set_colours(-2, 5, rgb); // the first two triplets fall before entry 0
    EXPECT_EQ(get(0), (std::array<int, 3>{12, 12, 12}));
    EXPECT_EQ(get(2), (std::array<int, 3>{20, 20, 20}));
    EXPECT_EQ(get(3), (std::array<int, 3>{0, 252, 0}));
    gfx_set_colours(300, 5, rgb);
    gfx_set_colours(0, -4, rgb);
    // The lowest int, written as a difference because 2147483648 does not fit an int.
    gfx_set_colours(-2147483647 - 1, 3, rgb);
    EXPECT_EQ(gfx_get_colour_count(), 16);
}

TEST_F(ColourTable, GetColoursWritesTheUsedEntries) {
    unsigned char rgb[256 * 3 + 3];
    // A marker in the first byte after the seventeen triplets, to show that the copy ends with the
    // used entries.
    rgb[17 * 3] = 77;
    set6(16, 1, 2, 3);
    EXPECT_EQ(gfx_get_colours(rgb), 17);
    EXPECT_EQ(rgb[16 * 3 + 2], 12);
    EXPECT_EQ(rgb[17 * 3], 77);
}

TEST_F(ColourTable, MapColoursSkipsColourZero) {
    const unsigned char rgb[12] = {1, 2, 3, 255, 0, 0, 0, 0, 255, 200, 100, 50};
    unsigned char indices[4] = {99, 99, 99, 99};
    // The first argument counts colour 0 as well, and a request for 0 or 1 answers 1 without
    // writing an index.
    EXPECT_EQ(gfx_map_colours(1, indices, rgb), 1);
    EXPECT_EQ(indices[1], 99);
    EXPECT_EQ(gfx_map_colours(0, indices, rgb), 1);
    EXPECT_EQ(gfx_map_colours(4, indices, rgb), 4);
    EXPECT_EQ(indices[0], 99);
    // Red and blue match default entries 2 and 4. The last colour is near none of them and is
    // appended at 16.
    EXPECT_EQ(indices[1], 2);
    EXPECT_EQ(indices[2], 4);
    EXPECT_EQ(indices[3], 16);
    EXPECT_EQ(gfx_get_colour_count(), 17);
}

TEST_F(ColourTable, DefaultColoursRestoreTheFirstSixteenAndTheCount) {
    set6(3, 9, 9, 9);
    set6(30, 9, 9, 9);
    gfx_default_colours();
    EXPECT_EQ(get(3), (std::array<int, 3>{0, 252, 0}));
    EXPECT_EQ(get(0), (std::array<int, 3>{0, 0, 0})); // mode 0's pair, not the table's start
    EXPECT_EQ(gfx_get_colour_count(), 16);
}

} // namespace
