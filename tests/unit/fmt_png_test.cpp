// The PNG codec against Pillow and ImageMagick: files they write read as
// they decode them, files it writes decode in them to the same pixels and
// palette, and damaged or unsupported files refused with a reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/png.hpp"
#include "tests/unit/fmt_codec_support.hpp"

namespace {

using namespace fmt_test;

// Checks the PNG reader and writer against two independent decoders, mostly through parameterised
// tests. Reading cases make a fixture with Pillow or ImageMagick, confirm from its header that it
// is the kind wanted, and compare the decoded image with what both tools see. Writing cases go the
// other way, then read the file back with the codec itself. Refusals must give a reason and leave
// the output as it was or empty. The offsets here count from the start of the file and hold
// because IHDR is always the first chunk.
constexpr size_t IHDR_BITS_AT = 24, IHDR_TYPE_AT = 25, IHDR_INTERLACE_AT = 28;

// The data length of the first chunk of the kind, or -1 without one.
int64_t chunk_length(const Bytes &file, const char *kind) {
    // Chunks start after the 8-byte signature. Each has 4 bytes of big-endian length, 4 of kind,
    // the data and 4 of CRC, hence the step of 12 + length: IHDR at 8 with 13 bytes of data puts
    // the next chunk at 33. The loop condition keeps the length and kind inside the file.
    for (size_t at = 8; at + 8 <= file.size();) {
        const uint32_t length =
            uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        if (std::memcmp(&file[at + 4], kind, 4) == 0) return length;
        at += 12 + length;
    }
    return -1;
}

// Records a failure but still returns the image, so a caller's later comparisons run even after a
// refused read.
FmtIndexedImage read_png(const std::string &file) {
    const Bytes bytes = read_bytes(file);
    FmtIndexedImage image;
    const char *reason = "";
    EXPECT_EQ(fmt_png_read(bytes.data(), bytes.size(), &image, &reason), 1)
        << file << ": " << reason;
    return image;
}

// One of pillow_kind and magick_args is set and the other is null; the test takes Pillow's when it
// is there.
struct PngCase {
    const char *name;
    const char *pillow_kind;              // made by Pillow, or
    const char *magick_args;              // made by ImageMagick
    uint8_t bits, colour_type, interlace; // the fixture's header, to be sure of the case
};

class PngRead : public CodecTest, public ::testing::WithParamInterface<PngCase> {};

TEST_P(PngRead, DecodesAsPillowDoes) {
    const PngCase &c = GetParam();
    const std::string file = c.pillow_kind ? pillow_fixture(c.pillow_kind, "in.png")
                                           : magick_fixture(c.magick_args, "in.png");
    const Bytes bytes = read_bytes(file);
    // Guards the header reads below, the furthest of which is at offset 28. Those are assertions
    // because a tool may pick another depth or colour type than asked, and the case would then
    // pass without testing what it names.
    ASSERT_GT(bytes.size(), IHDR_INTERLACE_AT);
    ASSERT_EQ(bytes[IHDR_BITS_AT], c.bits);
    ASSERT_EQ(bytes[IHDR_TYPE_AT], c.colour_type);
    ASSERT_EQ(bytes[IHDR_INTERLACE_AT], c.interlace);
    EXPECT_TRUE(fmt_png_is(bytes.data(), bytes.size()));
    const FmtIndexedImage image = read_png(file);
    expect_as_pillow(image, pillow_decode(file));
    EXPECT_EQ(to_rgb(image), magick_rgb(file));
    // An indexed file must keep exactly the entries its PLTE has, at 3 bytes each, even when the
    // depth could index more. A grey file has no such list, so the reader supplies one entry per
    // grey level: 2 bits give 4.
    if (c.colour_type == 3) {
        EXPECT_EQ(int64_t(image.palette.size()) * 3, chunk_length(bytes, "PLTE"));
    } else {
        EXPECT_EQ(image.palette.size(), size_t{1} << c.bits);
    }
}

// The small odd widths leave unused bits at the end of a row: 9 pixels of 2 bits take 18 bits, so
// 3 bytes with 6 bits over. The last argument turns the name into part of the test's name, so
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PngRead,
    ::testing::Values(
        PngCase{"ThreeEntries", "png-p3", nullptr, 8, 3, 0},
        PngCase{"ThreeEntriesTwoBits", "png-p3-2bit", nullptr, 2, 3, 0},
        PngCase{"FullPalette", "png-p256", nullptr, 8, 3, 0},
        PngCase{"OneBit", "png-p2-1bit", nullptr, 1, 3, 0},
        PngCase{"TwoBits", "png-p4-2bit", nullptr, 2, 3, 0},
        PngCase{"FourBits", "png-p16-4bit", nullptr, 4, 3, 0},
        PngCase{"TransparentIndex", "png-trns", nullptr, 4, 3, 0},
        PngCase{"GreyOneBit", "png-grey1", nullptr, 1, 0, 0},
        PngCase{"GreyEightBits", "png-grey8", nullptr, 8, 0, 0},
        PngCase{"Interlaced", nullptr, "rose: -colors 60 -interlace PNG PNG8:", 8, 3, 1},
        PngCase{"InterlacedFourBits", nullptr,
                "rose: -colors 12 -interlace PNG -define png:bit-depth=4 PNG8:", 4, 3, 1},
        PngCase{"InterlacedOneBit", nullptr,
                "-size 13x11 pattern:checkerboard -colors 2 -interlace PNG -define png:bit-depth=1 "
                "-define png:color-type=3",
                1, 3, 1},
        PngCase{"GreyTwoBits", nullptr,
                "-size 9x7 gradient: -depth 2 -define png:color-type=0 -define png:bit-depth=2", 2,
                0, 0},
        PngCase{"GreyFourBitsInterlaced", nullptr,
                "-size 9x7 gradient: -depth 4 -interlace PNG -define png:color-type=0 "
                "-define png:bit-depth=4",
                4, 0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusedCase {
    const char *kind;
    const char *reason;
};

class PngRefused : public CodecTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(PngRefused, WithItsReason) {
    const Bytes bytes = read_bytes(pillow_fixture(GetParam().kind, "in.png"));
    FmtIndexedImage image;
    // Starts as null so that the check below proves the reader set it.
    const char *reason = nullptr;
    EXPECT_EQ(fmt_png_read(bytes.data(), bytes.size(), &image, &reason), 0);
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, GetParam().reason);
    EXPECT_TRUE(image.pixels.empty() && image.palette.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngRefused,
    ::testing::Values(
        RefusedCase{"png-rgb", "PNG is not indexed (read as truecolour)"},
        RefusedCase{"png-grey-alpha",
                    "PNG is grey with an alpha channel, not indexed (read as truecolour)"},
        RefusedCase{"png-grey16", "PNG has 16 bits per sample (read as truecolour)"},
        RefusedCase{"png-partial-alpha",
                    "PNG has partial transparency or several transparent colours (alpha comes "
                    "later)"},
        RefusedCase{"png-index-past-plte", "PNG: a pixel's index lies outside the PLTE"}));

using PngFile = CodecTest;

TEST_F(PngFile, DamagedFilesAreRefusedWithAReason) {
    const Bytes good = read_bytes(pillow_fixture("png-p256", "in.png"));
    std::vector<Bytes> damaged;
    // The cuts fall at telling places: nothing at all, inside the signature, just after it, inside
    // IHDR, just after IHDR (8 + 25 = 33), and twice further on in the file.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{8}, size_t{20}, size_t{33}, good.size() / 2,
                       good.size() - 30})
        damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    Bytes crc = good;
    // IHDR's data takes bytes 16 to 28, so its CRC starts at 29. Flipping a bit there leaves every
    // header field valid and only the checksum wrong.
    crc[29] ^= 1; // the header's CRC
    damaged.push_back(crc);
    Bytes data = good;
    data[good.size() - 20] ^= 0x55; // inside the compressed data
    damaged.push_back(data);
    Bytes huge = good;
    huge[16] = 0x7F; // a width of over two billion
    damaged.push_back(huge);
    for (const Bytes &bytes : damaged) {
        FmtIndexedImage image;
        const char *reason = nullptr;
        EXPECT_EQ(fmt_png_read(bytes.data(), bytes.size(), &image, &reason), 0) << bytes.size();
        ASSERT_NE(reason, nullptr);
        // Searching backwards from position 0 can only match at the start, so this asks whether
        // the reason begins with "PNG".
        EXPECT_EQ(std::string(reason).rfind("PNG", 0), 0u) << reason;
        EXPECT_TRUE(image.pixels.empty());
    }
}

struct WriteCase {
    int colours;
    int bits;         // asked for
    int written_bits; // in the file's header
    int16_t transparent;
};

class PngWrite : public CodecTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(PngWrite, PillowAndImageMagickReadTheSamePixelsAndPalette) {
    const WriteCase &c = GetParam();
    // A width of 23 is no multiple of 8, so at 1, 2 and 4 bits each row ends in a partly used
    // byte.
    const FmtIndexedImage image = test_image(23, 9, c.colours, c.transparent);
    Bytes out;
    const char *reason = "";
    ASSERT_EQ(fmt_png_write(image, c.bits, &out, &reason), 1) << reason;
    ASSERT_GT(out.size(), IHDR_INTERLACE_AT);
    EXPECT_EQ(out[IHDR_BITS_AT], c.written_bits);
    EXPECT_EQ(out[IHDR_TYPE_AT], 3);
    EXPECT_EQ(chunk_length(out, "PLTE"), c.colours * 3);
    // tRNS holds one alpha byte per entry, from index 0 up to the last one that needs it:
    // transparent index 200 takes 201 bytes. Without a transparent index there must be no chunk,
    // which chunk_length reports as -1.
    EXPECT_EQ(chunk_length(out, "tRNS"), c.transparent >= 0 ? c.transparent + 1 : -1);
    const std::string file = path("out.png");
    write_bytes(file, out);
    const PillowImage pillow = pillow_decode(file);
    expect_as_pillow(image, pillow);
    EXPECT_EQ(pillow.palette, image.palette);
    EXPECT_EQ(magick_rgb(file), to_rgb(image));
    const FmtIndexedImage again = read_png(file);
    EXPECT_EQ(again.pixels, image.pixels);
    EXPECT_EQ(again.palette, image.palette);
    EXPECT_EQ(again.transparent, image.transparent);
}

// The automatic depth is the smallest that holds the palette: 2 colours give 1 bit, 3 give 2, 16
// give 4 and 17 give 8. The last case asks for 4 bits with 4 colours, which 2 bits could hold, and
// must get the depth it asked for.
INSTANTIATE_TEST_SUITE_P(Palettes, PngWrite,
                         ::testing::Values(WriteCase{3, 8, 8, -1}, WriteCase{256, 8, 8, 200},
                                           WriteCase{2, FMT_PNG_BITS_AUTO, 1, -1},
                                           WriteCase{3, FMT_PNG_BITS_AUTO, 2, 0},
                                           WriteCase{16, FMT_PNG_BITS_AUTO, 4, 5},
                                           WriteCase{17, FMT_PNG_BITS_AUTO, 8, -1},
                                           WriteCase{4, 4, 4, -1}));

TEST(PngWriter, AutoBitsHoldThePaletteWhateverTheIndicesUsed) {
    // A PLTE may not be longer than its depth indexes: 3 entries need 2 bits
    // even when every pixel is index 1.
    FmtIndexedImage image = test_image(5, 2, 3);
    std::fill(image.pixels.begin(), image.pixels.end(), 1);
    Bytes out;
    ASSERT_EQ(fmt_png_write(image, FMT_PNG_BITS_AUTO, &out, nullptr), 1);
    EXPECT_EQ(out[IHDR_BITS_AT], 2);
    EXPECT_EQ(chunk_length(out, "PLTE"), 3 * 3);
}

TEST(PngWriter, RefusesWhatItCannotWrite) {
    const FmtIndexedImage good = test_image(4, 4, 16);
    // Each copy breaks one rule: no palette, 15 pixels for a 4 x 4 size, or a palette cut to 8
    // entries below indices still in use. The unbroken image serves the cases where only the
    // requested depth is wrong, such as 2 bits for 16 entries.
    FmtIndexedImage no_palette = good, short_pixels = good, outside = good;
    no_palette.palette.clear();
    short_pixels.pixels.pop_back();
    outside.palette.resize(8);
    const struct {
        const FmtIndexedImage *image;
        int bits;
        const char *reason;
    } cases[] = {
        {&no_palette, 8, "the palette has no entry or more than 256"},
        {&short_pixels, 8, "the image's pixels do not match its size"},
        {&outside, 8, "a pixel's index lies outside the palette"},
        {&good, 3, "PNG: a bit depth other than 1, 2, 4 or 8 asked for"},
        {&good, 2, "PNG: the palette is longer than the bit depth holds"},
    };
    for (const auto &c : cases) {
        // Filled beforehand so that the last check shows a refused write leaves the caller's
        // buffer untouched.
        Bytes out = {1, 2, 3};
        const char *reason = nullptr;
        EXPECT_EQ(fmt_png_write(*c.image, c.bits, &out, &reason), 0);
        EXPECT_STREQ(reason, c.reason);
        EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
}

} // namespace
