// The palette formats' codecs (formats/palformats): which format a file is
// read and written in, each writer's layout, round trips, and the texts of a
// refused file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/palformats.hpp"
#include "tests/unit/palette_files.hpp"

namespace {

using namespace pal_test;

// The bytes come from the string's own length, without a terminating zero. A literal passed in
// ends at its first zero byte, so binary files are built as Bytes instead.
Bytes bytes_of(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

// start stands for the beginning of a file, and its length is passed along, so an empty text asks
// what the name alone decides.
int format_to_read(const char *name, const std::string &start) {
    const Bytes bytes = bytes_of(start);
    return fmt_palette_to_read(name, bytes.data(), static_cast<int32_t>(bytes.size()));
}

FmtEncoded encode(int format, const std::vector<Rgb> &colours, const char *title = nullptr) {
    // The cast below treats the colours as rows of three bytes, which holds only while Rgb has no
    // padding.
    static_assert(sizeof(Rgb) == 3);
    FmtEncoded out;
    // A refused encoding is recorded as a failure of the calling test, which still gets out back.
    // Tests that expect a refusal therefore call fmt_encode_colours themselves.
    EXPECT_EQ(fmt_encode_colours(format, reinterpret_cast<const uint8_t(*)[3]>(colours.data()),
                                 static_cast<int>(colours.size()), title, &out),
              1);
    return out;
}

// Takes the length from size, so the text may hold zero bytes and needs no terminator.
std::string text_of(const FmtEncoded &out) {
    return std::string(reinterpret_cast<const char *>(out.bytes), static_cast<size_t>(out.size));
}

// The order of the three rules shows where they disagree: a.pcx that starts with "GIMP Palette" is
// GIMP by its first bytes, and dir/a.hex is HEX by its extension although it ends in 'x'. With
// neither to go by, a final lower-case 'x' means PCX and the rest is Huesmith's own text.
TEST(FmtPaletteFormatChoice, FirstBytesThenExtensionThenTheNameRule) {
    struct Case {
        const char *name, *start;
        int format;
    };
    // An extension must match as a whole and without regard to case: a.gplx is no GIMP palette and
    // falls to the 'x' rule. The byte order mark can stand directly before GIMP in one literal,
    // because G is not a hex digit and ends the escape.
    const Case cases[] = {
        {"a.pal", "1 2 3\n", FMT_PALETTE_HUESMITH},
        {"a.pcx", "\x0a\x05", FMT_PALETTE_PCX},
        {"a.PCX", "\x0a\x05", FMT_PALETTE_HUESMITH}, // the name rule: only a lower-case 'x'
        {"box", "", FMT_PALETTE_PCX},
        {"dir/a.hex", "ff0000\n", FMT_PALETTE_HEX}, // taken out of the 'x' rule
        {"a.HEX", "ff0000\n", FMT_PALETTE_HEX},
        {"a.heX", "ff0000\n", FMT_PALETTE_HEX},
        {"a.gpl", "", FMT_PALETTE_GIMP},
        {"a.GPL", "", FMT_PALETTE_GIMP},
        {"a.act", "", FMT_PALETTE_ACT},
        {"a.Act", "", FMT_PALETTE_ACT},
        {"a.txt", "", FMT_PALETTE_PAINTNET},
        {"a.jasc", "", FMT_PALETTE_JASC},
        {"a.pal", "JASC-PAL\r\n0100\r\n", FMT_PALETTE_JASC},
        {"a.pcx", "GIMP Palette\n", FMT_PALETTE_GIMP},
        {"a.pal", "\xEF\xBB\xBFGIMP Palette\n", FMT_PALETTE_GIMP},
        {"a.pal", "; paint.net Palette File\r\n", FMT_PALETTE_PAINTNET},
        {"a.act", "JASC-PAL\n", FMT_PALETTE_JASC},
        {"x.gpl/a.pal", "", FMT_PALETTE_HUESMITH}, // the extension of the last part only
        {"gpl", "", FMT_PALETTE_HUESMITH},
        {"a.gplx", "", FMT_PALETTE_PCX},
        {nullptr, "", FMT_PALETTE_HUESMITH},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format_to_read(c.name, c.start), c.format) << (c.name ? c.name : "(null)");
}

// A format name, when there is one, overrules the extension: A1.gpl with "pal" is written as
// Huesmith text. An empty name counts as given and matches nothing, unlike a null one. PCX cannot
// be chosen here: asked for by name it gives FMT_PALETTE_NONE, and the extension .pcx gives
// Huesmith text.
TEST(FmtPaletteFormatChoice, WritingByExtensionOrByFormatName) {
    struct Case {
        const char *name, *format_name;
        int format;
    };
    const Case cases[] = {
        {"out/A1.pal", nullptr, FMT_PALETTE_HUESMITH},
        {"A1.PAL", nullptr, FMT_PALETTE_HUESMITH},
        {"A1", nullptr, FMT_PALETTE_HUESMITH},
        {"A1.pcx", nullptr, FMT_PALETTE_HUESMITH},
        {"A1.gpl", nullptr, FMT_PALETTE_GIMP},
        {"A1.ACT", nullptr, FMT_PALETTE_ACT},
        {"A1.hex", nullptr, FMT_PALETTE_HEX},
        {"A1.txt", nullptr, FMT_PALETTE_PAINTNET},
        {"A1.jasc", nullptr, FMT_PALETTE_JASC},
        {"A1.pal", "jasc", FMT_PALETTE_JASC},
        {"A1.pal", "JASC", FMT_PALETTE_JASC},
        {"A1.gpl", "pal", FMT_PALETTE_HUESMITH},
        {"A1.pal", "pcx", FMT_PALETTE_NONE},
        {"A1.pal", "bmp", FMT_PALETTE_NONE},
        {"A1.pal", "", FMT_PALETTE_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fmt_palette_to_write(c.name, c.format_name), c.format)
            << c.name << " " << (c.format_name ? c.format_name : "(null)");
}

// Goes from number to name and back, so two formats of the list cannot share a name.
// FMT_PALETTE_NONE has an empty name, not a null one, and can be printed.
TEST(FmtPaletteFormatChoice, NamesGoBothWays) {
    for (int format : ALL_FORMATS)
        EXPECT_EQ(fmt_palette_by_name(fmt_palette_name(format)), format) << format;
    EXPECT_EQ(fmt_palette_by_name("pal"), FMT_PALETTE_HUESMITH);
    EXPECT_STREQ(fmt_palette_name(FMT_PALETTE_PCX), "pcx");
    EXPECT_STREQ(fmt_palette_name(FMT_PALETTE_NONE), "");
    EXPECT_EQ(fmt_palette_by_name(nullptr), FMT_PALETTE_NONE);
}

TEST(FmtPaletteFormatWriters, EachFormatsLayout) {
    // The values have one, two and three digits, which brings out the padding: GIMP aligns them to
    // three places, hex formats write 4 as 04, and JASC pads nothing.
    const std::vector<Rgb> two = {{0, 4, 255}, {16, 200, 9}};
    EXPECT_EQ(text_of(encode(FMT_PALETTE_JASC, two)),
              "JASC-PAL\r\n0100\r\n2\r\n0 4 255\r\n16 200 9\r\n");
    EXPECT_EQ(
        text_of(encode(FMT_PALETTE_GIMP, two, "S1")),
        "GIMP Palette\nName: S1\nColumns: 16\n#\n  0   4 255\tIndex 0\n 16 200   9\tIndex 1\n");
    EXPECT_EQ(text_of(encode(FMT_PALETTE_HEX, two)), "0004ff\n10c809\n");
    EXPECT_EQ(text_of(encode(FMT_PALETTE_PAINTNET, two)),
              "; paint.net Palette File\r\n; 2 colours, written by Huesmith\r\n"
              "FF0004FF\r\nFF10C809\r\n");
    const FmtEncoded act = encode(FMT_PALETTE_ACT, two);
    // 256 entries of 3 bytes make 768, and two 16-bit fields follow. The size must be right before
    // the slices below are taken, so a mismatch ends the test.
    ASSERT_EQ(act.size, 772);
    EXPECT_EQ(Bytes(act.bytes, act.bytes + 6), (Bytes{0, 4, 255, 16, 200, 9}));
    // The 254 unused entries are zero: 768 - 6 = 762 bytes.
    EXPECT_EQ(Bytes(act.bytes + 6, act.bytes + 768), Bytes(762, 0));
    // The number of colours is stored with its high byte first, so 2 is 0, 2.
    EXPECT_EQ(Bytes(act.bytes + 768, act.bytes + 772), (Bytes{0, 2, 0xFF, 0xFF}));
}

// A line break in the title would end the Name line early, so control characters become
// underscores. The line break in the searched text also pins the end of the title: with 65 letters
// left of the 200, the last search would find nothing.
TEST(FmtPaletteFormatWriters, TitleIsCleanedAndDefaulted) {
    const std::vector<Rgb> one = {{1, 2, 3}};
    EXPECT_NE(text_of(encode(FMT_PALETTE_GIMP, one, nullptr)).find("Name: Huesmith\n"),
              std::string::npos);
    EXPECT_NE(text_of(encode(FMT_PALETTE_GIMP, one, "a\nb\tc")).find("Name: a_b_c\n"),
              std::string::npos);
    const std::string long_title(200, 't');
    EXPECT_NE(text_of(encode(FMT_PALETTE_GIMP, one, long_title.c_str()))
                  .find("Name: " + std::string(64, 't') + "\n"),
              std::string::npos);
}

// The table holds 256 colours while 257 are announced, so the count must be refused before the
// table is read, or the read would run past its end.
TEST(FmtPaletteFormatWriters, RefusesCountsOutsideTheTableAndTheFormatsOfTheirOwn) {
    const std::vector<Rgb> many = odd_colours(256);
    const auto *table = reinterpret_cast<const uint8_t(*)[3]>(many.data());
    FmtEncoded out;
    // A leftover size shows that a refusal sets it to 0, so a caller does not take an old size for
    // a written file.
    out.size = 99;
    EXPECT_EQ(fmt_encode_colours(FMT_PALETTE_GIMP, table, 257, nullptr, &out), 0);
    EXPECT_EQ(out.size, 0);
    EXPECT_EQ(fmt_encode_colours(FMT_PALETTE_HEX, table, -1, nullptr, &out), 0);
    EXPECT_EQ(fmt_encode_colours(FMT_PALETTE_HUESMITH, table, 4, nullptr, &out), 0);
    EXPECT_EQ(fmt_encode_colours(FMT_PALETTE_PCX, table, 4, nullptr, &out), 0);
}

// Decodes with the format it encoded, so the choice by name and content plays no part. ALL_FORMATS
// must hold formats that fmt_encode_colours accepts and that keep the colours exactly; Huesmith
// text and PCX are refused there. The counts take in both ends of the range and 255, one short of
// a full table.
TEST(FmtPaletteFormatRoundTrip, EveryFormatGivesBackItsColoursAndCount) {
    for (int format : ALL_FORMATS) {
        for (int count : {1, 16, 255, 256}) {
            const std::vector<Rgb> colours = odd_colours(count);
            const FmtEncoded file = encode(format, colours, "round trip");
            FmtColours read = {};
            FmtFormatError error = {};
            ASSERT_EQ(fmt_decode_colours(format, file.bytes, file.size, &read, &error), 1)
                << fmt_palette_name(format) << " " << count << ": line " << error.line << " "
                << error.problem;
            EXPECT_EQ(read.count, count) << fmt_palette_name(format);
            EXPECT_EQ(colours_of(read), colours) << fmt_palette_name(format) << " " << count;
        }
    }
}

TEST(FmtPaletteFormatErrors, DescriptionNamesTheLineWhenThereIsOne) {
    char out[64];
    fmt_describe_error(out, sizeof out, FmtFormatError{12, "value above 255"});
    EXPECT_STREQ(out, "Bad palette file, line 12: value above 255");
    fmt_describe_error(out, sizeof out, FmtFormatError{0, "no colours"});
    EXPECT_STREQ(out, "Bad palette file: no colours");
    // The size includes the terminating zero, so 8 leaves room for 7 characters, and the text is
    // cut without overrunning.
    fmt_describe_error(out, 8, FmtFormatError{3, "no colours"});
    EXPECT_STREQ(out, "Bad pal");
}

// Undoes fmt_describe_error: what follows "Bad palette file" and its ", " or ": " is returned.
// Without one of those separators the result is null, which is why "Bad palette files" gives
// nothing.
TEST(FmtPaletteFormatErrors, TheDetailIsWhatFollowsTheFirstWords) {
    EXPECT_STREQ(fmt_bad_palette_detail("Bad palette file, line 12: value above 255"),
                 "line 12: value above 255");
    EXPECT_STREQ(fmt_bad_palette_detail("Bad palette file: no colours"), "no colours");
    EXPECT_EQ(fmt_bad_palette_detail("Not a 256 color pcx"), nullptr);
    EXPECT_EQ(fmt_bad_palette_detail("Bad palette files"), nullptr);
    EXPECT_EQ(fmt_bad_palette_detail("Bad palette file"), nullptr);
    EXPECT_EQ(fmt_bad_palette_detail(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Raw and RIFF palettes
// ---------------------------------------------------------------------------

// A RIFF palette of the colours: "RIFF", its size, "PAL ", the chunks before
// "data", then "data" with the version, the count and 4 bytes a colour.
Bytes riff(const std::vector<Rgb> &colours, const Bytes &before = {}, int version = 0x300,
           int count = -1) {
    // A negative count means the true number of colours. Another value is written as it is, which
    // lets a test announce 2 colours and supply 1.
    if (count < 0) count = static_cast<int>(colours.size());
    // Little-endian, as RIFF is: version 0x300 becomes 0, 3.
    Bytes data = {uint8_t(version), uint8_t(version >> 8), uint8_t(count), uint8_t(count >> 8)};
    for (const Rgb &c : colours)
        data.insert(data.end(), {c.r, c.g, c.b, 0});
    // The four dots hold the place of the size, which is filled in once the file is complete.
    Bytes file = bytes_of("RIFF....PAL ");
    file.insert(file.end(), before.begin(), before.end());
    const Bytes head = bytes_of("data");
    file.insert(file.end(), head.begin(), head.end());
    const uint32_t size = static_cast<uint32_t>(data.size());
    // Three bytes of the size are enough here: even 257 colours make 4 + 4 * 257 = 1032 bytes of
    // data.
    file.insert(file.end(), {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), 0});
    file.insert(file.end(), data.begin(), data.end());
    // The size leaves out "RIFF" and itself. Two colours make a file of 32 bytes and a size of 24.
    const uint32_t whole = static_cast<uint32_t>(file.size() - 8);
    file[4] = uint8_t(whole), file[5] = uint8_t(whole >> 8), file[6] = uint8_t(whole >> 16);
    file[7] = 0;
    return file;
}

// Differs from format_to_read in taking bytes, so the content may hold zeros.
int format_of(const char *name, const Bytes &bytes) {
    return fmt_palette_to_read(name, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Reads bytes as a default palette named name would be read.
std::vector<Rgb> read_as(const char *name, const Bytes &bytes, int flags = 0,
                         std::string *problem = nullptr) {
    FmtColours read = {};
    FmtFormatError error = {};
    const int ok = fmt_read_palette(name, bytes.data(), static_cast<int32_t>(bytes.size()), &read,
                                    &error, flags);
    if (problem) *problem = ok ? "" : error.problem;
    // An empty result can mean a refusal or an accepted palette of no colours. The caller needs
    // problem, or a call of its own, to tell them apart.
    return ok ? colours_of(read) : std::vector<Rgb>{};
}

// A raw palette has no signature, so a .pal file or a bare name is judged by its content: a
// multiple of 3 bytes, at most 768, that looks like neither text nor an image. The largest value
// then decides between VGA and RAW. What fails these tests falls back to Huesmith text.
TEST(FmtRawPalettes, ContentPicksRawOrVgaAndNeverTakesTextOrImages) {
    Bytes dos(768, 0);
    for (int i = 0; i < 768; i++)
        dos[i] = uint8_t(i % 64); // 0 to 63: 6 bits
    Bytes quake = dos;
    // The last byte was 767 % 64 = 63, so this one step is the whole difference between the two
    // files.
    quake[767] = 64; // one value above 63: 8 bits
    std::string text;
    while (text.size() < 768)
        text += "12 34 56\n";
    // Nine bytes a line overshoot to 774. Cut to 768 the text has the length of a full raw
    // palette, so its characters alone must tell it apart.
    text.resize(768);
    Bytes image(768, 0);
    // Without this header the bytes, none above 63, would pass as a VGA palette.
    image[0] = 0x0A, image[2] = 1, image[3] = 8, image[65] = 1; // a PCX header
    Bytes riff_wave = riff({{1, 2, 3}});
    // Filled up to 768 bytes and given another form type, the file has "RIFF" at its start but no
    // longer counts as a RIFF palette, so the extension decides.
    riff_wave.resize(768);
    std::memcpy(riff_wave.data() + 8, "WAVE", 4);
    const struct {
        const char *name;
        Bytes bytes;
        int format;
    } cases[] = {
        {"dos.pal", dos, FMT_PALETTE_VGA},
        {"quake.pal", quake, FMT_PALETTE_RAW},
        {"dos", Bytes(dos.begin(), dos.begin() + 48), FMT_PALETTE_VGA}, // 16 colours
        {"one.pal", Bytes{0, 0, 0}, FMT_PALETTE_VGA},
        {"two.pal", Bytes(dos.begin(), dos.begin() + 767), FMT_PALETTE_HUESMITH}, // not 3 N
        {"many.pal", Bytes(771, 0), FMT_PALETTE_HUESMITH},                        // 257 colours
        {"text.pal", bytes_of(text), FMT_PALETTE_HUESMITH},
        {"tabs.pal", bytes_of("1\t2\t3\r\n\f\v"), FMT_PALETTE_HUESMITH},
        {"image.pal", image, FMT_PALETTE_HUESMITH},
        {"dos.pcx", dos, FMT_PALETTE_PCX}, // the name rule first
        {"dos.act", dos, FMT_PALETTE_ACT}, // an extension first
        {"dos.lmp", dos, FMT_PALETTE_LMP}, // its bits by its values
        {"text.RAW", bytes_of(text), FMT_PALETTE_RAW},
        {"riff.pal", riff({{1, 2, 3}}), FMT_PALETTE_RIFF},
        {"riff.gpl", riff({{1, 2, 3}}), FMT_PALETTE_RIFF}, // the signature before the name
        {"wave.act", riff_wave, FMT_PALETTE_ACT},          // "RIFF" of another form
    };
    for (const auto &c : cases)
        EXPECT_EQ(format_of(c.name, c.bytes), c.format) << c.name;
}

// The results fit (v << 2) | (v >> 4): 16 gives 64 + 1 = 65 and 63 gives 252 + 3 = 255. The bits
// are chosen for the file as a whole, so one value of 64 leaves the others unwidened too.
TEST(FmtRawPalettes, SixBitValuesBecomeEightBitsByTheVgaRule) {
    // The largest value 63: 6 bits, 63 gives 255, 16 gives 65.
    const Bytes six = {0, 16, 63, 1, 2, 3};
    EXPECT_EQ(read_as("v.pal", six), (std::vector<Rgb>{{0, 65, 255}, {4, 8, 12}}));
    // The largest value 64: 8 bits, as they are.
    const Bytes eight = {0, 16, 64, 1, 2, 3};
    EXPECT_EQ(read_as("v.pal", eight), (std::vector<Rgb>{{0, 16, 64}, {1, 2, 3}}));
    EXPECT_EQ(read_as("v.lmp", six), (std::vector<Rgb>{{0, 65, 255}, {4, 8, 12}}));
    // Said outright.
    EXPECT_EQ(read_as("v.pal", six, FMT_READ_RAW_8_BITS),
              (std::vector<Rgb>{{0, 16, 63}, {1, 2, 3}}));
    EXPECT_EQ(read_as("v.raw", six, FMT_READ_RAW_8_BITS),
              (std::vector<Rgb>{{0, 16, 63}, {1, 2, 3}}));
    std::string problem;
    // Forcing 6 bits does not clamp or scale a larger value; the file is refused.
    EXPECT_TRUE(read_as("v.pal", eight, FMT_READ_RAW_6_BITS, &problem).empty());
    EXPECT_EQ(problem, "value above 63");
    // The flags say nothing to a palette that is not raw.
    EXPECT_EQ(read_as("v.hex", bytes_of("102030\n"), FMT_READ_RAW_6_BITS),
              (std::vector<Rgb>{{16, 32, 48}}));
    // Dropping the two lowest bits must restore the 6-bit value, or a VGA palette would change
    // when it is read and written again.
    for (int v = 0; v < 64; v++)
        EXPECT_EQ(fmt_vga_to_8_bits(uint8_t(v)) >> 2, v) << "the writer's 6 bits give it back";
}

TEST(FmtRawPalettes, WritersLayoutAndRefusals) {
    const std::vector<Rgb> two = {{0, 65, 255}, {16, 200, 9}};
    const FmtEncoded raw = encode(FMT_PALETTE_RAW, two);
    EXPECT_EQ(Bytes(raw.bytes, raw.bytes + raw.size), (Bytes{0, 65, 255, 16, 200, 9}));
    const FmtEncoded vga = encode(FMT_PALETTE_VGA, two);
    // Each value loses its two lowest bits: 65 >> 2 is 16, 200 >> 2 is 50 and 9 >> 2 is 2. Read
    // back, 50 gives 200 + 3 = 203 and 2 gives 8, so the trip through VGA is not exact for these.
    EXPECT_EQ(Bytes(vga.bytes, vga.bytes + vga.size), (Bytes{0, 16, 63, 4, 50, 2}));
    const FmtEncoded written = encode(FMT_PALETTE_RIFF, two);
    EXPECT_EQ(Bytes(written.bytes, written.bytes + written.size), riff(two));
    // 12 bytes of RIFF header, 8 of chunk header and 4 of version and count come before the 4
    // bytes a colour.
    EXPECT_EQ(written.size, 24 + 8);
    // VGA's 6 bits read back as the VGA rule gives them.
    EXPECT_EQ(read_as("back.pal", Bytes(vga.bytes, vga.bytes + vga.size)),
              (std::vector<Rgb>{{0, 65, 255}, {16, 203, 8}}));
    // With .raw or .lmp the extension has settled the format, so a wrong length is an error. The
    // same 771 bytes named .pal would be taken for Huesmith text instead.
    const struct {
        const char *name;
        Bytes bytes;
        const char *problem;
    } refused[] = {
        {"a.raw", Bytes(7, 1), "not 3 bytes a colour"},
        {"a.lmp", Bytes(771, 1), "more than 256 colours"},
        {"a.raw", Bytes(), "no colours"},
        {"a.pal", riff({{1, 2, 3}}, {}, 0x200), "not version 0x300"},
        {"a.pal", riff({}, {}, 0x300, 0), "no colours"},
        {"a.pal", riff({{1, 2, 3}}, {}, 0x300, 2), "data chunk cut short"},
        {"a.pal", riff(odd_colours(257)), "more than 256 colours"},
        {"a.pal", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'P', 'A', 'L', ' '},
         "data chunk cut short"},
    };
    for (const auto &c : refused) {
        std::string problem;
        EXPECT_TRUE(read_as(c.name, c.bytes, 0, &problem).empty()) << c.problem;
        EXPECT_EQ(problem, c.problem);
    }
    // A RIFF of another form is not read as a RIFF palette.
    const Bytes wave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    FmtColours read = {};
    FmtFormatError error = {};
    // Calls the decoder with the format fixed, because fmt_read_palette would choose another
    // format for this content.
    EXPECT_EQ(fmt_decode_colours(FMT_PALETTE_RIFF, wave.data(), 12, &read, &error), 0);
    EXPECT_STREQ(error.problem, "not a RIFF palette");
    // Chunks before "data" are passed by, an odd size padded to even.
    const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // The LIST chunk states 3 bytes and takes 4. A reader that went by the stated size alone would
    // look for the next id one byte early and miss "data".
    EXPECT_EQ(read_as("b.pal", riff(two, list)), two);
}

// Lines that do not form an entry are passed over without an error of their own, such as a comment
// or a line with two numbers. The refusal comes at the end, when no entry was found.
TEST(FmtHuesmithText, ATextThatGivesNoEntryIsRefusedAndTheEndMarkerFirstIsNot) {
    for (const char *text : {"", "no colours here\n", "# 1 2 3\n1 2\n", "\n\n"}) {
        std::string problem;
        EXPECT_TRUE(read_as("a.pal", bytes_of(text), 0, &problem).empty()) << text;
        EXPECT_EQ(problem, "no colours") << text;
    }
    FmtColours read = {};
    FmtFormatError error = {};
    // The colour 255 0 255 ends the palette, so the entry after it is not counted and the read
    // succeeds with 0 colours. read_as would return the same empty list as for a refusal, hence
    // the direct call.
    const Bytes marker = bytes_of("255 0 255\n1 2 3\n");
    ASSERT_EQ(fmt_read_palette("a.pal", marker.data(), static_cast<int32_t>(marker.size()), &read,
                               &error, 0),
              1);
    EXPECT_EQ(read.count, 0);
}

} // namespace
