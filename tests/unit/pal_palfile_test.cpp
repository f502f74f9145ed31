// Palette files: the writer, the reader of text and of PCX tails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "palette/imageset.hpp"
#include "palette/palfile.hpp"
#include "palette/reduce.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using PalFile = Engine;

// The writer takes its colours from the merged list, while the reader fills the default palette. A
// round trip therefore compares two separate tables of the engine.
static void set_merged(PalEngine &engine, const std::vector<Rgb> &colours) {
    set_palette(engine.merged.colour, &engine.merged.length, colours);
}

// The text comes in a heap buffer that the caller must free. It is copied by its reported size, so
// the result does not rely on a closing null byte.
static std::string formatted(PalEngine &engine) {
    int32_t size = 0;
    char *text = pal_format_palette(engine, &size);
    std::string result(text, static_cast<size_t>(size));
    std::free(text);
    return result;
}

static Rgb entry(PalEngine &engine, int i) {
    return {engine.default_palette.colour[i][0], engine.default_palette.colour[i][1],
            engine.default_palette.colour[i][2]};
}

// Reads the text as a default palette and returns its length.
static int read_text(PalEngine &engine, const std::string &text) {
    TempFolder folder;
    write_text(folder.file("p.pal"), text);
    PalFailure failure = {};
    // EXPECT is used because googletest's ASSERT macros return without a value and so cannot stand
    // in a function that returns int.
    EXPECT_EQ(pal_read_default_palette(engine, folder.file("p.pal").c_str(), &failure), 1);
    return engine.default_palette.length;
}

TEST_F(PalFile, ThreeColoursAreWrittenWithTheTerminatorAndReadBack) {
    set_merged(engine, {{0, 4, 8}, {252, 252, 252}, {100, 0, 36}});
    // Each colour ends its line with a newline, but the terminator has none after it.
    EXPECT_EQ(formatted(engine), "0 4 8\n252 252 252\n100 0 36\n255 0 255");
    TempFolder folder;
    PalFailure failure = {};
    ASSERT_EQ(pal_write_palette_to(engine, folder.file("S1.pal").c_str(), &failure), 1);
    ASSERT_EQ(pal_read_default_palette(engine, folder.file("S1.pal").c_str(), &failure), 1);
    // The terminator ends the count at 3 and is still stored at index 3. Its bytes stay 255, where
    // an ordinary colour would have its low two bits cleared.
    EXPECT_EQ(engine.default_palette.length, 3);
    EXPECT_EQ(entry(engine, 1), (Rgb{252, 252, 252}));
    EXPECT_EQ(entry(engine, 3), (Rgb{255, 0, 255})) << "the marker keeps its bytes";
}

TEST_F(PalFile, FullPaletteHasNoTerminatorAndReadsBackWhole) {
    std::vector<Rgb> colours(256);
    // Both formulas give multiples of 4, so clearing the low bits on reading changes nothing. The
    // last entry is 255 & 0xFC = 252 and 1020 & 0xFC = 252.
    for (int i = 0; i < 256; i++)
        colours[i] = {uint8_t(i & 0xFC), uint8_t(i * 4 & 0xFC), 0};
    set_merged(engine, colours);
    const std::string text = formatted(engine);
    EXPECT_EQ(text.substr(text.size() - 10), "252 252 0\n");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find("255 0 255"), std::string::npos);
    // With no terminator in the text, the length is the full table size of 256.
    EXPECT_EQ(read_text(engine, text), 256);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(entry(engine, i), colours[i]) << i;
}

TEST_F(PalFile, LongerListsAreWrittenWhole) {
    // The merged list can be longer than a palette before it is reduced, so the writer must go by
    // its length and not stop at 256.
    std::vector<Rgb> colours(300, Rgb{4, 4, 4});
    set_merged(engine, colours);
    const std::string text = formatted(engine);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 300);
    EXPECT_EQ(text.find("255 0 255"), std::string::npos);
}

TEST_F(PalFile, ReaderTakesLinesBeginningWithADigitAndClearsTheLowBits) {
    // The comment line and the one that starts with a blank are skipped. (255,0,254) is not the
    // terminator, although clearing its low bits gives the same (252,0,252) as the terminator's
    // would; the comparison needs the unmasked numbers. A fourth number, such as 78, is ignored.
    EXPECT_EQ(read_text(engine, "# comment 1 2 3\n"
                                " 8 8 8\n"
                                "255 0 254\n"
                                "12 34 56 78\n"
                                "7 9\n"      // fewer than three numbers: skipped
                                "300 -1 3\n" // low 8 bits: 44, 255
                                "255 0 255"),
              3);
    EXPECT_EQ(entry(engine, 0), (Rgb{252, 0, 252}));
    EXPECT_EQ(entry(engine, 1), (Rgb{12, 32, 56}));
    // 300 keeps its low 8 bits, 44; -1 becomes 255 and then 252; 3 loses both its bits and becomes
    // 0.
    EXPECT_EQ(entry(engine, 2), (Rgb{44, 252, 0}));
}

TEST_F(PalFile, LongLinesAreReadAsPiecesOfThirteenCharacters) {
    // "100 100 100 1" is one piece; "04 108 112 116" gives "04 108 112 11"
    // and then "6" alone (no blanks: skipped).
    EXPECT_EQ(read_text(engine, "100 100 100 104 108 112 116\n255 0 255"), 2);
    EXPECT_EQ(entry(engine, 0), (Rgb{100, 100, 100}));
    // The cut falls inside 104, so its 1 ends the first piece and the second begins with 04, read
    // as 4. The leftover digits at the end of each piece are a fourth number and are dropped.
    EXPECT_EQ(entry(engine, 1), (Rgb{4, 108, 112}));
}

TEST_F(PalFile, TextWithoutTerminatorRunsOnIntoOlderEntries) {
    std::string text;
    for (int i = 0; i < 10; i++)
        text += std::to_string(4 * i) + " 0 0\n";
    // Ten lines are read, yet the length is 256, because only a terminator makes it shorter.
    EXPECT_EQ(read_text(engine, text), 256);
    EXPECT_EQ(entry(engine, 9), (Rgb{36, 0, 0}));
    EXPECT_EQ(entry(engine, 10), (Rgb{0, 0, 0}));
    // A shorter file keeps the entries behind it.
    EXPECT_EQ(read_text(engine, "8 8 8\n"), 256);
    // The reader overwrites just the entries it has lines for. The table is not cleared between
    // the two calls, so entry 9 still comes from the first text.
    EXPECT_EQ(entry(engine, 0), (Rgb{8, 8, 8}));
    EXPECT_EQ(entry(engine, 9), (Rgb{36, 0, 0}));
}

TEST_F(PalFile, MarkerAsTheFirstEntryGivesLengthZero) {
    // The marker is at index 0, so the length is 0 and the line after it does not count.
    EXPECT_EQ(read_text(engine, "255 0 255\n1 2 3\n"), 0);
}

TEST_F(PalFile, NameEndingInLowerCaseXIsReadAsAPcxTail) {
    TempFolder folder;
    std::vector<Rgb> palette(256, Rgb{9, 9, 9});
    palette[0] = {1, 2, 3};
    // The marker at index 5 sets the length to 5. The other entries lose their low bits: (1,2,3)
    // becomes black and 9 becomes 8.
    palette[5] = {255, 0, 255};
    const Bytes file = pcx(literals({1}), palette);
    write_file(folder.file("d.pcx"), file);
    write_file(folder.file("d.PCX"), file);
    PalFailure failure = {};
    ASSERT_EQ(pal_read_default_palette(engine, folder.file("d.pcx").c_str(), &failure), 1);
    EXPECT_EQ(engine.default_palette.length, 5);
    EXPECT_EQ(entry(engine, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(entry(engine, 4), (Rgb{8, 8, 8}));
    // Upper case: text; the binary bytes give no line beginning with a digit.
    pal_reset(engine);
    ASSERT_EQ(pal_read_default_palette(engine, folder.file("d.PCX").c_str(), &failure), 1);
    // No line was accepted, hence no terminator was found and the length is 256. The reset before
    // this read keeps colours of the first read from showing up here.
    EXPECT_EQ(engine.default_palette.length, 256);
    EXPECT_EQ(entry(engine, 0), (Rgb{0, 0, 0}));
}

TEST_F(PalFile, PcxPaletteBehindAShortListReadsBackToThatList) {
    set_merged(engine, {{4, 4, 4}, {8, 8, 8}});
    // The marker has to be in the merged table before its bytes are copied into the file, or the
    // reader would find no end after the two colours.
    pal_mark_end(engine);
    TempFolder folder;
    write_file(folder.file("A1.pcx"), pcx(literals({1}), {}));
    Bytes file = read_file(folder.file("A1.pcx"));
    // The palette is the last 768 bytes of a PCX file, 256 entries of three bytes, so the whole
    // merged table fits over it.
    std::memcpy(file.data() + file.size() - 768, engine.merged.colour, 768);
    write_file(folder.file("A1.pcx"), file);
    PalFailure failure = {};
    ASSERT_EQ(pal_read_default_palette(engine, folder.file("A1.pcx").c_str(), &failure), 1);
    EXPECT_EQ(engine.default_palette.length, 2);
}

TEST_F(PalFile, MissingOrShortDefaultPaletteIsReportedByName) {
    TempFolder folder;
    PalFailure failure = {};
    const std::string missing = folder.file("none.pal");
    EXPECT_EQ(pal_read_default_palette(engine, missing.c_str(), &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_SYSTEM);
    EXPECT_EQ(missing, failure.file);
    // A file that cannot be opened is a system failure with the text for errno as its reason. The
    // four-byte file below does open but is too short for a palette tail, so it counts as refused.
    EXPECT_STREQ(failure.reason, std::strerror(ENOENT));
    write_text(folder.file("short.pcx"), "tiny");
    EXPECT_EQ(pal_read_default_palette(engine, folder.file("short.pcx").c_str(), &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_REFUSED);
}

TEST(PalFileName, LastThreeCharactersBecomePal) {
    char out[64];
    // The last three characters are replaced whatever they are, and the path before them is kept.
    // A name of two characters has too few to replace and gives 0.
    EXPECT_EQ(pal_palette_file_name(out, sizeof out, "/tmp/x/S1.pcx"), 1);
    EXPECT_STREQ(out, "/tmp/x/S1.pal");
    EXPECT_EQ(pal_palette_file_name(out, sizeof out, "ab"), 0);
}

} // namespace
