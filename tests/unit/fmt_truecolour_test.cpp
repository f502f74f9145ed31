// Truecolour PNG and BMP against Pillow's decoding (files of Pillow,
// ImageMagick and hand-made layouts), damaged and unsupported files refused
// with their reason, and the conversion into an indexed image: exact
// colours, the alpha cut, the reduction of many colours and the nearest
// entries of a given palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <array>
#include <cstring>

#include "formats/bmp.hpp"
#include "formats/byteorder.hpp"
#include "formats/images.hpp"
#include "formats/png.hpp"
#include "formats/truecolour.hpp"
#include "tests/unit/fmt_codec_support.hpp"

namespace {

using namespace fmt_test;

// Pillow's decoding of a file as RGBA (codec_oracle.py rgba).
FmtTruecolourImage pillow_rgba(const std::string &file) {
    // The script's answer is read as three tokens split at white space: width, height and one
    // unbroken run of hex digits, four bytes a pixel. The path stands in single quotes for the
    // shell, so a fixture path must not contain one itself.
    std::istringstream in(shell_output(PYTHON + " " + ORACLE + " rgba '" + file + "'"));
    FmtTruecolourImage image;
    std::string pixels;
    in >> image.width >> image.height >> pixels;
    // The alpha flag is not set from Pillow's output, so the tests take its expected value from
    // their own table.
    image.rgba = from_hex(pixels);
    return image;
}

int read_truecolour(const Bytes &file, FmtTruecolourImage *image, const char **reason) {
    // The PNG signature alone decides. Bytes without it go to the BMP reader, which then has to
    // give the reason for refusing them.
    if (fmt_png_is(file.data(), file.size()))
        return fmt_png_read_truecolour(file.data(), file.size(), image, reason);
    return fmt_bmp_read_truecolour(file.data(), file.size(), image, reason);
}

// A file and how it is made: Pillow's fixture or ImageMagick's arguments.
struct TruecolourCase {
    // Used as the suffix of the test's name, so it must be unique in the table and hold only
    // characters gtest accepts there.
    const char *name;
    const char *pillow; // codec_oracle.py's fixture, or null
    const char *magick; // else convert's arguments
    // Serves twice: as the name the fixture is written under and as the name handed to the
    // engine's load, so its extension has to match the format.
    const char *file;
    bool alpha; // the reader says the image has alpha
};

// The parameter comes in through WithParamInterface because CodecTest already is the gtest
// fixture. TestWithParam would bring in a second testing::Test base.
class TruecolourRead : public CodecTest, public ::testing::WithParamInterface<TruecolourCase> {};

TEST_P(TruecolourRead, DecodesAsPillowDoesAndLoadsAsAnIndexedImage) {
    const TruecolourCase &c = GetParam();
    const std::string file =
        c.pillow ? pillow_fixture(c.pillow, c.file) : magick_fixture(c.magick, c.file);
    const Bytes bytes = read_bytes(file);
    const int png = fmt_png_is(bytes.data(), bytes.size());
    EXPECT_TRUE(png ? fmt_png_is_truecolour(bytes.data(), bytes.size())
                    : fmt_bmp_is_truecolour(bytes.data(), bytes.size()));
    FmtTruecolourImage image;
    const char *reason = nullptr;
    // ASSERT rather than EXPECT, since comparing sizes and pixels after a failed read would only
    // bury the reason under further failures.
    ASSERT_TRUE(read_truecolour(bytes, &image, &reason)) << reason;
    const FmtTruecolourImage pillow = pillow_rgba(file);
    EXPECT_EQ(image.width, pillow.width);
    EXPECT_EQ(image.height, pillow.height);
    // An exact comparison, also for the 16-bit files: both decoders have to arrive at the same
    // 8-bit samples, without a tolerance.
    EXPECT_EQ(image.rgba, pillow.rgba);
    EXPECT_EQ(image.alpha, c.alpha);
    // The engine's load makes it an indexed image of the same colours.
    PalBuffer made;
    int32_t made_size = 0;
    FmtImageOrigin origin;
    ASSERT_TRUE(fmt_image_load_bytes(c.file, bytes.data(), static_cast<int32_t>(bytes.size()),
                                     &made, &made_size, &origin, &reason))
        << reason;
    // This holds for the palette PNG with partial alpha too: it is stored with indices, but its
    // entries' alpha sends it through the truecolour path.
    EXPECT_TRUE(origin.truecolour);
    EXPECT_EQ(origin.kind, png ? FmtImageKind::png : FmtImageKind::bmp);
}

// The odd sizes matter. A row of 9 pixels takes 27 bytes at 24 bits and 18 at 16 bits, so BMP rows
// need padding to 28 and 20 bytes, and 9 by 5 pixels put at least one pixel into each of the seven
// PNG interlace passes. The 32-bit BMP without bit fields expects no alpha, as its fourth byte is
// not described by a mask.
INSTANTIATE_TEST_SUITE_P(
    PillowAndImageMagick, TruecolourRead,
    ::testing::Values(
        TruecolourCase{"PngRgb", "png-tc-rgb", nullptr, "rgb.png", false},
        TruecolourCase{"PngRgba", "png-tc-rgba", nullptr, "rgba.png", true},
        TruecolourCase{"PngGreyAlpha", "png-tc-la", nullptr, "la.png", true},
        TruecolourCase{"PngRgbWithTrns", "png-tc-rgb-trns", nullptr, "trns.png", true},
        TruecolourCase{"PngPaletteWithPartialAlpha", "png-partial-alpha", nullptr, "pa.png", true},
        TruecolourCase{"PngRgb16", nullptr,
                       "-size 9x5 gradient:red-blue -depth 16 PNG48:", "g48.png", false},
        TruecolourCase{"PngRgba16", nullptr,
                       "-size 9x5 gradient:red-blue -alpha set -channel A -fx i/w +channel "
                       "-depth 16 PNG64:",
                       "g64.png", true},
        TruecolourCase{"PngRgbInterlaced", nullptr,
                       "-size 9x5 gradient:red-blue -interlace PNG PNG24:", "il.png", false},
        TruecolourCase{"Bmp24", "bmp-tc-rgb", nullptr, "rgb.bmp", false},
        TruecolourCase{"Bmp24CoreHeader", nullptr, "-size 9x5 gradient:red-blue BMP2:", "os2.bmp",
                       false},
        TruecolourCase{"Bmp32WithoutBitFields", "bmp-tc-rgba", nullptr, "rgbx.bmp", false},
        TruecolourCase{"Bmp24Magick", nullptr, "-size 9x5 gradient:red-blue BMP3:", "m24.bmp",
                       false},
        TruecolourCase{"Bmp32BitFieldsWithAlpha", nullptr,
                       "-size 9x5 gradient:red-blue -alpha set -channel A -fx i/w +channel BMP:",
                       "m32.bmp", true},
        TruecolourCase{"Bmp16Rgb565", nullptr,
                       "-size 9x5 gradient:red-blue -define bmp:subtype=RGB565 BMP:", "m565.bmp",
                       false}),
    [](const ::testing::TestParamInfo<TruecolourCase> &info) { return info.param.name; });

// A BMP of the header size, depth, compression and masks (after a 40-byte
// header when there are masks and the header is 40 bytes, else inside it),
// with the rows of pixels as given (bottom-up, padded by the caller).
Bytes bmp_file(uint32_t header, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
               const std::vector<uint32_t> &masks, const Bytes &rows) {
    // The header is built apart from the file because the file size and the pixel offset, which
    // are written first, depend on its final length.
    Bytes info;
    fmt_put_le32(info, header);
    fmt_put_le32(info, static_cast<uint32_t>(width));
    // A negative height survives the cast as its two's complement bits, which is how a BMP says
    // that its rows run top-down.
    fmt_put_le32(info, static_cast<uint32_t>(height));
    fmt_put_le16(info, 1);
    fmt_put_le16(info, bits);
    fmt_put_le32(info, compression);
    for (int i = 0; i < 5; i++) // image size, resolution, colours used and important
        fmt_put_le32(info, 0);
    // The fields so far fill exactly 40 bytes (20 up to the compression, then five times 4), so
    // the masks begin at byte 40 of the header in either layout.
    for (uint32_t mask : masks)
        fmt_put_le32(info, mask);
    // Fills up the larger headers only. With a 40-byte header the info is already 40 bytes long,
    // or 52 with three masks, and nothing is added.
    while (info.size() < header)
        info.push_back(0);
    Bytes file = {'B', 'M'};
    // Counts info.size() and not the header argument, so masks that follow a 40-byte header are
    // included: with three masks the pixels start at 14 + 52 = 66. The 14 is the length of the
    // file header written here.
    fmt_put_le32(file, static_cast<uint32_t>(14 + info.size() + rows.size()));
    fmt_put_le32(file, 0);
    fmt_put_le32(file, static_cast<uint32_t>(14 + info.size()));
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

TEST(BmpTruecolour, BitFieldsOfEveryWidthAreWidenedByRepeatingTheirBits) {
    // Two pixels of 16 bits, ARGB 4444: 0xF a0 b5 c1 and 0x0 f3 1e 07, top-down.
    const Bytes rows = {0x51, 0xFA, 0x17, 0x03};
    // The masks are in the order red, green, blue, alpha. The first pixel's bytes 51 FA are the
    // little-endian value 0xFA51: alpha F, red A, green 5, blue 1. Two 16-bit pixels make 4 bytes,
    // so the row needs no padding.
    const Bytes file = bmp_file(FMT_BMP_V4_SIZE, 2, -1, 16, FMT_BMP_BITFIELDS,
                                {0x0F00, 0x00F0, 0x000F, 0xF000}, rows);
    FmtTruecolourImage image;
    const char *reason = nullptr;
    ASSERT_TRUE(fmt_bmp_read_truecolour(file.data(), file.size(), &image, &reason)) << reason;
    // A 4-bit value is widened by writing it twice: A becomes AA, 5 becomes 55. That maps 0 to 0
    // and F to 255, which a plain shift by 4 would not.
    EXPECT_EQ(image.rgba, (Bytes{0xAA, 0x55, 0x11, 0xFF, 0x33, 0x11, 0x77, 0x00}));
    EXPECT_TRUE(image.alpha);
    // 5-6-5 after a 40-byte header: 0b11111 000000 00001, 0b00000 111111 10000.
    const Bytes rows565 = {0x01, 0xF8, 0xF0, 0x07};
    const Bytes file565 =
        bmp_file(FMT_BMP_INFO_SIZE, 2, 1, 16, FMT_BMP_BITFIELDS, {0xF800, 0x07E0, 0x001F}, rows565);
    ASSERT_TRUE(fmt_bmp_read_truecolour(file565.data(), file565.size(), &image, &reason)) << reason;
    // Five bits are followed by their own top three: 00001 gives 00001000, which is 08, and 10000
    // gives 10000100, which is 84. The full fields, 11111 and 111111, both reach FF.
    EXPECT_EQ(image.rgba, (Bytes{0xFF, 0x00, 0x08, 0xFF, 0x00, 0xFF, 0x84, 0xFF}));
    // The same image object was left with alpha set by the read before, so this also checks that a
    // read sets the flag anew.
    EXPECT_FALSE(image.alpha);
    // An alpha mask over nothing but zero alpha: the image is opaque.
    const Bytes clear = {0x10, 0x20, 0x30, 0x00};
    // The pixel is the little-endian value 0x00302010, so red is 30, green 20 and blue 10, and the
    // alpha mask finds 0.
    const Bytes file_clear = bmp_file(FMT_BMP_V5_SIZE, 1, 1, 32, FMT_BMP_BITFIELDS,
                                      {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, clear);
    ASSERT_TRUE(fmt_bmp_read_truecolour(file_clear.data(), file_clear.size(), &image, &reason));
    EXPECT_EQ(image.rgba, (Bytes{0x30, 0x20, 0x10, 0xFF}));
    EXPECT_FALSE(image.alpha);
}

// Derives from CodecTest for the fixture helpers; it adds nothing but a suite name of its own.
class PngTruecolour : public CodecTest {};

TEST_F(PngTruecolour, SixteenBitGreyIsReadByItsHighByte) {
    // Pillow's I;16 image of level 1000 everywhere: 1000 >> 8 is 3.
    const Bytes bytes = read_bytes(pillow_fixture("png-grey16", "g.png"));
    FmtTruecolourImage image;
    const char *reason = nullptr;
    ASSERT_TRUE(fmt_png_read_truecolour(bytes.data(), bytes.size(), &image, &reason)) << reason;
    // 4 by 4 pixels of 4 bytes. This must stop the test on a mismatch, because the loop below
    // reads four bytes at each step.
    ASSERT_EQ(image.rgba.size(), 4u * 4 * 4);
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        EXPECT_EQ((Bytes{image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]}),
                  (Bytes{3, 3, 3, 255}));
}

// A damaged or unsupported truecolour file and the reason it is refused for.
struct RefusedCase {
    const char *name;
    // Held by value and built when the table is, before any test runs, which is why these files
    // are made in memory and not by the external tools.
    Bytes file;
    const char *reason; // the start of the reason
};

// Needs no CodecTest, as its files are never written to disk.
class TruecolourRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TruecolourRefused, WithItsReasonAndNoPixels) {
    const RefusedCase &c = GetParam();
    FmtTruecolourImage image;
    const char *reason = nullptr;
    EXPECT_FALSE(read_truecolour(c.file, &image, &reason));
    // Building a std::string from a null pointer is undefined, so a missing reason has to end the
    // test here.
    ASSERT_NE(reason, nullptr);
    // Only as many characters as the case gives are compared. The PNG cases give just the prefix
    // "PNG: ", the BMP cases a whole sentence, and text after it is allowed.
    EXPECT_EQ(std::string(reason).substr(0, std::strlen(c.reason)), c.reason);
    // A refused read must not leave a partly decoded picture behind for a caller that looks at the
    // image anyway.
    EXPECT_TRUE(image.rgba.empty());
    // The engine's load refuses it with the same reason.
    PalBuffer made;
    int32_t size = 0;
    FmtImageOrigin origin;
    // A variable of its own, so that the reason left by the direct read cannot pass for the
    // load's.
    const char *load_reason = nullptr;
    // Chosen by the same signature test as the reader. A PNG cut at 50 bytes still has its
    // signature and remains a PNG here.
    const char *name = fmt_png_is(c.file.data(), c.file.size()) ? "x.png" : "x.bmp";
    EXPECT_FALSE(fmt_image_load_bytes(name, c.file.data(), static_cast<int32_t>(c.file.size()),
                                      &made, &size, &origin, &load_reason));
    ASSERT_NE(load_reason, nullptr);
    EXPECT_EQ(std::string(load_reason).substr(0, std::strlen(c.reason)), c.reason);
}

Bytes rows_of(size_t count, uint8_t value) {
    // The parentheses ask for count copies of the value; braces would be taken as a list of two
    // elements.
    return Bytes(count, value);
}

// A truecolour PNG of 4 by 3 pixels, cut after the given number of bytes
// (all of it for 0), with its header's CRC broken when asked.
Bytes png_rgb_file(size_t cut, bool bad_crc) {
    // 8-bit RGB, 4 by 3: made by hand to be independent of the fixtures.
    const Bytes whole = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                         0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03,
                         0x08, 0x02, 0x00, 0x00, 0x00, 0x3B, 0x96, 0x39, 0x91, 0x00, 0x00, 0x00,
                         0x32, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x01, 0x27, 0x00, 0xD8, 0xFF,
                         0x00, 0x00, 0x00, 0xFF, 0x3C, 0x00, 0xCD, 0x78, 0x00, 0x9B, 0xB4, 0x00,
                         0x69, 0x00, 0x14, 0x50, 0xFF, 0x50, 0x50, 0xCD, 0x8C, 0x50, 0x9B, 0xC8,
                         0x50, 0x69, 0x00, 0x28, 0xA0, 0xFF, 0x64, 0xA0, 0xCD, 0xA0, 0xA0, 0x9B,
                         0xDC, 0xA0, 0x69, 0x24, 0xC0, 0x11, 0x59, 0xBA, 0xF6, 0xA0, 0x09, 0x00,
                         0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // The cut must not exceed the length of the whole file. The signature and header chunk take 33
    // bytes and the data chunk's length and type 8 more, so a cut at 50 leaves 9 of its 50 data
    // bytes.
    Bytes file = cut ? Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)) : whole;
    // The header's CRC lies in bytes 29 to 32. Inverting one of them is certain to make it differ
    // from the computed one. The file must be longer than 30 bytes, so a broken CRC is only asked
    // for together with the uncut file.
    if (bad_crc) file[30] ^= 0xFF;
    return file;
}

// Each case breaks one rule. The short file has 40 bytes where 4 rows of 12 need 48. Masks
// 0xFF0000 and 0x01FF00 share bit 16, 0x1F0000 lies outside a 16-bit pixel, and 0xF801 has its
// bits in two separate runs. The file without masks ends right after its header, at byte 54, where
// they should begin.
INSTANTIATE_TEST_SUITE_P(
    DamagedAndUnsupported, TruecolourRefused,
    ::testing::Values(
        RefusedCase{"PngCutInItsData", png_rgb_file(50, false), "PNG: "},
        RefusedCase{"PngWithABrokenCrc", png_rgb_file(0, true), "PNG: "},
        RefusedCase{"Bmp24DataCutShort",
                    bmp_file(FMT_BMP_INFO_SIZE, 4, 4, 24, FMT_BMP_RGB, {}, rows_of(40, 7)),
                    "BMP: the pixel data runs past the end of the file"},
        RefusedCase{"Bmp32MasksThatOverlap",
                    bmp_file(FMT_BMP_INFO_SIZE, 1, 1, 32, FMT_BMP_BITFIELDS,
                             {0xFF0000, 0x01FF00, 0xFF}, rows_of(4, 1)),
                    "BMP: a colour's bit mask is empty, broken or overlaps another"},
        RefusedCase{"Bmp16MaskWiderThanThePixel",
                    bmp_file(FMT_BMP_INFO_SIZE, 1, 1, 16, FMT_BMP_BITFIELDS,
                             {0x1F0000, 0x07E0, 0x1F}, rows_of(4, 1)),
                    "BMP: a colour's bit mask is empty, broken or overlaps another"},
        RefusedCase{"Bmp16MaskOfTwoRuns",
                    bmp_file(FMT_BMP_INFO_SIZE, 1, 1, 16, FMT_BMP_BITFIELDS, {0xF801, 0x07E0, 0x1E},
                             rows_of(4, 1)),
                    "BMP: a colour's bit mask is empty, broken or overlaps another"},
        RefusedCase{"Bmp24WithBitFields",
                    bmp_file(FMT_BMP_INFO_SIZE, 1, 1, 24, FMT_BMP_BITFIELDS,
                             {0xFF0000, 0xFF00, 0xFF}, rows_of(4, 1)),
                    "BMP: a truecolour compression other than none or bit fields"},
        RefusedCase{"Bmp32Jpeg", bmp_file(FMT_BMP_INFO_SIZE, 1, 1, 32, 4, {}, rows_of(4, 1)),
                    "BMP: a truecolour compression other than none or bit fields"},
        RefusedCase{"BmpMasksPastTheEnd",
                    Bytes(bmp_file(FMT_BMP_INFO_SIZE, 1, 1, 32, FMT_BMP_BITFIELDS, {}, {})),
                    "BMP: the bit masks run past the end of the file"},
        RefusedCase{"Bmp24TooLarge",
                    bmp_file(FMT_BMP_INFO_SIZE, 70000, 1, 24, FMT_BMP_RGB, {}, rows_of(4, 1)),
                    "BMP: the image is larger than 65535 by 65535"}),
    [](const ::testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The conversion
// ---------------------------------------------------------------------------

FmtTruecolourImage image_of(int32_t width, int32_t height,
                            const std::vector<std::array<uint8_t, 4>> &pixels) {
    // Alpha is set even when each pixel is opaque, so the conversion has to go by the alpha bytes.
    // The number of pixels is not checked against the size, which the last test uses to make an
    // invalid image.
    FmtTruecolourImage image = {.width = width, .height = height, .rgba = {}, .alpha = true};
    for (const auto &p : pixels)
        image.rgba.insert(image.rgba.end(), p.begin(), p.end());
    return image;
}

// The colour each pixel shows and whether it is transparent, from the
// indexed image.
struct Shown {
    std::vector<FmtRgb8> colour;
    std::vector<bool> clear;
};

Shown shown(const FmtIndexedImage &image) {
    Shown out;
    for (uint8_t index : image.pixels) {
        out.colour.push_back(image.palette[index]);
        // An image without transparency has -1 here, which no 8-bit index equals, so nothing is
        // marked clear.
        out.clear.push_back(index == image.transparent);
    }
    return out;
}

TEST(TruecolourToIndexed, FewColoursStayExactInTheOrderOfTheirFirstPixel) {
    // The plan is left at its defaults. Alpha 200 and 128 count as opaque and 0 as transparent,
    // and a pixel differing from an earlier one only in its alpha adds no colour.
    const FmtTruecolourImage image = image_of(3, 2,
                                              {{9, 8, 7, 255},
                                               {1, 2, 3, 255},
                                               {9, 8, 7, 200},
                                               {0, 0, 0, 0},
                                               {1, 2, 3, 128},
                                               {250, 251, 252, 255}});
    FmtIndexedImage indexed;
    const char *reason = nullptr;
    ASSERT_TRUE(fmt_truecolour_to_indexed(image, {}, &indexed, &reason)) << reason;
    ASSERT_TRUE(fmt_image_valid(indexed, &reason)) << reason;
    EXPECT_EQ(indexed.transparent, 0);
    // The transparent entry is not its pixel's black, which (1, 2, 3) is on 6 bits.
    EXPECT_EQ(indexed.palette,
              (std::vector<FmtRgb8>{{255, 0, 255}, {9, 8, 7}, {1, 2, 3}, {250, 251, 252}}));
    // The transparent entry takes index 0, so the first opaque colour is 1. The third pixel finds
    // (9, 8, 7) again and the fifth (1, 2, 3).
    EXPECT_EQ(indexed.pixels, (Bytes{1, 2, 1, 0, 2, 3}));
    // Without transparent pixels there is no transparent entry.
    const FmtTruecolourImage opaque = image_of(2, 1, {{5, 5, 5, 255}, {6, 6, 6, 255}});
    ASSERT_TRUE(fmt_truecolour_to_indexed(opaque, {}, &indexed, &reason));
    EXPECT_EQ(indexed.transparent, -1);
    EXPECT_EQ(indexed.palette, (std::vector<FmtRgb8>{{5, 5, 5}, {6, 6, 6}}));
}

TEST(TruecolourToIndexed, TheTransparentEntryTakesAColourNoOpaquePixelHasOnSixBits) {
    struct Case {
        std::vector<std::array<uint8_t, 4>> pixels;
        FmtRgb8 expected;
    };
    // Colours are compared with their low two bits dropped: (1, 2, 3) becomes (0, 0, 0), and (254,
    // 1, 253) becomes (63, 0, 63), the same as magenta. The grid is then searched with blue
    // running fastest, so the next candidate after black is (0, 0, 4).
    const Case cases[] = {
        // Black is taken (1, 2, 3 is black on 6 bits): magenta.
        {{{0, 0, 0, 0}, {1, 2, 3, 255}}, {255, 0, 255}},
        // Black and magenta taken: the first free colour of the 6-bit grid.
        {{{0, 0, 0, 0}, {1, 2, 3, 255}, {254, 1, 253, 255}}, {0, 0, 4}},
        // The transparent pixels' own colour when it is free.
        {{{40, 80, 120, 3}, {0, 0, 0, 255}}, {40, 80, 120}},
    };
    for (const Case &c : cases) {
        const FmtTruecolourImage image =
            image_of(static_cast<int32_t>(c.pixels.size()), 1, c.pixels);
        FmtIndexedImage indexed;
        ASSERT_TRUE(fmt_truecolour_to_indexed(image, {}, &indexed, nullptr));
        ASSERT_EQ(indexed.transparent, 0);
        EXPECT_EQ(indexed.palette[0], c.expected);
    }
}

TEST(TruecolourToIndexed, PixelsBelowTheCutAreTheTransparentEntry) {
    std::vector<std::array<uint8_t, 4>> pixels;
    // Red equals alpha, so all 256 colours differ and pixel number a has alpha a. Cut 0 needs 256
    // opaque entries, cut 1 needs 255 and the transparent one: both fill the palette exactly and
    // must still keep exact colours.
    for (int a = 0; a < 256; a++)
        pixels.push_back({static_cast<uint8_t>(a), 10, 20, static_cast<uint8_t>(a)});
    const FmtTruecolourImage image = image_of(16, 16, pixels);
    for (int cut : {0, 1, 100, 128, 255}) {
        FmtTruecolourPlan plan = {};
        plan.alpha_cut = cut;
        FmtIndexedImage indexed;
        ASSERT_TRUE(fmt_truecolour_to_indexed(image, plan, &indexed, nullptr));
        const Shown out = shown(indexed);
        for (int a = 0; a < 256; a++) {
            // The cut itself is opaque: at cut 128, alpha 127 is clear and alpha 128 is not.
            EXPECT_EQ(out.clear[static_cast<size_t>(a)], a < cut)
                << "cut " << cut << " alpha " << a;
            if (a >= cut) {
                EXPECT_EQ(out.colour[static_cast<size_t>(a)], (FmtRgb8{uint8_t(a), 10, 20}));
            }
        }
        // No alpha lies below 0, so a cut of 0 must not spend an entry on transparency.
        EXPECT_EQ(indexed.transparent, cut > 0 ? 0 : -1);
    }
}

int64_t distance(FmtRgb8 a, FmtRgb8 b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    // The squared distance, with each channel weighted alike. Ordering by it is the same as
    // ordering by the true distance, and no root is needed.
    return int64_t{dr} * dr + int64_t{dg} * dg + int64_t{db} * db;
}

TEST(TruecolourToIndexed, ManyColoursAreReducedAndEachPixelTakesItsNearestEntry) {
    std::vector<std::array<uint8_t, 4>> pixels;
    // Makes many more opaque colours than the 255 entries left beside the transparent one, so they
    // cannot be kept exactly. Each 50th pixel, beginning with the first, is transparent.
    for (int i = 0; i < 64 * 64; i++)
        pixels.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i / 16 * 4),
                          static_cast<uint8_t>(i * 13 % 256),
                          static_cast<uint8_t>(i % 50 ? 255 : 0)});
    const FmtTruecolourImage image = image_of(64, 64, pixels);
    FmtIndexedImage indexed, again;
    const char *reason = nullptr;
    ASSERT_TRUE(fmt_truecolour_to_indexed(image, {}, &indexed, &reason)) << reason;
    ASSERT_TRUE(fmt_image_valid(indexed, &reason)) << reason;
    EXPECT_EQ(indexed.transparent, 0);
    // The lower bound catches a reduction that leaves much of the palette unused, the upper one is
    // what an 8-bit index can reach.
    EXPECT_GT(indexed.palette.size(), 200u);
    EXPECT_LE(indexed.palette.size(), 256u);
    int64_t error = 0;
    for (size_t i = 0; i < pixels.size(); i++) {
        const uint8_t index = indexed.pixels[i];
        if (pixels[i][3] == 0) {
            EXPECT_EQ(index, 0);
            continue;
        }
        // Entry 0 is kept for transparency. An opaque pixel given it would vanish, however near
        // that entry's colour is.
        ASSERT_NE(index, 0);
        const FmtRgb8 colour = {pixels[i][0], pixels[i][1], pixels[i][2]};
        const int64_t own = distance(colour, indexed.palette[index]);
        // Starts at 1, because the transparent entry may be nearer but is not open to opaque
        // pixels. Equal distances pass, so the choice between tied entries is left free.
        for (size_t e = 1; e < indexed.palette.size(); e++)
            ASSERT_LE(own, distance(colour, indexed.palette[e])) << "pixel " << i;
        error += own;
    }
    // 4096 colours in 255 entries: about 16 colours an entry, not far apart.
    EXPECT_LT(error / static_cast<int64_t>(pixels.size()), 400);
    // The same input must give the same palette and indices again, so the result may not depend on
    // state left by the first run.
    ASSERT_TRUE(fmt_truecolour_to_indexed(image, {}, &again, &reason));
    EXPECT_EQ(again.pixels, indexed.pixels);
    EXPECT_EQ(again.palette, indexed.palette);
}

TEST(TruecolourToIndexed, AGivenPaletteTakesEachPixelToItsNearestEntryNotSkipped) {
    const FmtRgb8 palette[4] = {{0, 0, 0}, {250, 0, 0}, {255, 10, 0}, {0, 0, 255}};
    // One byte for each palette entry; a non-zero one takes the entry out of the choice. Entry 1
    // is the nearest to the first pixel, so skipping it changes the result.
    const uint8_t skip[4] = {0, 1, 0, 0};
    const FmtTruecolourImage image =
        image_of(4, 1, {{249, 1, 0, 255}, {10, 10, 10, 255}, {0, 0, 200, 255}, {9, 9, 9, 0}});
    // The transparent pixels take an entry that no opaque pixel takes (not
    // a skipped one), or without one their nearest.
    struct Case {
        const uint8_t *skip;
        Bytes pixels;
        int transparent;
    };
    // The first pixel is 2 away from entry 1 (1 + 1) and 117 from entry 2 (36 + 81), so it takes
    // 1, or 2 when 1 is skipped. Without the skip, entry 2 stays free for the transparent pixel.
    // With it, entries 0, 2 and 3 are all taken, so that pixel falls to its nearest, 0, and the
    // image has no transparent index.
    for (const Case &c : {Case{nullptr, {1, 0, 3, 2}, 2}, Case{skip, {2, 0, 3, 0}, -1}}) {
        FmtTruecolourPlan plan = {};
        plan.palette = palette;
        plan.palette_length = 4;
        plan.skip = c.skip;
        FmtIndexedImage indexed;
        const char *reason = nullptr;
        ASSERT_TRUE(fmt_truecolour_to_indexed(image, plan, &indexed, &reason)) << reason;
        EXPECT_EQ(indexed.pixels, c.pixels);
        EXPECT_EQ(indexed.transparent, c.transparent);
        ASSERT_EQ(indexed.palette.size(), 4u);
        // The given palette comes through whole and in order, including skipped and unused
        // entries, so its indices keep their meaning.
        EXPECT_TRUE(std::equal(palette, palette + 4, indexed.palette.begin()));
    }
    // Few opaque colours and no transparent pixel: the image's own colours.
    const FmtTruecolourImage opaque = image_of(2, 1, {{249, 1, 0, 255}, {10, 10, 10, 255}});
    FmtTruecolourPlan given = {};
    given.palette = palette;
    given.palette_length = 4;
    FmtIndexedImage own;
    ASSERT_TRUE(fmt_truecolour_to_indexed(opaque, given, &own, nullptr));
    // The colour stays (249, 1, 0) and is not drawn to the palette's (250, 0, 0), although a
    // palette was given.
    EXPECT_EQ(own.palette, (std::vector<FmtRgb8>{{249, 1, 0}, {10, 10, 10}}));
    // Every entry of a colour an opaque pixel takes (on 6 bits): no transparency.
    std::vector<FmtRgb8> full(256, FmtRgb8{100, 100, 100});
    // The opaque (10, 10, 10) takes entry 7 and the other two opaque pixels take the grey of 100.
    // The unused entries all have that same grey, so none can stand for transparency, and the
    // transparent (9, 9, 9) goes to entry 7 at distance 0.
    full[7] = {9, 9, 9};
    FmtTruecolourPlan plan = {};
    plan.palette = full.data();
    plan.palette_length = 256;
    FmtIndexedImage indexed;
    ASSERT_TRUE(fmt_truecolour_to_indexed(image, plan, &indexed, nullptr));
    EXPECT_EQ(indexed.transparent, -1);
    EXPECT_EQ(indexed.palette.size(), 256u);
    EXPECT_EQ(indexed.pixels[3], 7);
}

TEST(TruecolourToIndexed, AnImageThatIsNotValidIsRefused) {
    // Four pixels are announced but only one is given: 4 bytes instead of 16.
    FmtTruecolourImage image = image_of(2, 2, {{1, 2, 3, 255}});
    FmtIndexedImage indexed;
    const char *reason = nullptr;
    EXPECT_FALSE(fmt_truecolour_to_indexed(image, {}, &indexed, &reason));
    EXPECT_NE(reason, nullptr);
    // Here the byte count does agree with the size, as both are zero, so it is the empty width
    // that must be refused. The reason still holds the earlier text and is not looked at again.
    image = image_of(0, 1, {});
    EXPECT_FALSE(fmt_truecolour_to_indexed(image, {}, &indexed, &reason));
}

} // namespace
