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

Bytes bytes_of(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

int format_to_read(const char *name, const std::string &start) {
    const Bytes bytes = bytes_of(start);
    return fmt_palette_to_read(name, bytes.data(), static_cast<int32_t>(bytes.size()));
}

FmtEncoded encode(int format, const std::vector<Rgb> &colours, const char *title = nullptr) {
    static_assert(sizeof(Rgb) == 3);
    FmtEncoded out;
    EXPECT_EQ(fmt_encode_colours(format, reinterpret_cast<const uint8_t(*)[3]>(colours.data()),
                                 static_cast<int>(colours.size()), title, &out),
              1);
    return out;
}

std::string text_of(const FmtEncoded &out) {
    return std::string(reinterpret_cast<const char *>(out.bytes), static_cast<size_t>(out.size));
}

TEST(FmtPaletteFormatChoice, FirstBytesThenExtensionThenTheNameRule) {
    struct Case {
        const char *name, *start;
        int format;
    };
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

TEST(FmtPaletteFormatChoice, NamesGoBothWays) {
    for (int format : ALL_FORMATS)
        EXPECT_EQ(fmt_palette_by_name(fmt_palette_name(format)), format) << format;
    EXPECT_EQ(fmt_palette_by_name("pal"), FMT_PALETTE_HUESMITH);
    EXPECT_STREQ(fmt_palette_name(FMT_PALETTE_PCX), "pcx");
    EXPECT_STREQ(fmt_palette_name(FMT_PALETTE_NONE), "");
    EXPECT_EQ(fmt_palette_by_name(nullptr), FMT_PALETTE_NONE);
}

TEST(FmtPaletteFormatWriters, EachFormatsLayout) {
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
    ASSERT_EQ(act.size, 772);
    EXPECT_EQ(Bytes(act.bytes, act.bytes + 6), (Bytes{0, 4, 255, 16, 200, 9}));
    EXPECT_EQ(Bytes(act.bytes + 6, act.bytes + 768), Bytes(762, 0));
    EXPECT_EQ(Bytes(act.bytes + 768, act.bytes + 772), (Bytes{0, 2, 0xFF, 0xFF}));
}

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

TEST(FmtPaletteFormatWriters, RefusesCountsOutsideTheTableAndTheFormatsOfTheirOwn) {
    const std::vector<Rgb> many = odd_colours(256);
    const auto *table = reinterpret_cast<const uint8_t(*)[3]>(many.data());
    FmtEncoded out;
    out.size = 99;
    EXPECT_EQ(fmt_encode_colours(FMT_PALETTE_GIMP, table, 257, nullptr, &out), 0);
    EXPECT_EQ(out.size, 0);
    EXPECT_EQ(fmt_encode_colours(FMT_PALETTE_HEX, table, -1, nullptr, &out), 0);
    EXPECT_EQ(fmt_encode_colours(FMT_PALETTE_HUESMITH, table, 4, nullptr, &out), 0);
    EXPECT_EQ(fmt_encode_colours(FMT_PALETTE_PCX, table, 4, nullptr, &out), 0);
}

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
    fmt_describe_error(out, 8, FmtFormatError{3, "no colours"});
    EXPECT_STREQ(out, "Bad pal");
}

TEST(FmtPaletteFormatErrors, TheDetailIsWhatFollowsTheFirstWords) {
    EXPECT_STREQ(fmt_bad_palette_detail("Bad palette file, line 12: value above 255"),
                 "line 12: value above 255");
    EXPECT_STREQ(fmt_bad_palette_detail("Bad palette file: no colours"), "no colours");
    EXPECT_EQ(fmt_bad_palette_detail("Not a 256 color pcx"), nullptr);
    EXPECT_EQ(fmt_bad_palette_detail("Bad palette files"), nullptr);
    EXPECT_EQ(fmt_bad_palette_detail("Bad palette file"), nullptr);
    EXPECT_EQ(fmt_bad_palette_detail(nullptr), nullptr);
}

} // namespace
