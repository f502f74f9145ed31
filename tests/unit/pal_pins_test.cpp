// Pinned entries: the texts of --key-colour, --key-index, --fixed and
// --range, the checks between them, and the mask of entries a run's
// nearest-colour choices and dithers must never produce.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "palette/keys.hpp"
#include "palette/operations.hpp"
#include "palette/pins.hpp"
#include "palette/reserve.hpp"
#include "palette/state.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using PalPinsRun = Engine;

// Each parser is checked on both sides: what it accepts and the value it stores, then what it
// refuses and that the output is left as it was. The cases are exact texts, so blanks, trailing
// commas and hex digits that are missing, surplus or invalid count as refusals.
TEST(PalPinTexts, ColoursIndicesFixedListsAndRanges) {
    struct Colour {
        const char *text;
        int ok;
        uint8_t rgb[3];
    };
    const Colour colours[] = {
        {"#FF00FF", 1, {255, 0, 255}},
        {"#ff00fe", 1, {255, 0, 254}},
        {"255,0,255", 1, {255, 0, 255}},
        {"0,0,0", 1, {0, 0, 0}},
        {"#FF00F", 0, {}},
        {"#FF00FFF", 0, {}},
        {"FF00FF", 0, {}},
        {"#GG0000", 0, {}},
        {"256,0,0", 0, {}},
        {"1,2", 0, {}},
        {"1,2,3,", 0, {}},
        {"1, 2, 3", 0, {}},
        {"", 0, {}},
    };
    for (const Colour &c : colours) {
        // The sevens stand for a caller's earlier value. A refused text must leave all three bytes
        // at 7, which catches a parser that stores red before finding blue malformed.
        uint8_t rgb[3] = {7, 7, 7};
        EXPECT_EQ(pal_parse_pin_colour(c.text, rgb), c.ok) << c.text;
        const uint8_t unchanged[3] = {7, 7, 7};
        // For refused texts c.rgb is only zero-filled, so the comparison switches to the sevens.
        EXPECT_EQ(std::memcmp(rgb, c.ok ? c.rgb : unchanged, 3), 0) << c.text;
    }
    EXPECT_EQ(pal_parse_pin_index("0"), 0);
    EXPECT_EQ(pal_parse_pin_index("255"), 255);
    for (const char *bad : {"256", "-1", "", "1x", "0x10"})
        EXPECT_EQ(pal_parse_pin_index(bad), -1) << bad;

    // One PalPins carries through the rest of the test, so every later check also depends on the
    // calls before it: two fixed entries from the first list, a third from the second.
    PalPins pins = {};
    ASSERT_EQ(pal_parse_fixed_list("0=#FF00FF,255=#000000", &pins), 1);
    ASSERT_EQ(pal_parse_fixed_list("16=#102030", &pins), 1) << "a second --fixed adds its own";
    ASSERT_EQ(pins.fixed_count, 3);
    // The entries stay in the order given, not sorted by index: 255 comes before 16.
    EXPECT_EQ(pins.fixed[1].index, 255);
    EXPECT_EQ(pins.fixed[2].index, 16);
    EXPECT_EQ(pins.fixed[2].rgb[2], 0x30);
    // Some of these begin with a valid item, such as "0=#000000,". A list is taken whole or not at
    // all, so the count must stay 3 even then.
    for (const char *bad : {"", "0", "0=", "0=#FF00F", "0=255,0,255", "256=#000000", "0=#000000,",
                            "0=#000000;1=#FFFFFF", "=#000000"}) {
        EXPECT_EQ(pal_parse_fixed_list(bad, &pins), 0) << bad;
        EXPECT_EQ(pins.fixed_count, 3) << bad;
    }
    // Without a range the bounds are the whole palette, and the fixed entries already held do not
    // narrow them.
    EXPECT_EQ(pal_range_first(pins), 0);
    EXPECT_EQ(pal_range_last(pins), 255);
    ASSERT_EQ(pal_parse_range("16-31", &pins), 1);
    EXPECT_EQ(pal_range_first(pins), 16);
    EXPECT_EQ(pal_range_last(pins), 31);
    // The earlier 16-31 must survive each refusal; reversed ends, a missing end and an end past
    // 255 are all refused.
    for (const char *bad : {"31-16", "16", "-31", "16-", "16-256", "a-b", "16-31-40"}) {
        EXPECT_EQ(pal_parse_range(bad, &pins), 0) << bad;
        EXPECT_EQ(pal_range_last(pins), 31) << bad;
    }
}

TEST(PalPinTexts, ChecksBetweenPinsReservedEntriesAndTheRange) {
    struct Case {
        const char *fixed, *range, *reserve;
        int key_index; // -1: none
        int key_colour;
        const char *problem; // null: agreed
    };
    // With no index given the key takes 0, so it clashes with a fixed 0 until it is moved to 7. In
    // the last two cases 16 is fixed and 17 reserved: range 16-17 has no entry left for other
    // colours, while 16-18 leaves 18 and is agreed.
    const Case cases[] = {
        {"0=#FF00FF,255=#000000", nullptr, nullptr, -1, 1,
         "the key's index 0 is also the index "
         "of a --fixed colour"},
        {"0=#FF00FF,255=#000000", nullptr, nullptr, 7, 1, nullptr},
        {"20=#000000", "16-31", nullptr, 16, 1, nullptr},
        {"40=#000000", "16-31", nullptr, -1, 0, "a --fixed index lies outside --range"},
        {nullptr, "16-31", nullptr, 32, 0, "--key-index lies outside --range"},
        {"5=#000000", nullptr, "5", -1, 0, "a --fixed index is also reserved"},
        {nullptr, nullptr, "0", -1, 1, "the key's index 0 is also reserved"},
        {"3=#000000,3=#FFFFFF", nullptr, nullptr, -1, 0, "two --fixed colours at one index"},
        {"16=#000000", "16-17", "17", -1, 0, "--range is no larger than the entries pinned in it"},
        {"16=#000000", "16-18", "17", -1, 0, nullptr},
    };
    for (const Case &c : cases) {
        PalPins pins = {};
        PalReserved reserved = {};
        // A null text skips its parser. A refused one stops the test here, as the check below
        // would otherwise run on pins that lack it.
        ASSERT_TRUE(!c.fixed || pal_parse_fixed_list(c.fixed, &pins));
        ASSERT_TRUE(!c.range || pal_parse_range(c.range, &pins));
        ASSERT_TRUE(!c.reserve || pal_parse_reserve_list(c.reserve, &reserved));
        // The comma puts both assignments under the if; with -1 the given flag stays 0 and the
        // key's default index applies.
        if (c.key_index >= 0) pins.key_index_given = 1, pins.key_index = int16_t(c.key_index);
        pins.key_colour_given = int16_t(c.key_colour);
        const char *problem = nullptr;
        const int ok = pal_check_pins(pins, reserved, &problem);
        EXPECT_EQ(ok, c.problem == nullptr) << (c.fixed ? c.fixed : "");
        // When the pins agree, both sides are null, so whatever the check left in problem is not
        // examined.
        EXPECT_STREQ(c.problem ? problem : nullptr, c.problem);
    }
}

// ---------------------------------------------------------------------------
// The run's mask
// ---------------------------------------------------------------------------

std::vector<int> blocked_of(const PalEntryMask &mask) {
    // Indices come out in ascending order, so expected lists must be written that way too.
    std::vector<int> entries;
    for (int j = 0; j < 256; j++)
        if (pal_mask_has(mask, j)) entries.push_back(j);
    return entries;
}

// The mask is asked for without pal_keys_prepare, straight from the reserved list.
TEST_F(PalPinsRun, WithoutPinsTheMaskIsTheReservedEntriesOfForceAndAugmentOnly) {
    take_image(engine, {{8, 8, 8}, {40, 40, 40}});
    ASSERT_EQ(pal_parse_reserve_list("4,9", &engine.reserved), 1);
    EXPECT_EQ(blocked_of(pal_keys_blocked_mask(engine, PAL_FORCE)), (std::vector<int>{4, 9}));
    EXPECT_EQ(blocked_of(pal_keys_blocked_mask(engine, PAL_AUGMENT)), (std::vector<int>{4, 9}));
    EXPECT_EQ(blocked_of(pal_keys_blocked_mask(engine, PAL_SQUEEZE)), std::vector<int>{});
}

// Entries 0, 2 and 5 of the range are taken, leaving 1, 3, 4 and 6 to 9. The three colours other
// than the key fill 1, 3 and 4 in image order. The image holds the key as (252,0,252), which is
// 255 with its two low bits cleared, yet entry 5 must be written as the full (255,0,255).
TEST_F(PalPinsRun, SqueezeLaysItsColoursAroundThePinsAndMasksAllButThem) {
    // Four colours, the key among them; fixed 2, reserved 0, range 0-9, key at 5.
    take_image(engine, {{8, 8, 8}, {252, 0, 252}, {40, 40, 40}, {100, 0, 0}});
    ASSERT_EQ(pal_parse_reserve_list("0", &engine.reserved), 1);
    ASSERT_EQ(pal_parse_fixed_list("2=#102030", &engine.pins), 1);
    ASSERT_EQ(pal_parse_range("0-9", &engine.pins), 1);
    engine.pins.key_colour_given = 1;
    std::memcpy(engine.pins.key_colour, PAL_END_MARKER, 3);
    engine.pins.key_index_given = 1, engine.pins.key_index = 5;
    pal_set_target_length(engine, 16);
    // Prepare needs the pins and the asked length in place, as it cuts 16 down to the 7 free
    // entries; the reduction then works to that number, and finish restores the 16.
    pal_keys_prepare(engine, PAL_SQUEEZE, 0, 0);
    EXPECT_EQ(engine.target_length, 7) << "the range's 10 less the reserved, fixed and key entries";
    pal_squeeze_reduce(engine);
    pal_keys_finish(engine, PAL_SQUEEZE);
    EXPECT_EQ(engine.target_length, 16) << "the length asked is given back";
    EXPECT_EQ(engine.images.slot[0].remap[1], 5) << "the key";
    EXPECT_EQ(engine.images.slot[0].remap[0], 1);
    EXPECT_EQ(engine.images.slot[0].remap[2], 3) << "around the fixed entry 2";
    EXPECT_EQ(engine.images.slot[0].remap[3], 4);
    EXPECT_EQ(merged(engine, 5), (Rgb{255, 0, 255})) << "the key colour exactly";
    EXPECT_EQ(merged(engine, 2), (Rgb{16, 32, 48}));
    // The highest entry in use is the key's 5, so the length is 6 although only three entries hold
    // squeezed colours.
    EXPECT_EQ(engine.merged.length, 6);
    // Entries 6 to 9 lie in the range but received no colour, so they are blocked like those
    // outside it. Fixed entry 2 stays open to pixels.
    std::vector<int> blocked = {0, 5};
    for (int j = 6; j < 256; j++)
        blocked.push_back(j);
    EXPECT_EQ(blocked_of(pal_keys_blocked_mask(engine, PAL_SQUEEZE)), blocked);
    EXPECT_EQ(pal_keys_written_as_is(engine, 2), 1);
    EXPECT_EQ(pal_keys_written_as_is(engine, 1), 0);
    // The mask blocks 252 entries, but none of them may be left behind in the user's own reserved
    // list.
    EXPECT_EQ(pal_count_reserved(engine.reserved), 1) << "the reserved entries as given";
}

TEST_F(PalPinsRun, ForceMasksTheKeyTheReservedAndTheRangesOutside) {
    // Entry i is the grey 4 * i, so the range 16-23 covers greys 64 to 92.
    std::vector<Rgb> given;
    for (int i = 0; i < 32; i++)
        given.push_back({uint8_t(4 * i), uint8_t(4 * i), uint8_t(4 * i)});
    set_palette(engine.default_palette.colour, &engine.default_palette.length, given);
    // Both greys have an exact match outside the range, 8 at entry 2 and 124 at entry 31, so a fit
    // that ignored the mask would show at once. Within the range the nearest are 64 at 16 and 92
    // at 23.
    take_image(engine, {{8, 8, 8}, {124, 124, 124}, {252, 0, 252}});
    ASSERT_EQ(pal_parse_reserve_list("18", &engine.reserved), 1);
    ASSERT_EQ(pal_parse_range("16-23", &engine.pins), 1);
    engine.pins.key_colour_given = 1;
    std::memcpy(engine.pins.key_colour, PAL_END_MARKER, 3);
    engine.pins.key_index_given = 1, engine.pins.key_index = 20;
    pal_keys_prepare(engine, PAL_FORCE, 0, 0);
    // This leaves 16, 17, 19, 21, 22 and 23 open. The mask is read after prepare and before the
    // fit that has to respect it.
    std::vector<int> blocked;
    for (int j = 0; j < 256; j++)
        if (j < 16 || j > 23 || j == 18 || j == 20) blocked.push_back(j);
    EXPECT_EQ(blocked_of(pal_keys_blocked_mask(engine, PAL_FORCE)), blocked);
    pal_force_fit(engine);
    pal_keys_finish(engine, PAL_FORCE);
    EXPECT_EQ(engine.images.slot[0].remap[0], 16) << "(8,8,8): the range's nearest";
    EXPECT_EQ(engine.images.slot[0].remap[1], 23) << "(124,124,124): the range's nearest";
    EXPECT_EQ(engine.images.slot[0].remap[2], 20) << "the key";
    // The key's colour replaces the grey 80 that the default palette had at entry 20.
    EXPECT_EQ(merged(engine, 20), (Rgb{255, 0, 255}));
    EXPECT_EQ(merged(engine, 18), (Rgb{72, 72, 72})) << "a reserved entry stands as it was";
}

} // namespace
