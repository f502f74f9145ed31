// Palette orders: sorting and dropping unused entries keep every pixel's
// colour and every pinned entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "palette/palorder.hpp"

namespace {

// The tests loop over this list, so a new sort is covered by them only once it is added here.
constexpr PalSort ALL_SORTS[] = {PalSort::none, PalSort::hue, PalSort::lightness, PalSort::usage};

// The pixels in images are indices into palette, and usage holds the pixel counts of the three
// images together. It starts at zero because pal_count_usage adds to what is there.
struct Fixture {
    std::vector<PalRgb8> palette;
    std::vector<std::vector<uint8_t>> images; // indices
    PalEntryMask pinned{};
    uint64_t usage[PAL_ORDER_ENTRIES] = {};
};

// A palette of count random colours (a few of them grey and one repeated),
// three images that use a random part of it, and the pins given.
Fixture make_fixture(int count, std::initializer_list<int> pins, int used, uint32_t seed) {
    Fixture f;
    // The standard fixes the output of mt19937 for a given seed, so a failing fixture can be built
    // again exactly. Taking remainders avoids the library's distributions, whose results may
    // differ between implementations.
    std::mt19937 random(seed);
    for (int i = 0; i < count; i++) {
        const auto v = static_cast<uint8_t>(random());
        // Entries 3, 10, 17 and so on are grey, which gives the hue sort colours without a usable
        // hue.
        if (i % 7 == 3)
            f.palette.push_back({v, v, v});
        else
            f.palette.push_back(
                {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), v});
    }
    // Two entries with the same colour have equal hue and lightness, so a sort has to settle a tie
    // without losing either of them.
    if (count > 9) f.palette[9] = f.palette[2];
    for (int pin : pins)
        pal_mask_set(&f.pinned, pin);
    for (int image = 0; image < 3; image++) {
        std::vector<uint8_t> pixels(500 + 100 * static_cast<size_t>(image));
        // Picks one of used values and spreads them over the palette, so at most that many entries
        // occur. With count 256 and used 40, a draw of 1 gives index 6 and a draw of 39 gives 249.
        // When used equals count, the draw itself is the index.
        for (uint8_t &p : pixels)
            p = static_cast<uint8_t>(static_cast<int>(random() % static_cast<uint32_t>(used)) *
                                     count / used);
        pal_count_usage(pixels.data(), pixels.size(), f.usage);
        f.images.push_back(std::move(pixels));
    }
    return f;
}

// Applies the order to the palette and to a copy of each image, and checks
// that every pixel shows the colour it showed before.
void expect_same_pictures(const Fixture &f, const PalOrder &order, const char *what) {
    // Has room for the largest order, as a new index may be as high as PAL_ORDER_ENTRIES - 1.
    std::vector<PalRgb8> palette(PAL_ORDER_ENTRIES);
    pal_order_palette(order, f.palette.data(), palette.data());
    for (const std::vector<uint8_t> &image : f.images) {
        std::vector<uint8_t> pixels = image;
        // The return value is the number of pixels whose entry the order dropped. It must be 0
        // here, since the usage table was counted from these same images.
        EXPECT_EQ(pal_order_pixels(order, pixels.data(), pixels.size()), 0u) << what;
        for (size_t i = 0; i < pixels.size(); i++) {
            // Checked first, so that an index beyond the new palette is reported as such. The next
            // line compares colours and not indices, because the order is free to move an entry.
            ASSERT_LT(pixels[i], order.count) << what;
            ASSERT_EQ(palette[pixels[i]], f.palette[image[i]]) << what << " pixel " << i;
        }
    }
}

void expect_pins_in_place(const Fixture &f, const PalOrder &order, const char *what) {
    for (int i = 0; i < static_cast<int>(f.palette.size()); i++)
        if (pal_mask_has(f.pinned, i)) {
            // new_of leads from the old index to the new one and old_of leads back, so a pinned
            // entry must be its own image in both tables.
            EXPECT_EQ(order.new_of[i], i) << what << " pin " << i;
            EXPECT_EQ(order.old_of[i], i) << what << " pin " << i;
        }
}

double hue_of(PalRgb8 c) {
    const PalOklab lab = pal_oklab_of(c);
    // Near the grey axis the angle carries no meaning. A value of -1 puts these colours before the
    // real hues, which start at 0.
    if (std::hypot(lab.a, lab.b) < PAL_ORDER_GREY_CHROMA) return -1.0;
    const double hue = std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi;
    // atan2 gives angles from -180 to 180 degrees; negative ones are moved up by a full turn, so
    // -90 becomes 270.
    return hue < 0.0 ? hue + 360.0 : hue;
}

TEST(PalOrderSort, EverySortKeepsEachPixelsColourAndThePinnedEntries) {
    for (int count : {1, 16, 200, 256}) {
        // The pins are the first, last and middle entry. With count 1 all three are entry 0, so
        // pinning an entry repeatedly is covered too.
        const Fixture f = make_fixture(count, {0, count - 1, count / 2}, count, 11);
        for (PalSort sort : ALL_SORTS) {
            PalOrder order;
            ASSERT_EQ(pal_sort_order(f.palette.data(), count, f.pinned, f.usage, sort, &order), 1);
            EXPECT_EQ(order.count, count);
            std::set<int> olds(order.old_of, order.old_of + count);
            // As many different old entries as there are places, from 0 to count - 1, means the
            // order is a permutation: nothing is lost or doubled.
            EXPECT_EQ(olds.size(), static_cast<size_t>(count)) << pal_sort_name(sort);
            EXPECT_EQ(*olds.begin(), 0);
            EXPECT_EQ(*olds.rbegin(), count - 1);
            expect_same_pictures(f, order, pal_sort_name(sort));
            expect_pins_in_place(f, order, pal_sort_name(sort));
        }
    }
}

// The entries that are not pinned come out in the promised order.
TEST(PalOrderSort, UnpinnedEntriesFollowTheirKey) {
    const Fixture f = make_fixture(64, {5, 6, 40}, 64, 23);
    struct Case {
        PalSort sort;
        // Whether an entry of colour/use x may stand before one of y.
        bool (*before_or_equal)(const Fixture &, int x, int y);
    };
    const Case cases[] = {
        {PalSort::none, [](const Fixture &, int x, int y) { return x < y; }},
        {PalSort::lightness,
         [](const Fixture &g, int x, int y) {
             return pal_oklab_of(g.palette[static_cast<size_t>(x)]).l <=
                    pal_oklab_of(g.palette[static_cast<size_t>(y)]).l;
         }},
        {PalSort::usage,
         [](const Fixture &g, int x, int y) {
             // Usage has a fixed rule for ties, the lower old index first. Lightness and hue only
             // need keys that do not fall, so equal keys may stand either way round.
             return g.usage[x] > g.usage[y] || (g.usage[x] == g.usage[y] && x < y);
         }},
        {PalSort::hue,
         [](const Fixture &g, int x, int y) {
             return hue_of(g.palette[static_cast<size_t>(x)]) <=
                    hue_of(g.palette[static_cast<size_t>(y)]);
         }},
    };
    for (const Case &c : cases) {
        PalOrder order;
        ASSERT_EQ(pal_sort_order(f.palette.data(), 64, f.pinned, f.usage, c.sort, &order), 1);
        int previous = -1;
        for (int i = 0; i < 64; i++) {
            // Pinned entries keep their place whatever their key is, so each free entry is
            // compared with the free one before it. Here place 7 is compared with place 4, since 5
            // and 6 are pinned.
            if (pal_mask_has(f.pinned, i)) continue;
            if (previous >= 0) {
                EXPECT_TRUE(c.before_or_equal(f, order.old_of[previous], order.old_of[i]))
                    << pal_sort_name(c.sort) << " at " << i;
            }
            previous = i;
        }
    }
    // Greys lead the hue order.
    PalOrder order;
    ASSERT_EQ(pal_sort_order(f.palette.data(), 64, f.pinned, f.usage, PalSort::hue, &order), 1);
    // Place 0 is not pinned and the palette has grey entries, so a grey must come first. The exact
    // comparison works because hue_of returns the literal -1.0 for greys.
    EXPECT_EQ(hue_of(f.palette[static_cast<size_t>(order.old_of[0])]), -1.0);
}

TEST(PalOrderDrop, NoUnusedEntryIsLeftAndPinnedOnesStay) {
    struct Case {
        int count, used;
        std::initializer_list<int> pins;
    };
    const Case cases[] = {
        {256, 40, {}}, {256, 40, {0, 255}}, {16, 5, {3}}, {100, 100, {}}, {8, 1, {7}},
    };
    for (const Case &c : cases) {
        const Fixture f = make_fixture(c.count, c.pins, c.used, 31);
        PalOrder order;
        ASSERT_EQ(pal_drop_unused_order(c.count, f.pinned, f.usage, &order), 1);
        expect_same_pictures(f, order, "drop");
        expect_pins_in_place(f, order, "drop");
        // Recount the rewritten images: every entry is used, pinned, or a gap
        // that only a pin standing behind it leaves.
        uint64_t usage[PAL_ORDER_ENTRIES] = {};
        for (const std::vector<uint8_t> &image : f.images) {
            std::vector<uint8_t> pixels = image;
            pal_order_pixels(order, pixels.data(), pixels.size());
            pal_count_usage(pixels.data(), pixels.size(), usage);
        }
        int used = 0, gaps = 0;
        for (int i = 0; i < order.count; i++) {
            if (usage[i] > 0)
                used++;
            else if (order.old_of[i] == PAL_ORDER_NONE)
                gaps++;
            else
                EXPECT_TRUE(pal_mask_has(f.pinned, i)) << "entry " << i << " of " << c.count;
        }
        int distinct = 0;
        for (int i = 0; i < c.count; i++)
            distinct += f.usage[i] > 0;
        // Entries that are pinned but unused are in neither count, so equality shows that no used
        // entry was lost or merged with another.
        EXPECT_EQ(used, distinct) << c.count;
        if (c.pins.size() == 0) {
            EXPECT_EQ(order.count, distinct);
            EXPECT_EQ(gaps, 0);
        }
    }
}

TEST(PalOrderDrop, GapsStandOnlyBeforeAPinAndAreBlack) {
    PalEntryMask pinned{};
    pal_mask_set(&pinned, 255);
    uint64_t usage[PAL_ORDER_ENTRIES] = {};
    usage[10] = 4;
    usage[200] = 1;
    PalOrder order;
    ASSERT_EQ(pal_drop_unused_order(256, pinned, usage, &order), 1);
    // Used entries move to the front in their old order, 10 to 0 and 200 to 1. The pin at 255 has
    // to stay, so the count remains 256 and places 2 to 254 are gaps.
    EXPECT_EQ(order.count, 256);
    EXPECT_EQ(order.old_of[0], 10);
    EXPECT_EQ(order.old_of[1], 200);
    EXPECT_EQ(order.old_of[2], PAL_ORDER_NONE);
    EXPECT_EQ(order.old_of[255], 255);
    EXPECT_EQ(order.new_of[11], PAL_ORDER_NONE);
    // With every colour set to 9, a black entry in the output can only come from a gap.
    std::vector<PalRgb8> palette(256, PalRgb8{9, 9, 9}), out(256);
    pal_order_palette(order, palette.data(), out.data());
    EXPECT_EQ(out[2], (PalRgb8{0, 0, 0}));
    EXPECT_EQ(out[255], (PalRgb8{9, 9, 9}));
    // Nothing used and nothing pinned leaves an empty palette.
    const uint64_t none[PAL_ORDER_ENTRIES] = {};
    ASSERT_EQ(pal_drop_unused_order(16, PalEntryMask{}, none, &order), 1);
    EXPECT_EQ(order.count, 0);
    // A pixel of a dropped entry (a wrong usage table) is counted and made 0.
    uint8_t pixels[] = {10, 11, 200};
    // Built again because the call before it replaced the order with an empty one. Entry 11 has no
    // use in the table, so its pixel is the one counted; 10 and 200 become 0 and 1.
    ASSERT_EQ(pal_drop_unused_order(256, pinned, usage, &order), 1);
    EXPECT_EQ(pal_order_pixels(order, pixels, 3), 1u);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], 1);
}

TEST(PalOrderNames, EachSortReadsBackAndOthersAreRefused) {
    for (PalSort sort : ALL_SORTS) {
        PalSort got = PalSort::none;
        ASSERT_EQ(pal_parse_sort(pal_sort_name(sort), &got), 1);
        EXPECT_EQ(got, sort);
    }
    for (const char *bad : std::initializer_list<const char *>{"", "Hue", "light", nullptr}) {
        PalSort got = PalSort::usage;
        EXPECT_EQ(pal_parse_sort(bad, &got), 0);
        // A refused name leaves the output as it was, so a caller can set a default before
        // parsing. Names are compared with regard to case, and a null pointer is refused like an
        // unknown name.
        EXPECT_EQ(got, PalSort::usage);
    }
    PalOrder order;
    const PalRgb8 colour = {1, 2, 3};
    // An empty palette cannot be sorted, and 257 entries are more than 8-bit indices can reach.
    // Both calls return 0 even though the usage table is null.
    EXPECT_EQ(pal_sort_order(&colour, 0, PalEntryMask{}, nullptr, PalSort::hue, &order), 0);
    EXPECT_EQ(pal_drop_unused_order(257, PalEntryMask{}, nullptr, &order), 0);
}

} // namespace
