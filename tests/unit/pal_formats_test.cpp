// The palette files of other tools: format choice, readers, writers, round
// trips, the fixtures as other tools save them, and refused files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "palette/state.hpp"
#include "palette/palfile.hpp"
#include "palette/palformats.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using PalFormats = Engine;

const std::string FIXTURES = std::string(HS_SOURCE_DIR) + "/tests/fixtures/palettes/";

// The sixteen colours of the fixtures, as the files give them.
const std::vector<Rgb> HARBOUR = {{0, 0, 0},      {255, 255, 255}, {201, 17, 45},   {23, 130, 61},
                                  {30, 59, 166},  {241, 199, 15},  {113, 51, 9},    {250, 130, 178},
                                  {90, 90, 90},   {170, 170, 170}, {14, 181, 199},  {134, 70, 203},
                                  {255, 122, 31}, {62, 37, 83},    {187, 222, 110}, {7, 44, 33}};

constexpr int ALL_FORMATS[] = {PAL_FORMAT_JASC, PAL_FORMAT_GIMP, PAL_FORMAT_ACT, PAL_FORMAT_HEX,
                               PAL_FORMAT_PAINTNET};

Bytes bytes_of(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

Rgb entry(PalEngine &engine, int i) {
    return {engine.default_palette.colour[i][0], engine.default_palette.colour[i][1],
            engine.default_palette.colour[i][2]};
}

Rgb cleared(Rgb c) {
    return {uint8_t(c.r & 0xFC), uint8_t(c.g & 0xFC), uint8_t(c.b & 0xFC)};
}

int format_to_read(const char *name, const std::string &start) {
    const Bytes bytes = bytes_of(start);
    return pal_format_to_read(name, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Fills every default entry with a colour of its own, the length with 77.
void fill_default(PalEngine &engine) {
    for (int i = 0; i < 256; i++)
        engine.default_palette.colour[i][0] = uint8_t(i),
        engine.default_palette.colour[i][1] = uint8_t(255 - i),
        engine.default_palette.colour[i][2] = 0x5A;
    engine.default_palette.length = 77;
}

// A palette of count colours whose bytes use all eight bits.
std::vector<Rgb> odd_colours(int count) {
    std::vector<Rgb> colours(static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
        colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t((i * 37 + 3) & 0xFF)};
    return colours;
}

PalEncoded encode(int format, const std::vector<Rgb> &colours, const char *title = nullptr) {
    static_assert(sizeof(Rgb) == 3);
    PalEncoded out;
    EXPECT_EQ(pal_encode_colours(format, reinterpret_cast<const uint8_t(*)[3]>(colours.data()),
                                 static_cast<int>(colours.size()), title, &out),
              1);
    return out;
}

std::string text_of(const PalEncoded &out) {
    return std::string(reinterpret_cast<const char *>(out.bytes), static_cast<size_t>(out.size));
}

std::vector<Rgb> colours_of(const PalColours &read) {
    std::vector<Rgb> colours;
    for (int i = 0; i < read.count; i++)
        colours.push_back({read.colour[i][0], read.colour[i][1], read.colour[i][2]});
    return colours;
}

// Reads the file as a default palette; the reason of a refusal in *reason.
int read_default(PalEngine &engine, const std::string &path, std::string *reason = nullptr,
                 int32_t *line = nullptr) {
    PalFailure failure = {};
    int32_t at = -1;
    const int ok = pal_read_default_palette_file(engine, path.c_str(), 0, &failure, &at);
    if (line) *line = at;
    if (reason) *reason = ok ? "" : failure.reason;
    if (!ok) {
        EXPECT_EQ(failure.kind, PAL_FAILURE_REFUSED) << path;
        EXPECT_EQ(path, failure.file);
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Which format a file is read and written in
// ---------------------------------------------------------------------------

TEST(PalFormatChoice, FirstBytesThenExtensionThenTheOldRules) {
    struct Case {
        const char *name, *start;
        int format;
    };
    const Case cases[] = {
        {"a.pal", "1 2 3\n", PAL_FORMAT_HUESMITH},
        {"a.pcx", "\x0a\x05", PAL_FORMAT_PCX},
        {"a.PCX", "\x0a\x05", PAL_FORMAT_HUESMITH}, // as ever: only a lower-case 'x'
        {"box", "", PAL_FORMAT_PCX},
        {"dir/a.hex", "ff0000\n", PAL_FORMAT_HEX}, // taken out of the 'x' rule
        {"a.HEX", "ff0000\n", PAL_FORMAT_HEX},
        {"a.heX", "ff0000\n", PAL_FORMAT_HEX},
        {"a.gpl", "", PAL_FORMAT_GIMP},
        {"a.GPL", "", PAL_FORMAT_GIMP},
        {"a.act", "", PAL_FORMAT_ACT},
        {"a.Act", "", PAL_FORMAT_ACT},
        {"a.txt", "", PAL_FORMAT_PAINTNET},
        {"a.jasc", "", PAL_FORMAT_JASC},
        {"a.pal", "JASC-PAL\r\n0100\r\n", PAL_FORMAT_JASC},
        {"a.pcx", "GIMP Palette\n", PAL_FORMAT_GIMP},
        {"a.pal", "\xEF\xBB\xBFGIMP Palette\n", PAL_FORMAT_GIMP},
        {"a.pal", "; paint.net Palette File\r\n", PAL_FORMAT_PAINTNET},
        {"a.act", "JASC-PAL\n", PAL_FORMAT_JASC},
        {"x.gpl/a.pal", "", PAL_FORMAT_HUESMITH}, // the extension of the last part only
        {"gpl", "", PAL_FORMAT_HUESMITH},
        {"a.gplx", "", PAL_FORMAT_PCX},
        {nullptr, "", PAL_FORMAT_HUESMITH},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format_to_read(c.name, c.start), c.format) << (c.name ? c.name : "(null)");
}

TEST(PalFormatChoice, WritingByExtensionOrByFormatName) {
    struct Case {
        const char *name, *format_name;
        int format;
    };
    const Case cases[] = {
        {"out/A1.pal", nullptr, PAL_FORMAT_HUESMITH},
        {"A1.PAL", nullptr, PAL_FORMAT_HUESMITH},
        {"A1", nullptr, PAL_FORMAT_HUESMITH},
        {"A1.pcx", nullptr, PAL_FORMAT_HUESMITH},
        {"A1.gpl", nullptr, PAL_FORMAT_GIMP},
        {"A1.ACT", nullptr, PAL_FORMAT_ACT},
        {"A1.hex", nullptr, PAL_FORMAT_HEX},
        {"A1.txt", nullptr, PAL_FORMAT_PAINTNET},
        {"A1.jasc", nullptr, PAL_FORMAT_JASC},
        {"A1.pal", "jasc", PAL_FORMAT_JASC},
        {"A1.pal", "JASC", PAL_FORMAT_JASC},
        {"A1.gpl", "pal", PAL_FORMAT_HUESMITH},
        {"A1.pal", "pcx", PAL_FORMAT_NONE},
        {"A1.pal", "bmp", PAL_FORMAT_NONE},
        {"A1.pal", "", PAL_FORMAT_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pal_format_to_write(c.name, c.format_name), c.format)
            << c.name << " " << (c.format_name ? c.format_name : "(null)");
}

TEST(PalFormatChoice, NamesGoBothWays) {
    for (int format : ALL_FORMATS)
        EXPECT_EQ(pal_format_by_name(pal_format_name(format)), format) << format;
    EXPECT_EQ(pal_format_by_name("pal"), PAL_FORMAT_HUESMITH);
    EXPECT_STREQ(pal_format_name(PAL_FORMAT_PCX), "pcx");
    EXPECT_STREQ(pal_format_name(PAL_FORMAT_NONE), "");
    EXPECT_EQ(pal_format_by_name(nullptr), PAL_FORMAT_NONE);
}

// ---------------------------------------------------------------------------
// Writers and round trips
// ---------------------------------------------------------------------------

TEST(PalFormatWriters, EachFormatsLayout) {
    const std::vector<Rgb> two = {{0, 4, 255}, {16, 200, 9}};
    EXPECT_EQ(text_of(encode(PAL_FORMAT_JASC, two)),
              "JASC-PAL\r\n0100\r\n2\r\n0 4 255\r\n16 200 9\r\n");
    EXPECT_EQ(
        text_of(encode(PAL_FORMAT_GIMP, two, "S1")),
        "GIMP Palette\nName: S1\nColumns: 16\n#\n  0   4 255\tIndex 0\n 16 200   9\tIndex 1\n");
    EXPECT_EQ(text_of(encode(PAL_FORMAT_HEX, two)), "0004ff\n10c809\n");
    EXPECT_EQ(text_of(encode(PAL_FORMAT_PAINTNET, two)),
              "; paint.net Palette File\r\n; 2 colours, written by Huesmith\r\n"
              "FF0004FF\r\nFF10C809\r\n");
    const PalEncoded act = encode(PAL_FORMAT_ACT, two);
    ASSERT_EQ(act.size, 772);
    EXPECT_EQ(Bytes(act.bytes, act.bytes + 6), (Bytes{0, 4, 255, 16, 200, 9}));
    EXPECT_EQ(Bytes(act.bytes + 6, act.bytes + 768), Bytes(762, 0));
    EXPECT_EQ(Bytes(act.bytes + 768, act.bytes + 772), (Bytes{0, 2, 0xFF, 0xFF}));
}

TEST(PalFormatWriters, TitleIsCleanedAndDefaulted) {
    const std::vector<Rgb> one = {{1, 2, 3}};
    EXPECT_NE(text_of(encode(PAL_FORMAT_GIMP, one, nullptr)).find("Name: Huesmith\n"),
              std::string::npos);
    EXPECT_NE(text_of(encode(PAL_FORMAT_GIMP, one, "a\nb\tc")).find("Name: a_b_c\n"),
              std::string::npos);
    const std::string long_title(200, 't');
    EXPECT_NE(text_of(encode(PAL_FORMAT_GIMP, one, long_title.c_str()))
                  .find("Name: " + std::string(64, 't') + "\n"),
              std::string::npos);
}

TEST(PalFormatWriters, RefusesCountsOutsideTheTableAndTheOldFormats) {
    const std::vector<Rgb> many = odd_colours(256);
    const auto *table = reinterpret_cast<const uint8_t(*)[3]>(many.data());
    PalEncoded out;
    out.size = 99;
    EXPECT_EQ(pal_encode_colours(PAL_FORMAT_GIMP, table, 257, nullptr, &out), 0);
    EXPECT_EQ(out.size, 0);
    EXPECT_EQ(pal_encode_colours(PAL_FORMAT_HEX, table, -1, nullptr, &out), 0);
    EXPECT_EQ(pal_encode_colours(PAL_FORMAT_HUESMITH, table, 4, nullptr, &out), 0);
    EXPECT_EQ(pal_encode_colours(PAL_FORMAT_PCX, table, 4, nullptr, &out), 0);
}

TEST(PalFormatRoundTrip, EveryFormatGivesBackItsColoursAndCount) {
    for (int format : ALL_FORMATS) {
        for (int count : {1, 16, 255, 256}) {
            const std::vector<Rgb> colours = odd_colours(count);
            const PalEncoded file = encode(format, colours, "round trip");
            PalColours read = {};
            PalFormatError error = {};
            ASSERT_EQ(pal_decode_colours(format, file.bytes, file.size, &read, &error), 1)
                << pal_format_name(format) << " " << count << ": line " << error.line << " "
                << error.problem;
            EXPECT_EQ(read.count, count) << pal_format_name(format);
            EXPECT_EQ(colours_of(read), colours) << pal_format_name(format) << " " << count;
        }
    }
}

TEST_F(PalFormats, MergedPaletteWrittenAndReadBackAsDefaultPalette) {
    for (int format : ALL_FORMATS) {
        pal_reset(engine);
        const std::vector<Rgb> colours = odd_colours(40);
        set_palette(engine.merged.colour, &engine.merged.length, colours);
        TempFolder folder;
        const std::string path = folder.file(std::string("A1.") + pal_format_name(format));
        PalFailure failure = {};
        ASSERT_EQ(pal_write_merged_palette(engine, path.c_str(), format, &failure), 1)
            << failure.reason;
        fill_default(engine);
        ASSERT_EQ(read_default(engine, path), 1) << path;
        EXPECT_EQ(engine.default_palette.length, 40) << path;
        for (int i = 0; i < 40; i++)
            ASSERT_EQ(entry(engine, i), cleared(colours[i])) << path << " " << i;
        EXPECT_EQ(entry(engine, 40), (Rgb{40, 215, 0x5A})) << "entries behind the count are kept";
    }
}

TEST_F(PalFormats, HuesmithTextIsWrittenByTheOldWriterAndLongListsAreCutForTheOthers) {
    const std::vector<Rgb> colours(300, Rgb{4, 8, 12});
    set_palette(engine.merged.colour, &engine.merged.length, colours);
    TempFolder folder;
    PalFailure failure = {};
    ASSERT_EQ(pal_write_merged_palette(engine, folder.file("S1.pal").c_str(), PAL_FORMAT_HUESMITH,
                                       &failure),
              1);
    int32_t size = 0;
    char *text = pal_format_palette(engine, &size);
    EXPECT_EQ(read_file(folder.file("S1.pal")), Bytes(text, text + size));
    std::free(text);
    ASSERT_EQ(
        pal_write_merged_palette(engine, folder.file("S1.gpl").c_str(), PAL_FORMAT_GIMP, &failure),
        1);
    const Bytes gpl = read_file(folder.file("S1.gpl"));
    EXPECT_EQ(std::count(gpl.begin(), gpl.end(), '\t'), 256);
    EXPECT_NE(std::string(gpl.begin(), gpl.end()).find("Name: S1\n"), std::string::npos);
}

TEST_F(PalFormats, WritingFailuresAreReportedAndLeaveNothing) {
    set_palette(engine.merged.colour, &engine.merged.length, {{4, 4, 4}});
    TempFolder folder;
    PalFailure failure = {};
    const std::string pcx_tail = folder.file("A1.pal");
    EXPECT_EQ(pal_write_merged_palette(engine, pcx_tail.c_str(), PAL_FORMAT_PCX, &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_REFUSED);
    EXPECT_FALSE(exists(pcx_tail));
    const std::string no_folder = folder.file("none/A1.gpl");
    EXPECT_EQ(pal_write_merged_palette(engine, no_folder.c_str(), PAL_FORMAT_GIMP, &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_SYSTEM);
    EXPECT_EQ(no_folder, failure.file);
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

TEST_F(PalFormats, FixturesAsOtherToolsSaveThemGiveTheSixteenColours) {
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
        EXPECT_EQ(entry(engine, 16), behind) << file;
        EXPECT_EQ(entry(engine, 255), (Rgb{255, 0, 0x5A})) << file;
    }
}

TEST_F(PalFormats, LowBitsAreKeptOnRequest) {
    PalFailure failure = {};
    ASSERT_EQ(pal_read_default_palette_file(engine, (FIXTURES + "harbour.gpl").c_str(),
                                            PAL_READ_KEEP_LOW_BITS, &failure, nullptr),
              1);
    for (int i = 0; i < 16; i++)
        ASSERT_EQ(entry(engine, i), HARBOUR[i]) << i;
}

TEST_F(PalFormats, MagentaIsAColourInAGimpPaletteAndEndsAHuesmithPalette) {
    const std::string colours = "8 8 8\n16 16 16\n24 24 24\n32 32 32\n255 0 255\n40 40 40\n";
    TempFolder folder;
    write_text(folder.file("m.gpl"), "GIMP Palette\n" + colours);
    write_text(folder.file("m.pal"), colours);
    ASSERT_EQ(read_default(engine, folder.file("m.gpl")), 1);
    EXPECT_EQ(engine.default_palette.length, 6);
    EXPECT_EQ(entry(engine, 4), (Rgb{252, 0, 252}));
    EXPECT_EQ(entry(engine, 5), (Rgb{40, 40, 40}));
    pal_reset(engine);
    ASSERT_EQ(read_default(engine, folder.file("m.pal")), 1);
    EXPECT_EQ(engine.default_palette.length, 4);
    EXPECT_EQ(entry(engine, 4), (Rgb{255, 0, 255}));
}

TEST_F(PalFormats, LineEndsAndBlankLinesMakeNoDifference) {
    const std::string lines[] = {"GIMP Palette\n1 2 3\n\n \t\n4 5 6 Blue\n",
                                 "GIMP Palette\r\n1 2 3\r\n\r\n \t\r\n4 5 6 Blue",
                                 "GIMP Palette\r1 2 3\r\r \t\r4 5 6 Blue\r"};
    for (const std::string &text : lines) {
        const Bytes bytes = bytes_of(text);
        PalColours read = {};
        PalFormatError error = {};
        ASSERT_EQ(pal_decode_colours(PAL_FORMAT_GIMP, bytes.data(),
                                     static_cast<int32_t>(bytes.size()), &read, &error),
                  1)
            << error.problem;
        EXPECT_EQ(colours_of(read), (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}}));
    }
}

TEST_F(PalFormats, HexListsTakeAHashSignAndEitherCase) {
    const Bytes bytes = bytes_of("#FFfe00\n  00a0B1  \n#000000\n");
    PalColours read = {};
    PalFormatError error = {};
    ASSERT_EQ(pal_decode_colours(PAL_FORMAT_HEX, bytes.data(), static_cast<int32_t>(bytes.size()),
                                 &read, &error),
              1);
    EXPECT_EQ(colours_of(read), (std::vector<Rgb>{{255, 254, 0}, {0, 160, 177}, {0, 0, 0}}));
}

TEST_F(PalFormats, OldFormatsReadExactlyAsTheOldReader) {
    TempFolder folder;
    std::vector<Rgb> pcx_palette = odd_colours(256);
    pcx_palette[9] = {255, 0, 255};
    const struct {
        const char *name;
        Bytes bytes;
    } files[] = {
        {"a.pal", bytes_of("# c 1 2 3\n 8 8 8\n255 0 254\n12 34 56 78\n7 9\n300 -1 3\n255 0 255")},
        {"b.pal", bytes_of("100 100 100 104 108 112 116\n255 0 255")},
        {"c.pal", bytes_of("4 0 0\n8 0 0\n")},
        {"d.pal", bytes_of("JASC-PA\n0100\n3\n1 2 3\n")},
        {"e.pcx", pcx(literals({1}), pcx_palette)},
        {"f.PCX", pcx(literals({1}), pcx_palette)},
        {"g.pal", {}},
    };
    for (const auto &file : files) {
        const std::string path = folder.file(file.name);
        write_file(path, file.bytes);
        PalFailure failure = {};
        fill_default(engine);
        ASSERT_EQ(pal_read_default_palette(engine, path.c_str(), &failure), 1) << file.name;
        const DefaultPalette old_reader = engine.default_palette;
        fill_default(engine);
        ASSERT_EQ(read_default(engine, path), 1) << file.name;
        EXPECT_EQ(engine.default_palette.length, old_reader.length) << file.name;
        EXPECT_EQ(std::memcmp(engine.default_palette.colour, old_reader.colour, 768), 0)
            << file.name;
    }
    write_text(folder.file("short.pcx"), "tiny");
    std::string reason;
    EXPECT_EQ(read_default(engine, folder.file("short.pcx"), &reason), 0);
    EXPECT_EQ(reason, "Not a 256 color pcx");
}

TEST_F(PalFormats, MissingFileIsASystemFailure) {
    PalFailure failure = {};
    int32_t line = -1;
    EXPECT_EQ(pal_read_default_palette_file(engine, "/nonexistent/x.gpl", 0, &failure, &line), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_SYSTEM);
    EXPECT_EQ(line, 0);
}

// ---------------------------------------------------------------------------
// Refused files
// ---------------------------------------------------------------------------

std::string numbered_lines(int count, const char *format) {
    std::string text;
    char line[32];
    for (int i = 0; i < count; i++) {
        std::snprintf(line, sizeof line, format, i % 256, i % 256, i % 256);
        text += line;
    }
    return text;
}

Bytes act_bytes(int size, int count) {
    Bytes bytes(static_cast<size_t>(size), 7);
    if (size == 772) bytes[768] = uint8_t(count >> 8), bytes[769] = uint8_t(count & 0xFF);
    return bytes;
}

TEST_F(PalFormats, MalformedFilesAreRefusedByLineAndChangeNothing) {
    struct Case {
        const char *name;
        Bytes bytes;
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

TEST(PalFormatErrors, DescriptionNamesTheLineWhenThereIsOne) {
    char out[64];
    pal_describe_error(out, sizeof out, PalFormatError{12, "value above 255"});
    EXPECT_STREQ(out, "Bad palette file, line 12: value above 255");
    pal_describe_error(out, sizeof out, PalFormatError{0, "no colours"});
    EXPECT_STREQ(out, "Bad palette file: no colours");
    pal_describe_error(out, 8, PalFormatError{3, "no colours"});
    EXPECT_STREQ(out, "Bad pal");
}

TEST(PalFormatErrors, TheDetailIsWhatFollowsTheFirstWords) {
    EXPECT_STREQ(pal_bad_palette_detail("Bad palette file, line 12: value above 255"),
                 "line 12: value above 255");
    EXPECT_STREQ(pal_bad_palette_detail("Bad palette file: no colours"), "no colours");
    EXPECT_EQ(pal_bad_palette_detail("Not a 256 color pcx"), nullptr);
    EXPECT_EQ(pal_bad_palette_detail("Bad palette files"), nullptr);
    EXPECT_EQ(pal_bad_palette_detail("Bad palette file"), nullptr);
    EXPECT_EQ(pal_bad_palette_detail(nullptr), nullptr);
}

} // namespace
