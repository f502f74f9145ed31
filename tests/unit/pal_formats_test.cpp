// The engine's palette files in every format (palette/palfile): the merged
// palette written and read back as the default palette, the fixtures as
// other tools save them, and refused files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/palformats.hpp"
#include "palette/palfile.hpp"
#include "palette/state.hpp"
#include "tests/unit/pal_test_images.hpp"
#include "tests/unit/palette_files.hpp"

namespace {

using namespace pal_test;
using PalFormats = Engine;

// The trailing slash lets a test append a bare file name.
const std::string FIXTURES = std::string(HS_SOURCE_DIR) + "/tests/fixtures/palettes/";

// The sixteen colours of the fixtures, as the files give them.
const std::vector<Rgb> HARBOUR = {{0, 0, 0},      {255, 255, 255}, {201, 17, 45},   {23, 130, 61},
                                  {30, 59, 166},  {241, 199, 15},  {113, 51, 9},    {250, 130, 178},
                                  {90, 90, 90},   {170, 170, 170}, {14, 181, 199},  {134, 70, 203},
                                  {255, 122, 31}, {62, 37, 83},    {187, 222, 110}, {7, 44, 33}};

// Copies just the characters, without a closing zero, so a decoder given these bytes has to stop
// at the size it is told.
Bytes bytes_of(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

// The index is not checked against the palette's length, because the tests also look at entries
// behind the count.
Rgb entry(PalEngine &engine, int i) {
    return {engine.default_palette.colour[i][0], engine.default_palette.colour[i][1],
            engine.default_palette.colour[i][2]};
}

// What a stored colour looks like after a default read: the two low bits of each component are
// gone, so {201, 17, 45} becomes {200, 16, 44}.
Rgb cleared(Rgb c) {
    return {uint8_t(c.r & 0xFC), uint8_t(c.g & 0xFC), uint8_t(c.b & 0xFC)};
}

// Fills every default entry with a colour of its own, the length with 77.
void fill_default(PalEngine &engine) {
    // Entry 16 becomes {16, 239, 90}, for example. The blue value 90 is no multiple of four, so a
    // colour stored with its low bits cleared can never pass for an untouched entry.
    for (int i = 0; i < 256; i++)
        engine.default_palette.colour[i][0] = uint8_t(i),
        engine.default_palette.colour[i][1] = uint8_t(255 - i),
        engine.default_palette.colour[i][2] = 0x5A;
    // No file in these tests holds 77 colours, so a length that a successful read forgot to set
    // shows up.
    engine.default_palette.length = 77;
}

// Reads the file as a default palette; the reason of a refusal in *reason.
int read_default(PalEngine &engine, const std::string &path, std::string *reason = nullptr,
                 int32_t *line = nullptr) {
    // The line starts at -1, a value no test expects, so a reader that leaves it unwritten is
    // noticed.
    PalFailure failure = {};
    int32_t at = -1;
    // Flags of 0 ask for the default treatment, in which the low bits are cleared. No format is
    // passed, so the reader has to find it from the path and the content.
    const int ok = pal_read_default_palette_file(engine, path.c_str(), 0, &failure, &at);
    if (line) *line = at;
    // A success empties the reason, so a text left over from an earlier call cannot be taken for a
    // new one.
    if (reason) *reason = ok ? "" : failure.reason;
    if (!ok) {
        // Every failure met through this helper has to be a refusal of the content. A test for a
        // file that cannot be opened must call the reader directly, since that gives
        // PAL_FAILURE_SYSTEM.
        EXPECT_EQ(failure.kind, PAL_FAILURE_REFUSED) << path;
        EXPECT_EQ(path, failure.file);
    }
    return ok;
}

// ---------------------------------------------------------------------------
// The merged palette written and read back
// ---------------------------------------------------------------------------

TEST_F(PalFormats, MergedPaletteWrittenAndReadBackAsDefaultPalette) {
    for (int format : ALL_FORMATS) {
        // Each format starts from a reset engine, so nothing read in the previous round can
        // satisfy the checks.
        pal_reset(engine);
        const std::vector<Rgb> colours = odd_colours(40);
        set_palette(engine.merged.colour, &engine.merged.length, colours);
        TempFolder folder;
        const std::string path = folder.file(std::string("A1.") + fmt_palette_name(format));
        PalFailure failure = {};
        ASSERT_EQ(pal_write_merged_palette(engine, path.c_str(), format, &failure), 1)
            << failure.reason;
        // Filled after the write and before the read, so that entries 0 to 39 can match only if
        // the read stored them.
        fill_default(engine);
        ASSERT_EQ(read_default(engine, path), 1) << path;
        EXPECT_EQ(engine.default_palette.length, 40) << path;
        for (int i = 0; i < 40; i++)
            ASSERT_EQ(entry(engine, i), cleared(colours[i])) << path << " " << i;
        // Entry 40 is the first one the file does not cover; it still has its fill value, with
        // green 255 - 40 = 215.
        EXPECT_EQ(entry(engine, 40), (Rgb{40, 215, 0x5A})) << "entries behind the count are kept";
    }
}

TEST_F(PalFormats, HuesmithTextKeepsEveryColourAndLongListsAreCutForTheOthers) {
    // 300 colours are more than the 256 a default palette holds, which is what separates the uncut
    // text from the other formats.
    const std::vector<Rgb> colours(300, Rgb{4, 8, 12});
    set_palette(engine.merged.colour, &engine.merged.length, colours);
    TempFolder folder;
    PalFailure failure = {};
    ASSERT_EQ(pal_write_merged_palette(engine, folder.file("S1.pal").c_str(), FMT_PALETTE_HUESMITH,
                                       &failure),
              1);
    int32_t size = 0;
    char *text = pal_format_palette(engine, &size);
    // The file must match the formatter's text byte for byte, all 300 colours included. The range
    // is built from the returned size, not from a closing zero.
    EXPECT_EQ(read_file(folder.file("S1.pal")), Bytes(text, text + size));
    // The text belongs to the caller and has to be released with free, not delete.
    std::free(text);
    ASSERT_EQ(
        pal_write_merged_palette(engine, folder.file("S1.gpl").c_str(), FMT_PALETTE_GIMP, &failure),
        1);
    const Bytes gpl = read_file(folder.file("S1.gpl"));
    // The tabs stand for the colour lines: 256 of them remain of the 300 colours.
    EXPECT_EQ(std::count(gpl.begin(), gpl.end(), '\t'), 256);
    // The palette name in the file is the file name without its folder and ending.
    EXPECT_NE(std::string(gpl.begin(), gpl.end()).find("Name: S1\n"), std::string::npos);
}

TEST_F(PalFormats, WritingFailuresAreReportedAndLeaveNothing) {
    set_palette(engine.merged.colour, &engine.merged.length, {{4, 4, 4}});
    TempFolder folder;
    PalFailure failure = {};
    // The PCX format does not go with a name ending in .pal, so the write is refused and no file
    // may appear at the path.
    const std::string pcx_tail = folder.file("A1.pal");
    EXPECT_EQ(pal_write_merged_palette(engine, pcx_tail.c_str(), FMT_PALETTE_PCX, &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_REFUSED);
    EXPECT_FALSE(exists(pcx_tail));
    // The folder "none" is never created, so here the file system fails and not the palette. The
    // failure names the full path asked for.
    const std::string no_folder = folder.file("none/A1.gpl");
    EXPECT_EQ(pal_write_merged_palette(engine, no_folder.c_str(), FMT_PALETTE_GIMP, &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_SYSTEM);
    EXPECT_EQ(no_folder, failure.file);
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

TEST_F(PalFormats, FixturesAsOtherToolsSaveThemGiveTheSixteenColours) {
    // Two of the files end in .pal but hold different formats, so the ending alone cannot decide
    // how they are read.
    const char *files[] = {"harbour.gpl", "harbour_jasc.pal", "harbour16.act",
                           "harbour.txt", "harbour.hex",      "harbour.pal"};
    for (const char *file : files) {
        fill_default(engine);
        ASSERT_EQ(read_default(engine, FIXTURES + file), 1) << file;
        EXPECT_EQ(engine.default_palette.length, 16) << file;
        for (int i = 0; i < 16; i++)
            ASSERT_EQ(entry(engine, i), cleared(HARBOUR[i])) << file << " " << i;
        // Behind the count the old entries stay (the ACT file's 0xEE included);
        // the Huesmith file's terminator takes entry 16.
        const Rgb behind =
            std::strcmp(file, "harbour.pal") == 0 ? Rgb{255, 0, 255} : Rgb{16, 239, 0x5A};
        // Entry 16 is the first behind the sixteen colours; its fill value is {16, 255 - 16,
        // 0x5A}.
        EXPECT_EQ(entry(engine, 16), behind) << file;
        EXPECT_EQ(entry(engine, 255), (Rgb{255, 0, 0x5A})) << file;
    }
}

TEST_F(PalFormats, LowBitsAreKeptOnRequest) {
    PalFailure failure = {};
    ASSERT_EQ(pal_read_default_palette_file(engine, (FIXTURES + "harbour.gpl").c_str(),
                                            FMT_READ_KEEP_LOW_BITS, &failure, nullptr),
              1);
    // Compared without cleared(): a component such as 17 must come back as 17, where a default
    // read gives 16.
    for (int i = 0; i < 16; i++)
        ASSERT_EQ(entry(engine, i), HARBOUR[i]) << i;
}

TEST_F(PalFormats, MagentaIsAColourInAGimpPaletteAndEndsAHuesmithPalette) {
    // Apart from magenta all components are multiples of four, so clearing the low bits changes
    // that one line only. The colour after it shows whether reading went on.
    const std::string colours = "8 8 8\n16 16 16\n24 24 24\n32 32 32\n255 0 255\n40 40 40\n";
    TempFolder folder;
    write_text(folder.file("m.gpl"), "GIMP Palette\n" + colours);
    write_text(folder.file("m.pal"), colours);
    ASSERT_EQ(read_default(engine, folder.file("m.gpl")), 1);
    EXPECT_EQ(engine.default_palette.length, 6);
    // Here magenta is treated like any other colour, so each 255 is cut to 252.
    EXPECT_EQ(entry(engine, 4), (Rgb{252, 0, 252}));
    EXPECT_EQ(entry(engine, 5), (Rgb{40, 40, 40}));
    pal_reset(engine);
    ASSERT_EQ(read_default(engine, folder.file("m.pal")), 1);
    EXPECT_EQ(engine.default_palette.length, 4);
    EXPECT_EQ(entry(engine, 4), (Rgb{255, 0, 255}));
}

TEST_F(PalFormats, LineEndsAndBlankLinesMakeNoDifference) {
    // The same two colours with LF, CRLF and bare CR line ends. The lines between them are empty
    // or hold only a space and a tab, and the second text lacks a final line end.
    const std::string lines[] = {"GIMP Palette\n1 2 3\n\n \t\n4 5 6 Blue\n",
                                 "GIMP Palette\r\n1 2 3\r\n\r\n \t\r\n4 5 6 Blue",
                                 "GIMP Palette\r1 2 3\r\r \t\r4 5 6 Blue\r"};
    for (const std::string &text : lines) {
        const Bytes bytes = bytes_of(text);
        FmtColours read = {};
        FmtFormatError error = {};
        ASSERT_EQ(fmt_decode_colours(FMT_PALETTE_GIMP, bytes.data(),
                                     static_cast<int32_t>(bytes.size()), &read, &error),
                  1)
            << error.problem;
        // The decoder itself returns the components unchanged, 1 2 3 and not 0 0 0; low bits are
        // cleared only on the way into the default palette. The word after the numbers is ignored.
        EXPECT_EQ(colours_of(read), (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}}));
    }
}

TEST_F(PalFormats, HexListsTakeAHashSignAndEitherCase) {
    // Also covers blanks around a value: "  00a0B1  " gives 0x00, 0xa0 and 0xB1, that is 0, 160
    // and 177.
    const Bytes bytes = bytes_of("#FFfe00\n  00a0B1  \n#000000\n");
    FmtColours read = {};
    FmtFormatError error = {};
    ASSERT_EQ(fmt_decode_colours(FMT_PALETTE_HEX, bytes.data(), static_cast<int32_t>(bytes.size()),
                                 &read, &error),
              1);
    EXPECT_EQ(colours_of(read), (std::vector<Rgb>{{255, 254, 0}, {0, 160, 177}, {0, 0, 0}}));
}

TEST_F(PalFormats, TextAndPcxTailReadExactlyAsTheNameRuleReader) {
    TempFolder folder;
    std::vector<Rgb> pcx_palette = odd_colours(256);
    // A magenta entry in the middle of the PCX tail, where the two readers could disagree on
    // whether the list ends.
    pcx_palette[9] = {255, 0, 255};
    // The texts gather the loose cases: a comment, a near miss of magenta, too many or too few
    // numbers, values out of range, several numbers on one line, a missing terminator, and a
    // damaged JASC header that must be read as plain text.
    const struct {
        const char *name;
        Bytes bytes;
    } files[] = {
        {"a.pal", bytes_of("# c 1 2 3\n 8 8 8\n255 0 254\n12 34 56 78\n7 9\n300 -1 3\n255 0 255")},
        {"b.pal", bytes_of("100 100 100 104 108 112 116\n255 0 255")},
        {"c.pal", bytes_of("4 0 0\n8 0 0\n")},
        {"d.pal", bytes_of("JASC-PA\n0100\n3\n1 2 3\n")},
        {"e.pcx", pcx(literals({1}), pcx_palette)},
    };
    for (const auto &file : files) {
        const std::string path = folder.file(file.name);
        write_file(path, file.bytes);
        PalFailure failure = {};
        // Both reads start from the same fill, so the comparison also covers entries that neither
        // reader touches.
        fill_default(engine);
        ASSERT_EQ(pal_read_default_palette(engine, path.c_str(), &failure), 1) << file.name;
        // A copy is needed because the second read overwrites the same default palette.
        const DefaultPalette old_reader = engine.default_palette;
        fill_default(engine);
        ASSERT_EQ(read_default(engine, path), 1) << file.name;
        EXPECT_EQ(engine.default_palette.length, old_reader.length) << file.name;
        // 768 bytes are all 256 entries of three components, including those behind the length.
        EXPECT_EQ(std::memcmp(engine.default_palette.colour, old_reader.colour, 768), 0)
            << file.name;
    }
    write_text(folder.file("short.pcx"), "tiny");
    std::string reason;
    EXPECT_EQ(read_default(engine, folder.file("short.pcx"), &reason), 0);
    EXPECT_EQ(reason, "Not a 256 color pcx");
    // A text that gives no entry at all is refused, and the entries stay.
    const struct {
        const char *name;
        Bytes bytes;
    } empty[] = {
        {"f.PCX", pcx(literals({1}), pcx_palette)},
        {"g.pal", {}},
        {"h.pal", bytes_of("# no colour\n1 2\nx 1 2\n")},
    };
    // The first file has the same bytes as e.pcx above, but its ending is in capitals. It is
    // therefore not taken as a PCX and, read as text, gives no colours.
    for (const auto &file : empty) {
        const std::string path = folder.file(file.name);
        write_file(path, file.bytes);
        fill_default(engine);
        const DefaultPalette before = engine.default_palette;
        EXPECT_EQ(read_default(engine, path, &reason), 0) << file.name;
        EXPECT_EQ(reason, "Bad palette file: no colours") << file.name;
        EXPECT_EQ(engine.default_palette.length, before.length) << file.name;
        EXPECT_EQ(std::memcmp(engine.default_palette.colour, before.colour, 768), 0) << file.name;
    }
}

TEST_F(PalFormats, MissingFileIsASystemFailure) {
    PalFailure failure = {};
    int32_t line = -1;
    // Called directly, since read_default expects every failure to be a refusal.
    EXPECT_EQ(pal_read_default_palette_file(engine, "/nonexistent/x.gpl", 0, &failure, &line), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_SYSTEM);
    // The reader sets the line to 0 even when it never got to a line, replacing the -1 from above.
    EXPECT_EQ(line, 0);
}

// ---------------------------------------------------------------------------
// Refused files
// ---------------------------------------------------------------------------

std::string numbered_lines(int count, const char *format) {
    // The format must take exactly three integers. The components wrap at 256 and so stay valid,
    // which leaves the number of lines as the only fault.
    std::string text;
    // The longest line used here, "255 255 255 x\n", needs 14 characters and the closing zero.
    char line[32];
    for (int i = 0; i < count; i++) {
        std::snprintf(line, sizeof line, format, i % 256, i % 256, i % 256);
        text += line;
    }
    return text;
}

Bytes act_bytes(int size, int count) {
    Bytes bytes(static_cast<size_t>(size), 7);
    // Only the 772 byte form carries a count, high byte first: 257 is stored as 1, 1. For other
    // sizes the count argument is ignored.
    if (size == 772) bytes[768] = uint8_t(count >> 8), bytes[769] = uint8_t(count & 0xFF);
    return bytes;
}

TEST_F(PalFormats, MalformedFilesAreRefusedByLineAndChangeNothing) {
    struct Case {
        const char *name;
        Bytes bytes;
        // 0 means that the fault belongs to the file as a whole, and the reason then names no
        // line.
        int32_t line;
        const char *reason;
    };
    const std::string jasc = "JASC-PAL\r\n0100\r\n";
    const Case cases[] = {
        {"count300.pal", bytes_of(jasc + "300\r\n" + numbered_lines(300, "%d %d %d\r\n")), 3,
         "Bad palette file, line 3: more than 256 colours"},
        {"short.gpl", bytes_of("GIMP Palette\nName: x\n1 2 3\n12 34\n"), 4,
         "Bad palette file, line 4: missing component"},
        {"over.pal", bytes_of(jasc + "2\r\n1 2 3\r\n4 256 6\r\n"), 5,
         "Bad palette file, line 5: value above 255"},
        {"letters.hex", bytes_of("ff0000\nGG0000\n"), 2,
         "Bad palette file, line 2: not a hex colour"},
        {"odd.act", act_bytes(770, 0), 0, "Bad palette file: not 768 or 772 bytes"},
        {"empty.gpl", bytes_of("GIMP Palette\nName: nothing\nColumns: 0\n#\n"), 0,
         "Bad palette file: no colours"},
        // More of the same kinds.
        {"few.pal", bytes_of(jasc + "3\r\n1 2 3\r\n4 5 6\r\n"), 3,
         "Bad palette file, line 3: count does not match"},
        {"many.pal", bytes_of(jasc + "1\r\n1 2 3\r\n4 5 6\r\n"), 5,
         "Bad palette file, line 5: count does not match"},
        {"four.pal", bytes_of(jasc + "1\r\n1 2 3 4\r\n"), 4,
         "Bad palette file, line 4: too many components"},
        {"count.pal", bytes_of(jasc + "sixteen\r\n"), 3,
         "Bad palette file, line 3: count is not a number"},
        {"version.jasc", bytes_of("JASC-PAL\nnew\n1\n1 2 3\n"), 2,
         "Bad palette file, line 2: bad version line"},
        {"header.jasc", bytes_of("0100\n1\n1 2 3\n"), 1,
         "Bad palette file, line 1: not a JASC-PAL header"},
        {"header.gpl", bytes_of("1 2 3\n"), 1, "Bad palette file, line 1: not a GIMP header"},
        {"named.gpl", bytes_of("GIMP Palette\n12 34 Ink\n"), 2,
         "Bad palette file, line 2: not a number"},
        {"minus.gpl", bytes_of("GIMP Palette\n-1 2 3\n"), 2,
         "Bad palette file, line 2: not a number"},
        {"huge.gpl", bytes_of("GIMP Palette\n1 99999999999999999999 3\n"), 2,
         "Bad palette file, line 2: value above 255"},
        {"long.gpl", bytes_of("GIMP Palette\n" + numbered_lines(257, "%d %d %d x\n")), 258,
         "Bad palette file, line 258: more than 256 colours"},
        {"long.hex", bytes_of(numbered_lines(257, "%02x%02x%02x\n")), 257,
         "Bad palette file, line 257: more than 256 colours"},
        {"seven.hex", bytes_of("ff00001\n"), 1, "Bad palette file, line 1: not a hex colour"},
        {"comment.hex", bytes_of("; hex\nff0000\n"), 1,
         "Bad palette file, line 1: not a hex colour"},
        {"rgb.txt", bytes_of("; paint.net\r\nFF0000\r\n"), 2,
         "Bad palette file, line 2: not a hex colour"},
        {"empty.txt", bytes_of("; nothing but comments\r\n"), 0, "Bad palette file: no colours"},
        {"empty.hex", {}, 0, "Bad palette file: no colours"},
        {"big.act", act_bytes(772, 257), 0, "Bad palette file: more than 256 colours"},
        {"none.act", act_bytes(772, 0), 0, "Bad palette file: no colours"},
        {"nul.gpl", Bytes{'G', 'I', 'M',  'P', ' ', 'P', 'a', 'l', 'e', 't',
                          't', 'e', '\n', '1', ' ', '2', ' ', '3', 0,   '\n'},
         2, "Bad palette file, line 2: not a number"},
    };
    TempFolder folder;
    for (const Case &c : cases) {
        const std::string path = folder.file(c.name);
        write_file(path, c.bytes);
        fill_default(engine);
        // Taken anew for each case, so one file that did change the palette does not upset the
        // later ones.
        const DefaultPalette before = engine.default_palette;
        std::string reason;
        int32_t line = -1;
        EXPECT_EQ(read_default(engine, path, &reason, &line), 0) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_EQ(engine.default_palette.length, before.length) << c.name;
        EXPECT_EQ(std::memcmp(engine.default_palette.colour, before.colour, 768), 0) << c.name;
    }
}

} // namespace
