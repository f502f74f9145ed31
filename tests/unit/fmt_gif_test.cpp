// The GIF codec against Pillow and ImageMagick: every frame of their files
// read with its table, rectangle, timing and transparency as they decode it;
// animations it writes decode in both to the same frames; damaged files
// refused with a reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "formats/gif.hpp"
#include "tests/unit/fmt_codec_support.hpp"

namespace {

using namespace fmt_test;

// What ImageMagick says of each frame.
struct MagickFrame {
    // The numbers stand in the order in which the identify format prints them; the delay is in
    // hundredths of a second.
    int width, height, left, top, delay;
    std::string disposal; // "Undefined", "None", "Background" or "Previous"
};

// One line is printed for each frame, and extraction stops at the first line that does not parse.
// If the command prints nothing the result is empty, which the caller's comparison of frame counts
// then catches.
std::vector<MagickFrame> magick_frames(const std::string &file) {
    std::istringstream in(shell_output("identify -format '%w %h %X %Y %T %D\\n' '" + file + "'"));
    std::vector<MagickFrame> frames;
    MagickFrame f;
    while (in >> f.width >> f.height >> f.left >> f.top >> f.delay >> f.disposal)
        frames.push_back(f);
    return frames;
}

// Indexed by the disposal number stored in the file. Numbers from 4 up give "?", which equals none
// of ImageMagick's names, so such a frame fails the comparison instead of reading past the array.
const char *disposal_name(uint8_t disposal) {
    static const char *const names[] = {"Undefined", "None", "Background", "Previous"};
    return disposal < 4 ? names[disposal] : "?";
}

// A failed read is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The caller therefore goes on with whatever the animation holds, and should check the
// frame count before it indexes frames.
FmtGifAnimation read_gif(const Bytes &bytes) {
    FmtGifAnimation animation;
    const char *reason = "";
    EXPECT_EQ(fmt_gif_read(bytes.data(), bytes.size(), &animation, &reason), 1) << reason;
    return animation;
}

// Every frame as ImageMagick decodes and describes it.
void expect_frames_as_magick(const FmtGifAnimation &animation, const std::string &file) {
    const std::vector<MagickFrame> theirs = magick_frames(file);
    // The loop indexes both lists by the same n, so unequal counts must end the helper here.
    // ASSERT leaves only this function; the calling test runs on.
    ASSERT_EQ(theirs.size(), animation.frames.size());
    for (size_t n = 0; n < theirs.size(); n++) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const FmtGifFrame &frame = animation.frames[n];
        EXPECT_EQ(frame.image.width, theirs[n].width);
        EXPECT_EQ(frame.image.height, theirs[n].height);
        EXPECT_EQ(frame.left, theirs[n].left);
        EXPECT_EQ(frame.top, theirs[n].top);
        EXPECT_EQ(frame.delay, theirs[n].delay);
        EXPECT_EQ(disposal_name(frame.disposal), theirs[n].disposal);
        // The suffix "[n]" makes ImageMagick decode that one frame. The comparison is of the
        // frame's own rectangle, as the width and height above are, not of the canvas with earlier
        // frames beneath it.
        EXPECT_EQ(to_rgb(frame.image), magick_rgb(file + "[" + std::to_string(n) + "]"));
    }
}

using GifFile = CodecTest;

// The two files differ in row order: the second is written interlaced, so its rows are stored in
// four passes and must be put back in place to match the decoders.
TEST_F(GifFile, OneFrameReadsAsPillowAndImageMagickDecodeIt) {
    for (const std::string &file :
         {pillow_fixture("gif-p5", "pillow.gif"),
          magick_fixture("rose: -colors 40 -interlace GIF", "interlaced.gif")}) {
        SCOPED_TRACE(file);
        const Bytes bytes = read_bytes(file);
        EXPECT_TRUE(fmt_gif_is(bytes.data(), bytes.size()));
        const FmtGifAnimation animation = read_gif(bytes);
        ASSERT_EQ(animation.frames.size(), 1u);
        const FmtGifFrame &frame = animation.frames[0];
        expect_as_pillow(frame.image, pillow_decode(file));
        // A frame without a local table carries a copy of the global one, so users of a frame need
        // only look at its own palette.
        EXPECT_EQ(frame.image.palette, animation.global);
        EXPECT_FALSE(frame.local_table);
        expect_frames_as_magick(animation, file);
    }
}

// Delays are compared in the file's unit of hundredths of a second, so the 70, 120 and 30 ms below
// are 7, 12 and 3 when read.
TEST_F(GifFile, EveryFrameWithItsLocalTableTimingAndTransparency) {
    // Pillow's animation: three frames of 5, 8 and 11 colours, each its own
    // palette, transparent index 3, delays 70, 120 and 30 ms, disposals 1, 2, 1.
    const std::string file = pillow_fixture("gif-anim", "anim.gif");
    const FmtGifAnimation animation = read_gif(read_bytes(file));
    ASSERT_EQ(animation.frames.size(), 3u);
    EXPECT_EQ(animation.width, 12);
    EXPECT_EQ(animation.height, 7);
    EXPECT_EQ(animation.loops, 0);
    expect_as_pillow(animation.frames[0].image, pillow_decode(file));
    expect_frames_as_magick(animation, file);
    int local = 0;
    for (const FmtGifFrame &frame : animation.frames) {
        EXPECT_EQ(frame.image.transparent, 3);
        if (frame.local_table) {
            local++;
            // A local palette must differ from the global one here; a reader that set the flag but
            // filled in the global table would fail.
            EXPECT_NE(frame.image.palette, animation.global);
        } else {
            EXPECT_EQ(frame.image.palette, animation.global);
        }
    }
    // At most one of the three frames may rely on the global table; the test leaves open whether
    // one does.
    EXPECT_GE(local, 2);
}

// Reading a single frame must give the same pixels, palette and timing as reading them all. The
// count still tells of the whole file (3), although the animation returned holds one frame.
TEST_F(GifFile, OneFrameAtATimeIsTheFrameOfTheWholeRead) {
    const Bytes bytes = read_bytes(pillow_fixture("gif-anim", "anim.gif"));
    const FmtGifAnimation whole = read_gif(bytes);
    int count = 0;
    const char *reason = "";
    ASSERT_EQ(fmt_gif_count_frames(bytes.data(), bytes.size(), &count, &reason), 1) << reason;
    EXPECT_EQ(count, 3);
    for (int n = 0; n < 3; n++) {
        SCOPED_TRACE("frame " + std::to_string(n));
        FmtGifAnimation one;
        ASSERT_EQ(fmt_gif_read_frame(bytes.data(), bytes.size(), n, &one, &count, &reason), 1)
            << reason;
        EXPECT_EQ(count, 3);
        ASSERT_EQ(one.frames.size(), 1u);
        const FmtGifFrame &frame = one.frames[0], &was = whole.frames[size_t(n)];
        EXPECT_EQ(frame.image.pixels, was.image.pixels);
        EXPECT_EQ(frame.image.palette, was.image.palette);
        EXPECT_EQ(frame.image.transparent, was.image.transparent);
        EXPECT_EQ(frame.delay, was.delay);
        EXPECT_EQ(frame.disposal, was.disposal);
        EXPECT_EQ(one.loops, whole.loops);
        EXPECT_EQ(one.width, whole.width);
    }
    // These are the nearest numbers outside the valid range 0 to 2, one on each side.
    for (int n : {-1, 3}) {
        FmtGifAnimation none;
        EXPECT_EQ(fmt_gif_read_frame(bytes.data(), bytes.size(), n, &none, &count, &reason), 0);
        EXPECT_STREQ(reason, "GIF: the file has no such frame");
        EXPECT_TRUE(none.frames.empty());
    }
    // A file cut in its last frame is refused when an earlier frame is read
    // too: every frame's blocks are read.
    const Bytes cut(bytes.begin(), bytes.end() - 6);
    FmtGifAnimation first;
    EXPECT_EQ(fmt_gif_read_frame(cut.data(), cut.size(), 0, &first, &count, &reason), 0);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the reason free.
    EXPECT_EQ(std::string(reason).rfind("GIF: ", 0), 0u) << reason;
    EXPECT_EQ(fmt_gif_count_frames(cut.data(), cut.size(), &count, &reason), 0);
}

// Frames of two palettes, one of them on part of the canvas.
FmtGifAnimation test_animation() {
    // The global table is left empty and local_table is false in each frame, although the third
    // frame has a different palette: the writer has to choose the tables itself. Delays and
    // disposals differ from frame to frame, so that values swapped between frames show up.
    FmtGifAnimation animation = {
        .width = 10, .height = 6, .global = {}, .background = 0, .loops = 0, .frames = {}};
    FmtGifFrame first = {.image = test_image(10, 6, 3, 1),
                         .left = 0,
                         .top = 0,
                         .delay = 5,
                         .disposal = FMT_GIF_DISPOSE_KEEP,
                         .local_table = false};
    // This frame covers columns 2 to 5 and rows 1 to 3 of the 10 by 6 canvas, so its offsets are
    // tested with values that are neither zero nor equal.
    FmtGifFrame part = {.image = test_image(4, 3, 3),
                        .left = 2,
                        .top = 1,
                        .delay = 10,
                        .disposal = FMT_GIF_DISPOSE_BACKGROUND,
                        .local_table = false};
    FmtGifFrame other = {.image = test_image(10, 6, 20, 7),
                         .left = 0,
                         .top = 0,
                         .delay = 20,
                         .disposal = FMT_GIF_DISPOSE_PREVIOUS,
                         .local_table = false};
    animation.frames = {first, part, other};
    return animation;
}

TEST_F(GifFile, WrittenFramesReadBackInPillowImageMagickAndHere) {
    const FmtGifAnimation animation = test_animation();
    Bytes out;
    const char *reason = "";
    ASSERT_EQ(fmt_gif_write(animation, &out, &reason), 1) << reason;
    // The signature takes 6 bytes and the logical screen 7, which makes byte 10, read next, the
    // screen's packed flags.
    ASSERT_GT(out.size(), 13u);
    // The mask keeps the global table flag (0x80) and the size field (0x07). A field of 1 means
    // 2^(1+1) = 4 entries, the smallest table that holds the first frame's 3 colours.
    EXPECT_EQ(out[10] & 0x87, 0x81); // a global table of 4 entries
    const std::string file = path("out.gif");
    write_bytes(file, out);
    const FmtGifAnimation again = read_gif(out);
    ASSERT_EQ(again.frames.size(), 3u);
    EXPECT_EQ(again.loops, 0);
    for (size_t n = 0; n < 3; n++) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const FmtGifFrame &was = animation.frames[n], &is = again.frames[n];
        EXPECT_EQ(is.image.pixels, was.image.pixels);
        EXPECT_EQ(is.image.transparent, was.image.transparent);
        EXPECT_EQ(is.left, was.left);
        EXPECT_EQ(is.top, was.top);
        EXPECT_EQ(is.delay, was.delay);
        EXPECT_EQ(is.disposal, was.disposal);
        // The first two frames share the global table; the third, with 20 colours, needs its own,
        // whatever its local_table said when it was written.
        EXPECT_EQ(is.local_table, n == 2);
        // The palette, then black up to the table's power of two.
        std::vector<FmtRgb8> padded = was.image.palette;
        // 3 colours grow to 4 entries and 20 to 32. Palettes therefore do not come back at their
        // old length, while pixel indices do come back unchanged.
        padded.resize(n == 2 ? 32 : 4, FmtRgb8{0, 0, 0});
        EXPECT_EQ(is.image.palette, padded);
    }
    expect_frames_as_magick(again, file);
    const PillowImage pillow = pillow_decode(file);
    expect_as_pillow(again.frames[0].image, pillow);
    EXPECT_EQ(pillow.palette, again.frames[0].image.palette);
}

// The size field counts from 2 entries (field 0), so one colour is padded to two: the flags are
// 0x80 and the palette reads back with 2 entries. The loops value of -1 must also come back as it
// was, distinct from the 0 used in the other animation.
TEST(GifWriter, OneEntryPaletteGetsATableOfTwo) {
    const FmtGifAnimation animation = {.width = 3,
                                       .height = 2,
                                       .global = {},
                                       .background = 0,
                                       .loops = -1,
                                       .frames = {{.image = test_image(3, 2, 1)}}};
    Bytes out;
    ASSERT_EQ(fmt_gif_write(animation, &out, nullptr), 1);
    EXPECT_EQ(out[10] & 0x87, 0x80);
    const FmtGifAnimation again = read_gif(out);
    ASSERT_EQ(again.frames.size(), 1u);
    EXPECT_EQ(again.loops, -1);
    EXPECT_EQ(again.frames[0].image.pixels, animation.frames[0].image.pixels);
    EXPECT_EQ(again.frames[0].image.palette.size(), 2u);
}

TEST(GifWriter, RefusesWhatItCannotWrite) {
    FmtGifAnimation none = test_animation(), bad = test_animation(), far = test_animation();
    none.frames.clear();
    // The first frame is still good, so the refusal must come from checking later frames as well,
    // and must leave no output behind.
    bad.frames[1].image.palette.clear();
    // The frame is 4 pixels wide, so it would end at 65534 + 4 = 65538, beyond what a 16-bit
    // screen width can hold.
    far.frames[1].left = 65534;
    const struct {
        const FmtGifAnimation *animation;
        const char *reason;
    } cases[] = {{&none, "GIF: no frame to write"},
                 {&bad, "the palette has no entry or more than 256"},
                 {&far, "GIF: a frame reaches beyond 65535 pixels"}};
    for (const auto &c : cases) {
        Bytes out;
        // Starting from null shows that the writer itself set the reason.
        const char *reason = nullptr;
        EXPECT_EQ(fmt_gif_write(*c.animation, &out, &reason), 0);
        EXPECT_STREQ(reason, c.reason);
        EXPECT_TRUE(out.empty());
    }
}

// A GIF89a of a logical screen and then the given records (no global table).
Bytes gif_bytes(const Bytes &records) {
    // After the signature come width 4 and height 4, low byte first, then zero flags, background
    // and aspect. Zero flags mean no global table, so the records begin straight at byte 13.
    constexpr uint8_t screen[13] = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0};
    Bytes file(sizeof screen + records.size());
    std::copy(std::begin(screen), std::end(screen), file.begin());
    std::copy(records.begin(), records.end(), file.begin() + sizeof screen);
    return file;
}

TEST_F(GifFile, DamagedFilesAreRefusedWithAReason) {
    const Bytes good = read_bytes(pillow_fixture("gif-anim", "anim.gif"));
    // A 4-colour image whose table is then cut to 2 entries: its data still
    // holds indices 2 and 3.
    FmtGifAnimation four = {.width = 4,
                            .height = 1,
                            .global = {},
                            .background = 0,
                            .loops = -1,
                            .frames = {{.image = test_image(4, 1, 4)}}};
    // Each of the four indices is used once, so the cut table below is sure to leave some pixels
    // without a colour.
    four.frames[0].image.pixels = {0, 1, 2, 3};
    Bytes outside;
    ASSERT_EQ(fmt_gif_write(four, &outside, nullptr), 1);
    // The edits below rely on a table of exactly 4 entries (size field 1), which fills bytes 13 to
    // 24.
    ASSERT_EQ(outside[10] & 7, 1);
    // Clearing the size field declares 2 entries. The 6 bytes of entries 2 and 3 must then go too,
    // or the reader would take them for the next record and refuse the file for another reason.
    outside[10] &= ~7;
    outside.erase(outside.begin() + 13 + 6, outside.begin() + 13 + 12);
    // The last two bytes are the LZW code size and an empty data block. The missing table, not the
    // missing pixels, must be the reason given.
    const Bytes descriptor = {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 0}; // 4 by 4, no local table
    // The sizes are stored low byte first: 0xEA60 is 60000 and 0x7530 is 30000. Flags of 0x80
    // announce a local table of 2 entries, the six zeros, so the file passes the table check. With
    // the screen it has 31 bytes, yet claims 1.8 billion pixels.
    const Bytes big = {0x2C, 0, 0, 0, 0, 0x60, 0xEA, 0x30, 0x75, 0x80, 0, 0, 0, 0, 0, 0, 2, 2};
    const struct {
        const char *name;
        Bytes bytes;
        const char *reason; // whole, or the start of the reason
    } cases[] = {
        {"empty", {}, "GIF: not a GIF file"},
        {"no image", gif_bytes({0x3B}), "GIF: the file has no image"},
        {"no colour table", gif_bytes(descriptor), "GIF: a frame has no colour table"},
        {"60000 by 30000 in a few bytes", gif_bytes(big),
         "GIF: the file is too short for a frame of its size"},
        {"index outside the table", outside, "GIF: a pixel's index lies outside its colour table"},
        {"cut in the screen", Bytes(good.begin(), good.begin() + 10), "GIF: "},
        {"cut in the table", Bytes(good.begin(), good.begin() + 20), "GIF: "},
        {"cut in the first frame",
         Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 3)), "GIF: "},
        {"cut in the last frame", Bytes(good.begin(), good.end() - 6), "GIF: "},
        {"no trailer", Bytes(good.begin(), good.end() - 1), "GIF: "},
    };
    // A reason that is only "GIF: " in the table accepts whichever message the reader gives,
    // because where a cut falls in the Pillow file decides which check meets it first.
    for (const auto &c : cases) {
        FmtGifAnimation animation;
        const char *reason = nullptr;
        EXPECT_EQ(fmt_gif_read(c.bytes.data(), c.bytes.size(), &animation, &reason), 0) << c.name;
        ASSERT_NE(reason, nullptr) << c.name;
        EXPECT_EQ(std::string(reason).rfind(c.reason, 0), 0u) << c.name << ": " << reason;
        // No frames may be handed back even when some were whole, as in the file cut in its last
        // frame or the one that lacks just its final byte.
        EXPECT_TRUE(animation.frames.empty()) << c.name;
    }
}

} // namespace
