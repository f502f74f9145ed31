// Loading images into the image set: counting and merging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "palette/imageset.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using PalLoad = Engine;

// The pixels per palette index of the file, as loading counts them; every
// entry starts at -1 so that one the count leaves alone shows.
std::vector<int64_t> histogram_of(const Bytes &file) {
    // The count must write every one of the 256 entries, zeros included: an index without pixels
    // has to come back as 0, and a -1 left over breaks the comparisons and the tally of zeros in
    // the tests that use this.
    std::vector<int64_t> histogram(256, -1);
    pal_count_pixels(file.data(), static_cast<int64_t>(file.size()), histogram.data());
    return histogram;
}

TEST_F(PalLoad, ImageUsingFiveIndicesAddsFiveColoursAndLeavesTheOtherRemapEntries) {
    // 777 lies outside the merged indices 0 to 4 this image can give, so an entry still holding it
    // was not written by the load.
    for (int16_t &e : engine.images.slot[0].remap)
        e = 777;
    std::vector<Rgb> palette(256);
    // The used entries stay distinct once the low two bits are cleared: index 3 is (3, 252, 8) and
    // becomes (0, 252, 8), index 7 is (7, 248, 8) and becomes (4, 248, 8). Five indices therefore
    // make five colours.
    for (int i = 0; i < 256; i++)
        palette[i] = {uint8_t(i), uint8_t(255 - i), 8};
    take(engine, 0, pcx(literals({3, 50, 3, 190, 7, 7, 100}), palette));
    EXPECT_EQ(engine.merged.length, 5);
    EXPECT_EQ(engine.merged.first_length, 5);
    // Ascending palette index, not the order of the pixels (3, 50, 190, 7, 100): the merge walks
    // the histogram from 0 upward, so index 7 becomes merged colour 1 although 50 is met before
    // it.
    const int used[] = {3, 7, 50, 100, 190};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(engine.images.slot[0].remap[used[k]], k) << "index " << used[k];
        EXPECT_EQ(merged(engine, k),
                  (Rgb{uint8_t(used[k] & 0xFC), uint8_t((255 - used[k]) & 0xFC), 8}));
    }
    EXPECT_EQ(engine.merged.usage[0], 2);
    EXPECT_EQ(engine.merged.usage[1], 2);
    int untouched = 0;
    for (int16_t e : engine.images.slot[0].remap)
        untouched += e == 777;
    // 256 entries less the five used ones.
    EXPECT_EQ(untouched, 251);
}

TEST_F(PalLoad, EntriesEqualAfterClearingTheLowBitsBecomeOneColour) {
    // Clearing the low two bits turns 0x41 and 0x42 into 0x40, 20 and 21 into 20, 30 and 31 into
    // 28. Two pixels of index 1 and three of index 2 then add up to the usage of 5.
    take(engine, 0, pcx(literals({1, 2, 2, 1, 2}), {{0, 0, 0}, {0x41, 20, 30}, {0x42, 21, 31}}));
    EXPECT_EQ(engine.merged.length, 1);
    EXPECT_EQ(merged(engine, 0), (Rgb{0x40, 20, 28}));
    EXPECT_EQ(engine.merged.usage[0], 5);
    EXPECT_EQ(engine.images.slot[0].remap[1], 0);
    EXPECT_EQ(engine.images.slot[0].remap[2], 0);
    EXPECT_EQ(engine.images.slot[0].palette[3], 0x40); // cleared in place
}

TEST_F(PalLoad, SameFileInSlotsZeroAndOneDoublesUsageAndCountsIndexZeroOnceMore) {
    const Bytes file = pcx(literals({5, 0, 0, 9, 5, 5}),
                           {{4, 4, 4}, {}, {}, {}, {}, {8, 0, 0}, {}, {}, {}, {0, 8, 0}});
    take(engine, 0, file);
    take(engine, 1, file);
    EXPECT_EQ(engine.merged.length, 3);
    // The second load finds all its colours in the list already, and first_length still tells how
    // many slot 0 brought.
    EXPECT_EQ(engine.merged.first_length, 3);
    // Listed in palette index order: 0, 5, 9.
    EXPECT_EQ(engine.merged.usage[0],
              2 + 2 + 2); // twice its 2 pixels, and index 0's count again
    EXPECT_EQ(engine.merged.usage[1], 6);
    EXPECT_EQ(engine.merged.usage[2], 2);
    EXPECT_EQ(engine.images.slot[1].remap[9], 2);
}

TEST_F(PalLoad, RunCode192CountsNothingButTakesItsValueByte) {
    // 192 takes 7 as its value; 3 is then a literal; 0xC2 0x04 adds two pixels of 4.
    const std::vector<int64_t> histogram = histogram_of(pcx({192, 7, 3, 0xC2, 4}, {}));
    // 192 is a run of length zero. Its value byte 7 has to be skipped with it; read as a code of
    // its own it would count as a literal pixel.
    EXPECT_EQ(histogram[7], 0);
    EXPECT_EQ(histogram[3], 1);
    EXPECT_EQ(histogram[4], 2);
    EXPECT_EQ(histogram[12], 0); // the marker is not counted
    EXPECT_EQ(std::count(histogram.begin(), histogram.end(), 0), 254);
}

// The end of the pixel data bounds where a code may start, not where its value may stand. The run
// code 0xC3 is the last code, and its three pixels of index 5 count although the 5 lies one byte
// further on.
TEST_F(PalLoad, LastValueByteOnTheMarkerPlaceIsCounted) {
    // No marker byte: the run's value byte 5 stands where the marker would.
    const std::vector<int64_t> histogram = histogram_of(pcx({1, 0xC3, 5}, {}, /*marker=*/false));
    EXPECT_EQ(histogram[1], 1);
    EXPECT_EQ(histogram[5], 3);
}

TEST_F(PalLoad, LoadingSlotZeroEmptiesTheMergedPaletteAndKeepsWeights) {
    take(engine, 0, pcx(literals({1, 2, 3}), {{}, {4, 0, 0}, {8, 0, 0}, {12, 0, 0}}));
    engine.merged.weight[0] = 99;
    take(engine, 0, pcx(literals({1}), {{}, {40, 0, 0}}));
    EXPECT_EQ(engine.merged.length, 1);
    EXPECT_EQ(merged(engine, 0), (Rgb{40, 0, 0}));
    EXPECT_EQ(engine.merged.weight[0], 99);
}

// The merge through the lookup must list and count exactly as a search of
// the list from index 0 upward.
TEST_F(PalLoad, MergeMatchesALinearSearchOverManyImages) {
    // A fixed seed gives the same images on every run, so a mismatch can be reproduced.
    std::mt19937 random(7);
    struct Listed {
        uint8_t rgb[3];
        int32_t usage;
    };
    for (int round = 0; round < 3; round++) {
        std::vector<Listed> list;
        int32_t usage0 = 0;
        const int images = 5 + round * 10;
        for (int s = 0; s < images; s++) {
            std::vector<Rgb> palette(256);
            // At most 6 * 5 * 3 = 90 colours remain after masking, since the 0 to 3 added to red
            // falls away: 40 and 43 both become 40. Entries within one image collide as well as
            // entries of different images.
            for (Rgb &c : palette) // few distinct values so that images share colours
                c = {uint8_t(random() % 6 * 40 + random() % 4), uint8_t(random() % 5 * 50),
                     uint8_t(random() % 3 * 100)};
            Bytes codes;
            for (int p = 0; p < 300; p++) {
                const int v = static_cast<int>(random() % 256);
                // A value of 192 or more would read as a run code, so it has to follow one. The
                // run lengths go from 0 to 63, which brings in runs that count nothing.
                if (v < 192 && random() % 2)
                    codes.push_back(uint8_t(v));
                else
                    codes.push_back(uint8_t(192 + random() % 64)), codes.push_back(uint8_t(v));
            }
            const Bytes file = pcx(codes, palette);
            take(engine, s, file);
            const std::vector<int64_t> histogram = histogram_of(file);
            // The same load, literally.
            if (s == 0) list.clear();
            // From the second image on, index 0's pixels go once more to merged colour 0, whatever
            // colour index 0 has in this image. This happens before the loop, which then counts
            // them under their own colour too.
            if (!list.empty())
                list[0].usage += histogram[0];
            else
                usage0 += histogram[0];
            for (int j = 0; j < 256; j++) {
                // An index without pixels lists no colour, and its remap entry is not compared.
                if (histogram[j] == 0) continue;
                const uint8_t rgb[3] = {uint8_t(palette[j].r & 0xFC), uint8_t(palette[j].g & 0xFC),
                                        uint8_t(palette[j].b & 0xFC)};
                size_t i = 0;
                while (i < list.size() && std::memcmp(list[i].rgb, rgb, 3) != 0)
                    i++;
                if (i == list.size()) list.push_back({{rgb[0], rgb[1], rgb[2]}, 0});
                list[i].usage += histogram[j];
                ASSERT_EQ(engine.images.slot[s].remap[j], static_cast<int>(i)) << "slot " << s;
            }
        }
        ASSERT_EQ(engine.merged.length, static_cast<int>(list.size()));
        for (size_t i = 0; i < list.size(); i++) {
            EXPECT_EQ(std::memcmp(engine.merged.colour[i], list[i].rgb, 3), 0) << i;
            EXPECT_EQ(engine.merged.usage[i], list[i].usage) << i;
        }
    }
}

TEST_F(PalLoad, FortyImagesOf256DistinctColoursFillTheMergedListExactly) {
    for (int s = 0; s < PAL_MAX_IMAGES; s++) {
        std::vector<Rgb> palette(256);
        // The number n = s * 256 + i runs from 0 to 10239 and is spelled in base 64 over red,
        // green and blue. The factor 4 keeps the digits clear of the low two bits, so masking
        // merges no two of the colours.
        for (int i = 0; i < 256; i++) // distinct over all images
            palette[i] = {uint8_t((s * 256 + i) % 64 * 4), uint8_t((s * 256 + i) / 64 % 64 * 4),
                          uint8_t((s * 256 + i) / 4096 * 4)};
        Bytes codes;
        // 193 is a run of one. Indices from 192 up cannot be written as literals, so all 256 are
        // written this way.
        for (int i = 0; i < 256; i++)
            codes.push_back(193), codes.push_back(uint8_t(i));
        take(engine, s, pcx(codes, palette));
    }
    EXPECT_EQ(engine.merged.length, PAL_MAX_COLOURS);
    EXPECT_EQ(engine.images.slot[39].remap[255], PAL_MAX_COLOURS - 1);
    EXPECT_EQ(engine.merged.usage[0], 1 + 39) << "index 0's pixel once more per later image";
}

TEST_F(PalLoad, RefusedOrUnreadableFileLeavesTheStateAsItWas) {
    TempFolder folder;
    take(engine, 0, pcx(literals({1, 2}), {{}, {4, 0, 0}, {8, 0, 0}}));
    const uint8_t *buffer = engine.images.slot[0].buffer.get();
    Bytes bad = pcx(literals({1, 2, 3}), {});
    // Byte 3 of a PCX header holds the bits per pixel; 4 instead of 8 makes the file one that is
    // not a 256 colour image.
    bad[3] = 4;
    write_file(folder.file("bad.pcx"), bad);
    PalFailure failure = {};
    EXPECT_EQ(pal_load_image_file(engine, 0, folder.file("bad.pcx").c_str(), &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_REFUSED);
    EXPECT_STREQ(failure.reason, "Not a 256 color pcx");
    EXPECT_EQ(folder.file("bad.pcx"), failure.file);

    EXPECT_EQ(pal_load_image_file(engine, 0, folder.file("missing.pcx").c_str(), &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_SYSTEM);
    EXPECT_STREQ(failure.reason, std::strerror(ENOENT));
    EXPECT_EQ(pal_load_image_file(engine, 0, folder.path.c_str(), &failure), 0);
    EXPECT_STREQ(failure.reason, std::strerror(EISDIR));
    EXPECT_EQ(folder.path, failure.file);

    // A successful load into slot 0 empties the merged palette and replaces the buffer. The same
    // buffer and two colours after three failures show that a file is read and checked before any
    // of that starts.
    EXPECT_EQ(engine.images.slot[0].buffer.get(), buffer);
    EXPECT_EQ(engine.merged.length, 2);
}

} // namespace
