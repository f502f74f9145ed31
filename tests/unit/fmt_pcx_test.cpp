// The 256-colour PCX codec (formats/pcx): the header check, the pixel path's
// decoding and encoding, files ImageMagick reads and writes, refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "formats/pcx.hpp"
#include "tests/support/shell.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using test_shell::shell;

// Builds PCX files in memory, runs them through the codec and compares the bytes or pixels that
// come back. Images to encode come from blank_image, whose header bytes agree with its fields, and
// pass through encoded; hand-written code streams come from pcx, and a test then sets the window
// by patching header bytes 8, 10 and 66. The whole decode serves as the reference: the scan, the
// sampled decode and the line reader must give the same pixels, or refuse with the same reason.
// ImageMagick is the outside judge, and its test is skipped where the convert command is absent.
static bool have_imagemagick() {
    return shell("command -v convert >/dev/null") == 0;
}

// The image's pixels as ImageMagick decodes them, 3 bytes each.
static Bytes imagemagick_pixels(const std::string &path) {
    // The raw file sits beside the input and is removed once read, so a caller needs a path in a
    // folder it may write to. "rgb:" output has no header, so pixel i starts at byte 3 * i.
    const std::string raw = path + ".rgb";
    // EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions that return
    // void. After a failed conversion the caller still gets a result, so it checks the size before
    // indexing into it.
    EXPECT_EQ(shell("convert '" + path + "' -depth 8 'rgb:" + raw + "'"), 0) << path;
    Bytes pixels = read_file(raw);
    std::remove(raw.c_str());
    return pixels;
}

// A decoded image of the given window with zeroed pixels and a header that
// passes the engine's check.
static FmtPcxImage blank_image(int width, int height, int line_bytes) {
    FmtPcxImage image;
    const Bytes h = header();
    std::memcpy(image.header, h.data(), 128);
    // PCX stores the last column and row, not the size, as 16-bit little-endian numbers: a width
    // of 131 is stored as 130, bytes 0x82 and 0. The header bytes and the fields set below must
    // agree, since the encoder copies the header into the file and the decoder takes the size from
    // there.
    image.header[8] = uint8_t(width - 1), image.header[9] = uint8_t((width - 1) >> 8);
    image.header[10] = uint8_t(height - 1), image.header[11] = uint8_t((height - 1) >> 8);
    image.header[66] = uint8_t(line_bytes), image.header[67] = uint8_t(line_bytes >> 8);
    image.width = width, image.height = height, image.line_bytes = line_bytes;
    image.pixels.reset(new uint8_t[size_t(width) * height]());
    // Red equals the index, so no two entries are alike and comparing colours is as strict as
    // comparing indices. Blue wraps at a byte: entry 37 has 259 - 256 = 3.
    for (int i = 0; i < 256; i++)
        image.palette[i][0] = uint8_t(i), image.palette[i][1] = uint8_t(255 - i),
        image.palette[i][2] = uint8_t(i * 7);
    return image;
}

static Bytes encoded(const FmtPcxImage &image) {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t size = 0;
    // On a refusal the expectation fails and the caller gets empty Bytes, so tests that look at
    // fixed positions check the size first.
    EXPECT_EQ(fmt_pcx_encode(image, image.palette, &bytes, &size), 1);
    return bytes ? Bytes(bytes.get(), bytes.get() + size) : Bytes();
}

static Bytes pixels_of(const FmtPcxImage &image) {
    return Bytes(image.pixels.get(), image.pixels.get() + size_t(image.width) * image.height);
}

// ---------------------------------------------------------------------------
// The header check
// ---------------------------------------------------------------------------

struct BadHeader {
    const char *what;
    int offset, value;
};

TEST(FmtPcxCheck, RefusesEverythingButAnEightBitOnePlaneRunLengthPcx) {
    // The smallest file accepted: 128 bytes of header, one byte of pixel code, and the 769-byte
    // tail of marker and 256 * 3 palette bytes, 898 in all. The buffer keeps that length in the
    // calls below, so the refusals of 897 and 0 rest on the size argument alone.
    const Bytes good = pcx(literals({1}), {});
    ASSERT_EQ(good.size(), 898u);
    EXPECT_EQ(fmt_pcx_check(good.data(), 898), 1);
    EXPECT_EQ(fmt_pcx_check(good.data(), 897), 0) << "897 bytes";
    EXPECT_EQ(fmt_pcx_check(good.data(), 0), 0) << "empty";
    const BadHeader cases[] = {{"manufacturer 11", 0, 11},
                               {"encoding 0", 2, 0},
                               {"4 bits per pixel", 3, 4},
                               {"24-bit: 3 planes", 65, 3},
                               {"no planes", 65, 0}};
    for (const BadHeader &c : cases) {
        // Each case starts from a fresh copy of the accepted file and changes one byte, so that
        // byte is what causes the refusal.
        Bytes file = good;
        file[c.offset] = static_cast<uint8_t>(c.value);
        EXPECT_EQ(fmt_pcx_check(file.data(), 898), 0) << c.what;
    }
}

// ---------------------------------------------------------------------------
// PCX pixels: encoding and decoding
// ---------------------------------------------------------------------------

TEST(FmtPcxPixels, EncodesEachLineInRunsAndAddsTheMarkerAndThePalette) {
    // Five pixels in a line of six bytes leave one padding byte per line, which is encoded like a
    // pixel and shows up as the 0 at the end of each line's codes.
    FmtPcxImage image = blank_image(5, 2, 6);
    const uint8_t rows[10] = {5, 5, 5, 200, 7, 9, 9, 9, 9, 9};
    std::memcpy(image.pixels.get(), rows, sizeof rows);
    image.header[70] = 42; // other header bytes are copied as they are
    const Bytes file = encoded(image);
    // The 9 code bytes are 6 for the first line and 3 for the second. The value 200 takes two of
    // them although it stands alone: a byte of 192 or more reads as a run count, so it must be
    // written as a run of one, 0xC1 200.
    ASSERT_EQ(file.size(), 128u + 9 + 769);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 128, image.header));
    // Line 1: run of 3, single 200, literal 7, padding 0. Line 2: run of 5 and
    // the padding.
    EXPECT_EQ(Bytes(file.begin() + 128, file.end() - 769),
              (Bytes{0xC3, 5, 0xC1, 200, 7, 0, 0xC5, 9, 0}));
    EXPECT_EQ(file[file.size() - 769], FMT_PCX_PALETTE_MARKER);
    EXPECT_TRUE(std::equal(file.end() - 768, file.end(), &image.palette[0][0]));
}

TEST(FmtPcxPixels, RoundTripGivesThePixelsBackAndRunsStopAt63) {
    FmtPcxImage image = blank_image(131, 7, 132);
    Sequence sequence{9};
    for (int i = 0; i < 131 * 7; i++) {
        // Long runs, runs of 1 to 70, values on both sides of 192.
        const int row = i / 131, x = i % 131;
        // Row 1 opens with 70 pixels of 190, because x / (1 + x) is 0 for x up to 69, so that run
        // has to be split at 63 as well. At x = 70 the sum is 70 + 190 = 260, which wraps to 4,
        // and x = 71 gives 225, so literals and values that need a run code follow each other.
        image.pixels[i] = row == 0   ? uint8_t(77)
                          : row == 1 ? uint8_t(x / (1 + x % 70) + 190)
                                     : sequence.byte();
    }
    const Bytes file = encoded(image);
    FmtPcxImage back;
    const char *reason = nullptr;
    ASSERT_EQ(fmt_pcx_decode(file.data(), int32_t(file.size()), &back, &reason), 1) << reason;
    EXPECT_EQ(back.width, 131);
    EXPECT_EQ(back.height, 7);
    EXPECT_EQ(back.line_bytes, 132);
    EXPECT_EQ(pixels_of(back), pixels_of(image));
    EXPECT_EQ(std::memcmp(back.palette, image.palette, 768), 0);
    EXPECT_EQ(std::memcmp(back.header, image.header, 128), 0);
    // The first line, 131 pixels of 77 and one byte of padding: 63 + 63 + 5, then 0.
    EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 135),
              (Bytes{0xFF, 77, 0xFF, 77, 0xC5, 77, 0}));
}

TEST(FmtPcxPixels, RunsMayCrossLineEndsAndCodesAfterTheLastLineAreIgnored) {
    // 3 x 2, 4 bytes per line: a run of 6 crosses the first line's end.
    Bytes file = pcx({0xC6, 4, 0xC1, 200, 0xC2, 8, 0xC5, 3}, {});
    file[8] = 2, file[10] = 1, file[66] = 4;
    FmtPcxImage image;
    ASSERT_EQ(fmt_pcx_decode(file.data(), int32_t(file.size()), &image, nullptr), 1);
    EXPECT_EQ(pixels_of(image), (Bytes{4, 4, 4, 4, 4, 200}));
}

// The banded reading against the whole decode: the scan finds the highest
// index of the window's pixels (not of the padding, not of codes after the
// last line), and the reduced copy at each step is every step-th pixel of
// every step-th row; a file the decoder refuses is refused the same way.
TEST(FmtPcxPixels, BandedReadingGivesTheWholeDecodesPixelsSampled) {
    struct Case {
        const char *what;
        int width, height, line_bytes;
    };
    const Case cases[] = {{"one line", 37, 1, 37},
                          {"padded lines", 23, 17, 24},
                          {"tall", 5, 101, 6},
                          {"square", 64, 64, 64}};
    for (const Case &c : cases) {
        FmtPcxImage whole = blank_image(c.width, c.height, c.line_bytes);
        Sequence random{static_cast<uint32_t>(c.width * 131 + c.height)};
        // About two pixels in three are 7, which gives runs to decode. The others stay below 200,
        // so the index 254 added after the last line would show up in the scan's result if it were
        // counted.
        for (int i = 0; i < c.width * c.height; i++)
            whole.pixels[size_t(i)] = random.next() % 3 ? 7 : uint8_t(random.next() % 200);
        Bytes file = encoded(whole);
        // Codes after the last line, of an index above every pixel's.
        file.insert(file.end() - 769, {0xC5, 254});
        FmtPcxImage decoded;
        ASSERT_EQ(fmt_pcx_decode(file.data(), int32_t(file.size()), &decoded, nullptr), 1);
        FmtPcxWindow window = {};
        int highest = -1;
        ASSERT_EQ(fmt_pcx_scan(file.data(), int32_t(file.size()), &window, &highest, nullptr), 1)
            << c.what;
        const Bytes pixels = pixels_of(decoded);
        EXPECT_EQ(highest, *std::max_element(pixels.begin(), pixels.end())) << c.what;
        EXPECT_EQ(window.width, c.width);
        EXPECT_EQ(window.line_bytes, c.line_bytes);
        for (int step = 1; step <= 7; step++) {
            FmtPcxImage reduced;
            ASSERT_EQ(
                fmt_pcx_decode_sampled(file.data(), int32_t(file.size()), step, &reduced, nullptr),
                1);
            // The size is rounded up, because row 0 and column 0 are always taken: width 23 at
            // step 7 gives (23 + 6) / 7 = 4 columns, namely 0, 7, 14 and 21. A single line stays
            // one line at every step.
            const int w = (c.width + step - 1) / step, h = (c.height + step - 1) / step;
            ASSERT_EQ(reduced.width, w) << c.what << " step " << step;
            ASSERT_EQ(reduced.height, h) << c.what << " step " << step;
            Bytes want;
            for (int y = 0; y < c.height; y += step)
                for (int x = 0; x < c.width; x += step)
                    want.push_back(pixels[size_t(y) * c.width + x]);
            EXPECT_EQ(pixels_of(reduced), want) << c.what << " step " << step;
        }
    }
    // Data that ends before the last line: refused by all three alike.
    Bytes file = pcx({0xC4, 1, 0xC4, 2}, {});
    // A 4 x 3 window of 4 bytes per line needs 12 bytes, but the two runs give only 8.
    file[8] = 3, file[10] = 2, file[66] = 4;
    const char *whole = nullptr, *scanned = nullptr, *sampled = nullptr;
    FmtPcxImage image;
    FmtPcxWindow window;
    int highest = 0;
    EXPECT_EQ(fmt_pcx_decode(file.data(), int32_t(file.size()), &image, &whole), 0);
    EXPECT_EQ(fmt_pcx_scan(file.data(), int32_t(file.size()), &window, &highest, &scanned), 0);
    EXPECT_EQ(fmt_pcx_decode_sampled(file.data(), int32_t(file.size()), 2, &image, &sampled), 0);
    EXPECT_EQ(fmt_pcx_decode_check(file.data(), int32_t(file.size()), nullptr), 0);
    ASSERT_NE(whole, nullptr);
    // The texts are compared with the whole decode's, not with a literal, so the wording may
    // change as long as all the readers share it.
    EXPECT_STREQ(scanned, whole);
    EXPECT_STREQ(sampled, whole);
    EXPECT_FALSE(image.pixels);
}

TEST(FmtPcxPixels, ImageMagickReadsTheEncodedPixelsAndWeReadItsFiles) {
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick is not installed";
    TempFolder folder;
    // The odd width needs a padding byte in each line. If it leaked into the picture, every row
    // after the first would be shifted and the comparison below would fail.
    FmtPcxImage image = blank_image(37, 9, 38);
    Sequence sequence{21};
    for (int i = 0; i < 37 * 9; i++)
        image.pixels[i] = i % 5 == 0 ? sequence.byte() : uint8_t(i / 11 + 180);
    const std::string ours = folder.file("ours.pcx");
    PalFailure failure = {};
    ASSERT_EQ(fmt_pcx_write_pixels_file(ours.c_str(), image, image.palette, &failure), 1)
        << failure.reason;
    const Bytes seen = imagemagick_pixels(ours);
    // The size check comes first because the loop reads three bytes per pixel from this buffer.
    // Colours are compared, not indices, since the raw output holds no palette.
    ASSERT_EQ(seen.size(), size_t(37 * 9 * 3));
    for (int i = 0; i < 37 * 9; i++)
        ASSERT_EQ(std::memcmp(&seen[3 * i], image.palette[image.pixels[i]], 3), 0) << i;

    const std::string theirs = folder.file("theirs.pcx");
    // "rose:" is a 70 x 46 picture built into ImageMagick, so no sample file is needed. Reducing
    // it to at most 200 colours lets it be stored with a palette.
    ASSERT_EQ(shell("convert rose: -colors 200 'PCX:" + theirs + "'"), 0);
    FmtPcxImage read;
    ASSERT_EQ(fmt_pcx_read_pixels_file(theirs.c_str(), &read, &failure), 1) << failure.reason;
    ASSERT_EQ(read.width, 70);
    ASSERT_EQ(read.height, 46);
    const Bytes expected = imagemagick_pixels(theirs);
    ASSERT_EQ(expected.size(), size_t(70 * 46 * 3));
    for (int i = 0; i < 70 * 46; i++)
        ASSERT_EQ(std::memcmp(&expected[3 * i], read.palette[read.pixels[i]], 3), 0) << i;
}

// ---------------------------------------------------------------------------
// PCX pixels: refusals
// ---------------------------------------------------------------------------

struct Malformed {
    const char *what;
    int at;        // byte to change, or -1
    uint8_t value; // its new value
    int cut;       // bytes of data left (-1: all)
};

TEST(FmtPcxPixels, RefusesMalformedFilesWithAReasonAndLeavesTheImageEmpty) {
    // A valid 4 x 3 image of one run per line, 4 bytes per line.
    const Bytes valid_codes = {0xC4, 1, 0xC4, 2, 0xC4, 3};
    // Each row spoils the valid file in one way. For example, "empty window" moves the left edge
    // to 9, past the last column 3; "short lines" gives 3 bytes to 4 pixels; "data ends early"
    // keeps 4 code bytes, enough for two of the three lines.
    const Malformed cases[] = {
        {"manufacturer", 0, 0, -1},   {"encoding", 2, 0, -1},     {"bits per pixel", 3, 4, -1},
        {"planes", 65, 3, -1},        {"window x", 8, 0xFF, -1},  {"window y", 11, 0x80, -1},
        {"empty window", 4, 9, -1},   {"short lines", 66, 3, -1}, {"data ends early", -1, 0, 4},
        {"huge window", 9, 0xFF, -1},
    };
    for (const Malformed &c : cases) {
        Bytes codes = valid_codes;
        if (c.cut >= 0) codes.resize(size_t(c.cut));
        Bytes file = pcx(codes, {{1, 2, 3}});
        file[8] = 3, file[10] = 2, file[66] = 4;
        if (c.at >= 0) file[size_t(c.at)] = c.value;
        // The huge window needs more than one byte changed. The last column becomes 0xFF03 and the
        // last row 0xFF02, and the line length is raised to 0xFFFF so that it still covers the
        // width.
        if (std::strcmp(c.what, "huge window") == 0)
            file[11] = 0xFF, file[66] = 0xFF, file[67] = 0xFF;
        // The image starts out filled, so finding no pixels and a width of 0 afterwards proves
        // that a refused decode clears what was there.
        FmtPcxImage image = blank_image(2, 2, 2);
        const char *reason = nullptr;
        EXPECT_EQ(fmt_pcx_decode(file.data(), int32_t(file.size()), &image, &reason), 0) << c.what;
        EXPECT_NE(reason, nullptr) << c.what;
        EXPECT_FALSE(image.pixels) << c.what;
        EXPECT_EQ(image.width, 0) << c.what;
    }
    Bytes file = pcx(valid_codes, {});
    file[8] = 3, file[10] = 2, file[66] = 4;
    FmtPcxImage image;
    // The unspoiled file must decode, otherwise the refusals above would prove nothing about their
    // one change. Here and in the next call the reason pointer is null, which the decoder must
    // accept on success and on refusal.
    EXPECT_EQ(fmt_pcx_decode(file.data(), int32_t(file.size()), &image, nullptr), 1);
    EXPECT_EQ(fmt_pcx_decode(file.data(), 897, &image, nullptr), 0);
    const char *reason = nullptr;
    file[3] = 1;
    fmt_pcx_decode(file.data(), int32_t(file.size()), &image, &reason);
    EXPECT_STREQ(reason, "Not a 256 color pcx");
}

TEST(FmtPcxPixels, ReadingReportsMissingAndRefusedFiles) {
    TempFolder folder;
    FmtPcxImage image;
    PalFailure failure = {};
    EXPECT_EQ(fmt_pcx_read_pixels_file(folder.file("none.pcx").c_str(), &image, &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_SYSTEM);
    Bytes bad = pcx({1, 2, 3}, {});
    bad[3] = 4;
    write_file(folder.file("bad.pcx"), bad);
    // The same failure record is used for both calls, so the second must overwrite the kind left
    // by the first.
    EXPECT_EQ(fmt_pcx_read_pixels_file(folder.file("bad.pcx").c_str(), &image, &failure), 0);
    EXPECT_EQ(failure.kind, PAL_FAILURE_REFUSED);
    EXPECT_STREQ(failure.reason, "Not a 256 color pcx");
    EXPECT_EQ(failure.file, folder.file("bad.pcx"));
}

// ---------------------------------------------------------------------------
// Reading a line at a time
// ---------------------------------------------------------------------------

// Every line fmt_pcx_next_line gives, without the padding, or the reason it
// stopped.
static Bytes lines_of(const Bytes &file, const char **reason) {
    FmtPcxLines lines;
    *reason = nullptr;
    if (!fmt_pcx_lines_begin(file.data(), int32_t(file.size()), &lines, reason)) return {};
    // The buffer holds a full line with padding, because fmt_pcx_next_line writes line_bytes
    // bytes. Only the first width of them are kept.
    Bytes pixels, line(size_t(lines.line_bytes));
    for (int y = 0; y < lines.height; y++) {
        if (!fmt_pcx_next_line(&lines, line.data(), reason)) return pixels;
        pixels.insert(pixels.end(), line.begin(), line.begin() + lines.width);
    }
    // Asking once more must give 0. The null reason keeps the caller's pointer unset, so a
    // complete read still reports no reason.
    EXPECT_EQ(fmt_pcx_next_line(&lines, line.data(), nullptr), 0) << "a line after the last";
    return pixels;
}

TEST(FmtPcxLines, GiveTheDecodersPixelsAndRefusalsLineByLine) {
    struct Case {
        const char *what;
        Bytes codes;
        int width, height, line_bytes;
    } cases[] = {
        {"a run crossing a line end", {0xC6, 4, 0xC1, 200, 0xC2, 8, 0xC5, 3}, 3, 2, 4},
        {"literals and padding", {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, 3, 3, 4},
        {"a run over three lines", {0xFF, 9, 0xC1, 1}, 2, 4, 2},
        {"the data ends in the second line", {0xC4, 1, 0xC2, 2}, 4, 3, 4},
        {"an empty window", {0xC4, 1}, 0, 1, 4},
    };
    for (const Case &c : cases) {
        Bytes file = pcx(c.codes, {{1, 2, 3}});
        // For the empty window, width 0 makes both bytes 0xFF, the 16-bit form of -1.
        file[8] = uint8_t(c.width - 1), file[9] = uint8_t((c.width - 1) >> 8);
        file[10] = uint8_t(c.height - 1), file[66] = uint8_t(c.line_bytes);
        FmtPcxImage image;
        const char *decoded = nullptr, *read = nullptr;
        // The result is not asserted: the decoder decides what is right for each case, and the
        // line reader must follow it. When the data ends in the second line, 4 + 2 of 12 bytes are
        // there, and the pixels already read are ignored in favour of the reason.
        const int ok = fmt_pcx_decode(file.data(), int32_t(file.size()), &image, &decoded);
        const Bytes lines = lines_of(file, &read);
        if (ok) {
            EXPECT_EQ(lines, pixels_of(image)) << c.what;
            EXPECT_EQ(read, nullptr) << c.what;
        } else {
            ASSERT_NE(read, nullptr) << c.what;
            EXPECT_STREQ(read, decoded) << c.what;
        }
    }
    // The samples, line by line as whole.
    for (const char *name : {"photo1.pcx", "shapes.pcx", "twins.pcx", "gradient.pcx"}) {
        const Bytes file = read_file(std::string(HS_SOURCE_DIR) + "/samples/" + name);
        FmtPcxImage image;
        ASSERT_EQ(fmt_pcx_decode(file.data(), int32_t(file.size()), &image, nullptr), 1) << name;
        const char *reason = nullptr;
        EXPECT_EQ(lines_of(file, &reason), pixels_of(image)) << name;
    }
}

TEST(FmtPcxLines, EncodedLinesAreThoseOfTheWholeEncoding) {
    FmtPcxImage image = blank_image(70, 3, 72);
    for (int i = 0; i < 70 * 3; i++)
        image.pixels[size_t(i)] = uint8_t(i < 66 ? 7 : i % 5 == 0 ? 200 : i / 9);
    const Bytes whole = encoded(image);
    Bytes lines(whole.begin(), whole.begin() + FMT_PCX_HEADER_SIZE);
    // The last two bytes of the line stay 0 as padding, since only 70 are copied in. The output
    // has room for the worst case, where each byte takes a count and a value.
    std::vector<uint8_t> line(72, 0), out(2 * 72);
    for (int y = 0; y < 3; y++) {
        std::memcpy(line.data(), image.pixels.get() + 70 * y, 70);
        const int32_t n = fmt_pcx_encode_line(line.data(), 72, out.data());
        lines.insert(lines.end(), out.begin(), out.begin() + n);
    }
    // Equality also shows that the whole encoding never carries a run from one line into the next,
    // so a writer may emit lines one by one between the header and the tail.
    EXPECT_EQ(lines, Bytes(whole.begin(), whole.end() - FMT_PCX_TAIL_SIZE));
}

} // namespace
