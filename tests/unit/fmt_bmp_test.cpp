// The BMP codec against Pillow and ImageMagick: files they write and files
// made here (top-down, RLE4, RLE8 with every escape) read as Pillow decodes
// them, files it writes decode in both to the same pixels and palette, and
// damaged files refused with a reason.
#include <gtest/gtest.h>

#include <string>

#include "formats/bmp.hpp"
#include "formats/byteorder.hpp"
#include "tests/unit/fmt_codec_support.hpp"

namespace {

using namespace fmt_test;

// The fields of a BMP made here.
struct BmpSpec {
    // The core size selects the short header layout in bmp_file. Other sizes get the fields of the
    // 40-byte header, followed by zeros up to this size.
    uint32_t info_size = FMT_BMP_INFO_SIZE;
    int32_t width = 0, height = 0; // height below 0: top-down
    uint16_t bits = 8;
    uint32_t compression = FMT_BMP_RGB;
    uint32_t colours_used = 0; // the field; 0 writes the table's length
    std::vector<FmtRgb8> table;
    // Bytes as they stand in the file: padded rows from bmp_rows, or RLE codes. Nothing ties them
    // to width and height, so a damaged file needs only one field changed.
    Bytes data;
};

// Writes the spec out without checking it, so sizes, depths and compressions a reader must refuse
// can be made too. The 12-byte header has no place for compression or colours_used, so both are
// ignored there.
Bytes bmp_file(const BmpSpec &s) {
    const bool core = s.info_size == FMT_BMP_CORE_SIZE;
    const uint32_t entry = core ? 3 : 4;
    // The pixels start right after the table as it really is, not as colours_used claims: a
    // 40-byte header and 16 entries give 14 + 40 + 16 * 4 = 118, even when the field says 300.
    const uint32_t data_at = 14 + s.info_size + entry * uint32_t(s.table.size());
    Bytes f = {'B', 'M'};
    fmt_put_le32(f, data_at + uint32_t(s.data.size()));
    fmt_put_le32(f, 0);
    fmt_put_le32(f, data_at);
    fmt_put_le32(f, s.info_size);
    if (core) {
        fmt_put_le16(f, uint32_t(s.width));
        fmt_put_le16(f, uint32_t(s.height));
        fmt_put_le16(f, 1);
        fmt_put_le16(f, s.bits);
    } else {
        fmt_put_le32(f, uint32_t(s.width));
        // A negative height goes out as its two's complement, so -5 becomes 0xFFFFFFFB, which
        // marks the rows as top-down.
        fmt_put_le32(f, uint32_t(s.height));
        fmt_put_le16(f, 1);
        fmt_put_le16(f, s.bits);
        fmt_put_le32(f, s.compression);
        fmt_put_le32(f, uint32_t(s.data.size()));
        fmt_put_le32(f, 2835);
        fmt_put_le32(f, 2835);
        fmt_put_le32(f, s.colours_used ? s.colours_used : uint32_t(s.table.size()));
        fmt_put_le32(f, 0);
        f.resize(14 + s.info_size, 0); // the rest of a longer header
    }
    for (const FmtRgb8 &c : s.table) {
        // The file keeps colours as blue, green, red. The fourth byte exists only in the longer
        // headers' tables, which is why entry is 3 or 4 above.
        f.insert(f.end(), {c.b, c.g, c.r});
        if (!core) f.push_back(0);
    }
    f.insert(f.end(), s.data.begin(), s.data.end());
    return f;
}

// Uncompressed rows of the image at bits per pixel, padded to 4 bytes, in
// file order (bottom-up unless top_down).
Bytes bmp_rows(const FmtIndexedImage &image, int bits, bool top_down) {
    // Rounds the row's bits up to whole 32-bit words: 9 pixels of 4 bits are 36 bits, (36 + 31) /
    // 32 = 2 words, so 8 bytes.
    const size_t stride = (size_t(image.width) * bits + 31) / 32 * 4;
    Bytes data(stride * size_t(image.height), 0);
    for (int32_t y = 0; y < image.height; y++) {
        const size_t row = size_t(top_down ? y : image.height - 1 - y);
        for (int32_t x = 0; x < image.width; x++) {
            // The leftmost pixel takes the highest bits of its byte. At 4 bits the shifts run 4,
            // 0; at 1 bit they run 7 down to 0; at 8 bits the shift is 0.
            const int shift = 8 - bits * (1 + x % (8 / bits));
            // Pixels below 8 bits share a byte, so each is merged into the zeroed buffer. An index
            // must fit in bits, or it would spill into its neighbour.
            data[row * stride + size_t(x * bits / 8)] |=
                uint8_t(image.pixels[size_t(y * image.width + x)] << shift);
        }
    }
    return data;
}

// Reads bytes that ought to be valid. A failure is recorded with the codec's reason but does not
// stop the test, since gtest's ASSERT macros need a void function; the caller then goes on with
// whatever image holds.
FmtIndexedImage read_bmp(const Bytes &bytes) {
    FmtIndexedImage image;
    const char *reason = "";
    EXPECT_EQ(fmt_bmp_read(bytes.data(), bytes.size(), &image, &reason), 1) << reason;
    return image;
}

using BmpFile = CodecTest;

// One file to decode. args is either "pillow " and a fixture kind of the oracle script, or the
// arguments for ImageMagick's convert.
struct MagickCase {
    const char *name;
    const char *args;
    uint32_t info_size, bits, compression; // the fixture's header, to be sure of the case
};

class BmpRead : public CodecTest, public ::testing::WithParamInterface<MagickCase> {};

TEST_P(BmpRead, DecodesAsPillowDoes) {
    const MagickCase &c = GetParam();
    // rfind with position 0 matches only at the start, so this asks whether args begins with
    // "pillow ". The 7 characters of that prefix are skipped to leave the kind.
    const std::string file = std::string(c.args).rfind("pillow ", 0) == 0
                                 ? pillow_fixture(c.args + 7, "in.bmp")
                                 : magick_fixture(c.args, "in.bmp");
    const Bytes bytes = read_bytes(file);
    // The checks below read as far as the compression field, bytes 30 to 33, so the file must be
    // at least 35 bytes long before they index into it.
    ASSERT_GT(bytes.size(), 34u);
    // If the tool wrote another header than the case names, the decoding could still match and the
    // intended layout would go untested, so the header is checked first.
    ASSERT_EQ(fmt_le32(&bytes[14]), c.info_size);
    // The core header holds width and height in 2 bytes each, not 4, which puts the bit depth at
    // 14 + 4 + 2 + 2 + 2 = 24 instead of 28. It has no compression field to check.
    if (c.info_size == FMT_BMP_CORE_SIZE) {
        ASSERT_EQ(fmt_le16(&bytes[24]), c.bits);
    } else {
        ASSERT_EQ(fmt_le16(&bytes[28]), c.bits);
        ASSERT_EQ(fmt_le32(&bytes[30]), c.compression);
    }
    EXPECT_TRUE(fmt_bmp_is(bytes.data(), bytes.size()));
    const FmtIndexedImage image = read_bmp(bytes);
    expect_as_pillow(image, pillow_decode(file));
    // ImageMagick's output is compared as colours, while the Pillow check above compares indices
    // and palette.
    EXPECT_EQ(to_rgb(image), magick_rgb(file));
}

// The widths exercise row padding as well: 21 pixels of 4 bits fill 10.5 bytes, stored as 12. The
// names become part of the gtest names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, BmpRead,
    ::testing::Values(
        MagickCase{"PillowThreeEntries", "pillow bmp-p3", 40, 8, 0},
        MagickCase{"PillowFullPalette", "pillow bmp-p256", 40, 8, 0},
        MagickCase{"PillowOneBit", "pillow bmp-1bit", 40, 1, 0},
        MagickCase{"Header40", "rose: -colors 70 -type Palette -compress None BMP3:", 40, 8, 0},
        MagickCase{"Header124", "rose: -colors 70 -type Palette -compress None BMP:", 124, 8, 0},
        MagickCase{"Header12", "rose: -colors 70 -type Palette -compress None BMP2:", 12, 8, 0},
        MagickCase{"FourBits",
                   "-size 21x10 gradient:red-blue -colors 16 -type Palette -compress None BMP3:",
                   40, 4, 0},
        MagickCase{"Rle8", "rose: -colors 70 -type Palette -compress RLE BMP3:", 40, 8, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BmpFile, HandMadeLayoutsDecodeAsPillowDoes) {
    // Widths 7, 9 and 13 leave their rows short of a 4-byte boundary at 8, 4 and 1 bits, so a
    // reader that ignores padding shifts every row after the first.
    const FmtIndexedImage eight = test_image(7, 5, 200), four = test_image(9, 4, 16);
    const FmtIndexedImage one = test_image(13, 3, 2);
    const std::vector<FmtRgb8> sixteen = test_image(1, 1, 16).palette;
    // RLE4, 8 by 3, bottom row first: a run and an end of line; a literal of
    // 4 nibbles and a run of 4, an end of line; a run of 8, the end.
    const Bytes rle4 = {8, 0x12, 0, 0, 0, 4, 0x34, 0x56, 4, 0x78, 0, 0, 8, 0x9A, 0, 1};
    // The sign of height must agree with the flag given to bmp_rows, or the picture comes out
    // upside down. The 200-entry table shows that its length comes from the header field, as 8
    // bits alone would suggest 256.
    const struct {
        const char *name;
        BmpSpec spec;
    } cases[] = {
        {"top-down 8 bits",
         {.width = 7, .height = -5, .table = eight.palette, .data = bmp_rows(eight, 8, true)}},
        {"top-down 4 bits",
         {.width = 9,
          .height = -4,
          .bits = 4,
          .table = four.palette,
          .data = bmp_rows(four, 4, true)}},
        {"top-down 1 bit",
         {.width = 13,
          .height = -3,
          .bits = 1,
          .table = one.palette,
          .data = bmp_rows(one, 1, true)}},
        {"108-byte header, 200 colours used",
         {.info_size = FMT_BMP_V4_SIZE,
          .width = 7,
          .height = 5,
          .colours_used = 200,
          .table = eight.palette,
          .data = bmp_rows(eight, 8, false)}},
        {"12-byte header, 1 bit",
         {.info_size = FMT_BMP_CORE_SIZE,
          .width = 13,
          .height = 3,
          .bits = 1,
          .table = one.palette,
          .data = bmp_rows(one, 1, false)}},
        {"RLE4",
         {.width = 8,
          .height = 3,
          .bits = 4,
          .compression = FMT_BMP_RLE4,
          .table = sixteen,
          .data = rle4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("hand.bmp");
        write_bytes(file, bmp_file(c.spec));
        const FmtIndexedImage image = read_bmp(read_bytes(file));
        expect_as_pillow(image, pillow_decode(file));
        // expect_as_pillow only asks that Pillow's palette begin with the image's, so a palette
        // cut short could pass it. This holds the reader to the full table.
        EXPECT_EQ(image.palette, c.spec.table);
    }
}

// Odd literals, deltas and an early end of the bitmap, which neither
// Pillow's nor ImageMagick's reader takes as written, against the pixels the
// codes stand for: what they do not set is index 0.
TEST(BmpRle, EscapesSetThePixelsTheyStandFor) {
    const std::vector<FmtRgb8> sixteen = test_image(1, 1, 16).palette;
    // In the second case the literal leaves the position at x 3 on the bottom row, and the delta
    // moves it to x 4 one row up, where the run sets the last two pixels. The end of line leads to
    // the third row from the bottom, which gets 1, 2, 3, 4. The early end leaves the top row at 0.
    const struct {
        const char *name;
        BmpSpec spec;
        Bytes pixels; // top row first
    } cases[] = {
        {"RLE4: odd literal, delta",
         // Bottom row: a run, an end of line; 5 literal nibbles (3 bytes and
         // a pad), a run of 3, an end of line; a delta right by 2, a run, the end.
         {.width = 8,
          .height = 3,
          .bits = 4,
          .compression = FMT_BMP_RLE4,
          .table = sixteen,
          .data = {8,    0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 3,
                   0x89, 0,    0, 0, 2, 2, 0,    4,    0xAB, 0, 1}},
         {0, 0, 10, 11, 10, 11, 0, 0, 3, 4, 5, 6, 7, 8, 9, 8, 1, 2, 1, 2, 1, 2, 1, 2}},
        {"RLE8: odd literal, delta, end of line, early end",
         // Bottom row: a literal of 3 (padded), a delta right 1 and up 1, a
         // run of 2, an end of line, a literal of 4, the end of the bitmap.
         {.width = 6,
          .height = 4,
          .compression = FMT_BMP_RLE8,
          .table = sixteen,
          .data = {0, 3, 7, 8, 9, 0, 0, 2, 1, 1, 2, 6, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1}},
         {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 6, 6, 7, 8, 9, 0, 0, 0}},
        {"RLE8: a run and a literal past the line's end, dropped",
         {.width = 3,
          .height = 2,
          .compression = FMT_BMP_RLE8,
          .table = sixteen,
          .data = {5, 2, 0, 0, 0, 4, 7, 8, 9, 10, 0, 1}},
         {7, 8, 9, 2, 2, 2}},
        {"RLE8 top-down, no end of bitmap after the last line",
         {.width = 3,
          .height = -2,
          .compression = FMT_BMP_RLE8,
          .table = sixteen,
          .data = {3, 1, 0, 0, 0, 3, 4, 5, 6, 0}},
         {1, 1, 1, 4, 5, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected pixels are written out by hand, so the bytes go straight to the reader and
        // no temporary file is needed.
        const FmtIndexedImage image = read_bmp(bmp_file(c.spec));
        EXPECT_EQ(image.pixels, c.pixels);
    }
}

// RLE8 with literals and ends of lines, as ImageMagick decodes it.
TEST_F(BmpFile, Rle8LiteralsDecodeAsImageMagickDoes) {
    const std::vector<FmtRgb8> sixteen = test_image(1, 1, 16).palette;
    // The codes set every pixel of both rows, so the result does not depend on how a reader fills
    // pixels that are skipped.
    const BmpSpec spec = {.width = 6,
                          .height = 2,
                          .compression = FMT_BMP_RLE8,
                          .table = sixteen,
                          .data = {6, 3, 0, 0, 0, 3, 7, 8, 9, 0, 3, 5, 0, 0, 0, 1}};
    const std::string file = path("rle8.bmp");
    write_bytes(file, bmp_file(spec));
    const FmtIndexedImage image = read_bmp(read_bytes(file));
    EXPECT_EQ(image.pixels, (Bytes{7, 8, 9, 5, 5, 5, 3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(to_rgb(image), magick_rgb(file));
}

TEST_F(BmpFile, DamagedFilesAreRefusedWithTheirReason) {
    const FmtIndexedImage image = test_image(8, 4, 16);
    const BmpSpec good = {
        .width = 8, .height = 4, .table = image.palette, .data = bmp_rows(image, 8, false)};
    // The whole file is 14 + 40 + 64 + 32 = 150 bytes, with the table at 54 to 117 and the pixels
    // from 118. The cuts below are placed by this: 30 falls inside the header, 84 inside the table
    // and 147 inside the pixels.
    const Bytes whole = bmp_file(good);
    auto cut = [&](size_t size) {
        return Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size));
    };
    // Changes a copy of the good spec. The pixel data is not rebuilt to suit, so a new size or
    // depth contradicts the 32 bytes that follow.
    auto with = [&](auto change) {
        BmpSpec spec = good;
        change(spec);
        return bmp_file(spec);
    };
    const BmpSpec rle = {.width = 8,
                         .height = 2,
                         .compression = FMT_BMP_RLE8,
                         .table = image.palette,
                         .data = {8, 1, 0, 0, 8, 2, 0, 1}};
    auto rle_with = [&](Bytes data) {
        BmpSpec spec = rle;
        spec.data = std::move(data);
        return bmp_file(spec);
    };
    // The unchanged RLE file must decode first; otherwise the refusals below could come from the
    // base file and not from the damage.
    ASSERT_EQ(read_bmp(bmp_file(rle)).pixels.size(), 16u);
    const struct {
        const char *name;
        Bytes bytes;
        const char *reason;
    } cases[] = {
        {"empty", {}, "BMP: not a BMP file"},
        {"no magic", Bytes(whole.begin() + 1, whole.end()), "BMP: not a BMP file"},
        {"cut in the header", cut(30), "BMP: the header runs past the end of the file"},
        {"cut in the table", cut(54 + 30), "BMP: the colour table runs past the end of the file"},
        {"cut in the pixels", cut(whole.size() - 3),
         "BMP: the pixel data runs past the end of the file"},
        {"header of 64 bytes", with([](BmpSpec &s) { s.info_size = 64; }),
         "BMP: a header size other than 12, 40, 108 or 124"},
        {"24 bits", with([](BmpSpec &s) { s.bits = 24; }),
         "BMP: not 1, 4, 8, 16, 24 or 32 bits per pixel"},
        {"bit fields", with([](BmpSpec &s) { s.compression = 3; }),
         "BMP: a compression other than none, RLE4 or RLE8"},
        {"RLE4 at 8 bits", with([](BmpSpec &s) { s.compression = FMT_BMP_RLE4; }),
         "BMP: RLE4 needs 4 bits per pixel, RLE8 needs 8"},
        {"no width", with([](BmpSpec &s) { s.width = 0; }), "BMP: the image has no pixels"},
        {"65536 wide", with([](BmpSpec &s) { s.width = 65536; }),
         "BMP: the image is larger than 65535 by 65535 or 2^31 pixels"},
        {"40000 by 40000 in 32 bytes", with([](BmpSpec &s) { s.width = s.height = 40000; }),
         "BMP: the pixel data runs past the end of the file"},
        {"300 colours used", with([](BmpSpec &s) { s.colours_used = 300; }),
         "BMP: a colour table of no entry or more than 256"},
        {"index past 2 colours used", with([](BmpSpec &s) {
             // Field and table shrink together, so the pixel offset stays right and only the
             // indices are wrong: the second pixel of the top row is already 7.
             s.colours_used = 2;
             s.table.resize(2);
         }),
         "BMP: a pixel's index lies outside the colour table"},
        {"RLE past the last line", rle_with({8, 1, 0, 0, 8, 1, 0, 0, 1, 1, 0, 1}),
         "BMP: the RLE data goes past the last line"},
        {"RLE delta past the image", rle_with({0, 2, 0, 9, 0, 1}),
         "BMP: the RLE data goes past the last line"},
        {"RLE cut before its end", rle_with({8, 1, 0, 0, 8}),
         "BMP: the RLE data runs past the end of the file"},
        {"RLE literal cut", rle_with({0, 5, 1, 2}),
         "BMP: the RLE data runs past the end of the file"},
        {"RLE of 40000 by 40000 in 4 bytes",
         [&] {
             // 40000 * 40000 is 1.6 billion, below the 2^31 limit, so the size check lets it
             // through. The codes, an end of line and an end of bitmap, are well formed, so only
             // comparing the data's length with the image's size can refuse it.
             BmpSpec s = rle;
             s.width = s.height = 40000;
             s.data = {0, 0, 0, 1};
             return bmp_file(s);
         }(),
         "BMP: the RLE data is too short for an image of its size"},
    };
    for (const auto &c : cases) {
        FmtIndexedImage out;
        // Starts as null so that a refusal that sets no reason fails the string comparison.
        const char *reason = nullptr;
        EXPECT_EQ(fmt_bmp_read(c.bytes.data(), c.bytes.size(), &out, &reason), 0) << c.name;
        EXPECT_STREQ(reason, c.reason) << c.name;
        // A refusal must leave nothing half decoded in out, even when the damage lies in the
        // pixels, after a readable header and table.
        EXPECT_TRUE(out.pixels.empty() && out.palette.empty()) << c.name;
    }
}

struct WriteCase {
    int32_t width;
    int colours;
};

class BmpWrite : public CodecTest, public ::testing::WithParamInterface<WriteCase> {};

// Checks the written header field by field, then has Pillow, ImageMagick and the codec's own
// reader decode the file. The outside readers matter because a mistake shared by writer and reader
// would survive the round trip.
TEST_P(BmpWrite, PillowAndImageMagickReadTheSamePixelsAndPalette) {
    const FmtIndexedImage image = test_image(GetParam().width, 6, GetParam().colours);
    Bytes out;
    const char *reason = "";
    ASSERT_EQ(fmt_bmp_write(image, &out, &reason), 1) << reason;
    // Makes the fixed offsets below valid; the furthest read is the colours-used field at bytes 46
    // to 49.
    ASSERT_GT(out.size(), 54u);
    EXPECT_EQ(fmt_le32(&out[14]), FMT_BMP_INFO_SIZE);
    EXPECT_EQ(fmt_le16(&out[28]), 8);
    EXPECT_EQ(fmt_le32(&out[30]), FMT_BMP_RGB);
    EXPECT_EQ(fmt_le32(&out[46]), uint32_t(GetParam().colours));
    EXPECT_EQ(fmt_le32(&out[2]), out.size());
    const std::string file = path("out.bmp");
    write_bytes(file, out);
    const PillowImage pillow = pillow_decode(file);
    expect_as_pillow(image, pillow);
    // Stricter than the prefix match in expect_as_pillow: the lengths must agree too, so a table
    // padded to 256 entries would fail.
    EXPECT_EQ(pillow.palette, image.palette);
    EXPECT_EQ(magick_rgb(file), to_rgb(image));
    const FmtIndexedImage again = read_bmp(out);
    EXPECT_EQ(again.pixels, image.pixels);
    EXPECT_EQ(again.palette, image.palette);
}

// Widths 1, 5 and 23 need 3, 3 and 1 bytes of padding and 64 needs none. Palettes run from 2
// colours, still written at 8 bits, to the full 256.
INSTANTIATE_TEST_SUITE_P(WidthsAndPalettes, BmpWrite,
                         ::testing::Values(WriteCase{1, 2}, WriteCase{5, 3}, WriteCase{23, 17},
                                           WriteCase{64, 256}));

TEST(BmpWriter, RefusesAnImageThatIsNotValid) {
    FmtIndexedImage image = test_image(4, 4, 16);
    // The pixels keep indices made for 16 colours, such as 7 in the top row, while only entries 0
    // to 2 remain.
    image.palette.resize(3);
    Bytes out;
    const char *reason = nullptr;
    EXPECT_EQ(fmt_bmp_write(image, &out, &reason), 0);
    EXPECT_STREQ(reason, "a pixel's index lies outside the palette");
    EXPECT_TRUE(out.empty());
}

} // namespace
