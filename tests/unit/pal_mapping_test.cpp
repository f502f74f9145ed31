// The outputs' options through the batch command, as a user runs it: every
// dither kind, the three distances, the colour depths and the palette orders,
// in the default mode and with -q, for the four operations. Images are made
// here as PCX files; outputs are read back by the PCX and PNG decoders and
// by ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "formats/gif.hpp"
#include "formats/indexed.hpp"
#include "formats/pcx.hpp"
#include "formats/png.hpp"
#include "palette/dither.hpp"
#include "palette/distance.hpp"
#include "palette/mapping.hpp"
#include "tests/unit/batch_command.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

constexpr int SIDE = 64; // the test images are SIDE x SIDE
// SIDE / CELL is 16, so the cells make a 16 x 16 grid, one cell for each of the 256 palette
// entries. An 8x8 block covers four whole cells.
constexpr int CELL = 4;  // the gradient's cells of one colour

// The 4 usable entries of the test palette (the gradient's corners, each an
// exact colour of the image) and a reserved one in its middle, also exact.
const std::vector<Rgb> PALETTE = {
    {0, 0, 64}, {240, 0, 64}, {0, 240, 64}, {240, 240, 64}, {128, 128, 64}};
// The reserved entry is the last of PALETTE, so loops over j < RESERVED visit exactly the usable
// entries. The command lines spell the same index as --reserve 4 and have to change with it.
constexpr int RESERVED = 4;

constexpr const char *ALL_KINDS[] = {"none",   "fs",     "atkinson", "sierra-lite",
                                     "bayer2", "bayer4", "bayer8",   "positional"};

static int shell(const std::string &command) {
    const int raw = std::system(command.c_str());
    // A command ended by a signal has no exit status and gives -1, which no comparison with 0
    // takes for success.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

static bool have_imagemagick() {
    return shell("command -v convert >/dev/null") == 0;
}

// An indexed image: its pixels and its palette.
struct Indexed {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<Rgb> palette;
    // There is no range check: a pixel must be below the palette's length.
    Rgb at(size_t i) const { return palette[pixels[i]]; }
};

// A PCX file of the image, through the PCX encoder.
static Bytes pcx_of(const Indexed &image) {
    FmtPcxImage pcx;
    const Bytes h = header();
    std::copy(h.begin(), h.end(), pcx.header);
    // PCX stores its 16-bit header fields low byte first.
    const auto put16 = [&](int at, int value) {
        pcx.header[at] = static_cast<uint8_t>(value);
        pcx.header[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    // The header holds the last column and row, not the size: a width of 64 is stored as 63.
    put16(FMT_PCX_X_MAX_AT, image.width - 1);
    put16(FMT_PCX_Y_MAX_AT, image.height - 1);
    // A PCX line takes an even number of bytes, so an odd width is rounded up: 7 gives 8, while 6
    // stays 6. The pixels copied below are packed at the image's width, without that padding.
    const int line = image.width + (image.width & 1);
    put16(FMT_PCX_LINE_BYTES_AT, line);
    put16(FMT_PCX_PALETTE_INFO_AT, FMT_PCX_PALETTE_COLOUR);
    pcx.width = image.width, pcx.height = image.height, pcx.line_bytes = line;
    pcx.pixels.reset(new uint8_t[image.pixels.size()]);
    std::copy(image.pixels.begin(), image.pixels.end(), pcx.pixels.get());
    // Entries past the image's own colours stay black. The image may have at most 256 colours, and
    // a file made from fewer still carries a full table.
    uint8_t palette[256][3] = {};
    for (size_t i = 0; i < image.palette.size(); i++)
        palette[i][0] = image.palette[i].r, palette[i][1] = image.palette[i].g,
        palette[i][2] = image.palette[i].b;
    std::unique_ptr<uint8_t[]> out;
    int32_t size = 0;
    EXPECT_EQ(fmt_pcx_encode(pcx, palette, &out, &size), 1);
    return Bytes(out.get(), out.get() + size);
}

// The gradient: red across, green down, in cells of CELL pixels, each
// component a multiple of 16 (exact at VGA precision), blue 64; 256 colours.
static Indexed gradient() {
    Indexed image;
    image.width = image.height = SIDE;
    // The index doubles as the cell's place in the grid. Pixel (9, 21) lies in column 2, row 5, so
    // it gets index 5 * 16 + 2 = 82, whose colour is (32, 80, 64).
    for (int i = 0; i < 256; i++)
        image.palette.push_back(
            {static_cast<uint8_t>((i % 16) * 16), static_cast<uint8_t>((i / 16) * 16), 64});
    for (int y = 0; y < SIDE; y++)
        for (int x = 0; x < SIDE; x++)
            image.pixels.push_back(static_cast<uint8_t>((y / CELL) * 16 + x / CELL));
    return image;
}

// A GIMP palette file of the colours.
static std::string gimp_palette(const std::vector<Rgb> &colours) {
    std::string text = "GIMP Palette\nName: test\n#\n";
    for (const Rgb &c : colours)
        text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) +
                " entry\n";
    return text;
}

// An output read back: PCX or PNG by its first bytes.
static Indexed read_output(const std::string &path) {
    const Bytes bytes = read_file(path);
    Indexed image;
    // The content decides, not the file name, so one reader serves the tests with --format png and
    // those without.
    if (fmt_png_is(bytes.data(), bytes.size())) {
        FmtIndexedImage png;
        const char *reason = nullptr;
        EXPECT_EQ(fmt_png_read(bytes.data(), bytes.size(), &png, &reason), 1) << path;
        image.width = png.width, image.height = png.height, image.pixels = png.pixels;
        for (const FmtRgb8 &c : png.palette)
            image.palette.push_back({c.r, c.g, c.b});
        return image;
    }
    FmtPcxImage pcx;
    const char *reason = nullptr;
    // The size and the reason go into the message because EXPECT lets the function run on after a
    // failed decode; the check of the pixels below then ends it.
    EXPECT_EQ(fmt_pcx_decode(bytes.data(), static_cast<int32_t>(bytes.size()), &pcx, &reason), 1)
        << path << ": " << (reason ? reason : "");
    // A decode that failed leaves no pixels to copy. The empty image returned here makes the
    // callers' size comparisons fail instead of reading through a null pointer.
    if (!pcx.pixels) return image;
    image.width = pcx.width, image.height = pcx.height;
    image.pixels.assign(pcx.pixels.get(), pcx.pixels.get() + int64_t(pcx.width) * pcx.height);
    for (const auto &c : pcx.palette)
        image.palette.push_back({c[0], c[1], c[2]});
    return image;
}

// The pixels as ImageMagick decodes them, 3 bytes each.
static Bytes magick_rgb(const std::string &path) {
    // The raw pixels go through a file beside the output, removed again once read. The path stands
    // between single quotes in the shell command, so it must not contain one.
    const std::string raw = path + ".rgb";
    EXPECT_EQ(shell("convert '" + path + "' -depth 8 'rgb:" + raw + "'"), 0) << path;
    Bytes pixels = read_file(raw);
    std::remove(raw.c_str());
    return pixels;
}

// The largest difference, over the 8x8 blocks and the three components,
// between a block's mean input colour and its mean output colour.
static double worst_block_error(const Indexed &in, const Indexed &out) {
    // The sums are taken before the difference, so errors of opposite sign within a block cancel,
    // which is what dithering relies on. A flat 128 shown half as 0 and half as 240 has a mean of
    // 120 and an error of 8, though every pixel is off by more than 100. Width and height must be
    // multiples of 8.
    double worst = 0.0;
    for (int by = 0; by < in.height; by += 8)
        for (int bx = 0; bx < in.width; bx += 8) {
            double sum_in[3] = {}, sum_out[3] = {};
            for (int y = by; y < by + 8; y++)
                for (int x = bx; x < bx + 8; x++) {
                    const size_t i = static_cast<size_t>(y * in.width + x);
                    const Rgb a = in.at(i), b = out.at(i);
                    sum_in[0] += a.r, sum_in[1] += a.g, sum_in[2] += a.b;
                    sum_out[0] += b.r, sum_out[1] += b.g, sum_out[2] += b.b;
                }
            // 64 is the number of pixels in a block.
            for (int c = 0; c < 3; c++)
                worst = std::max(worst, std::abs(sum_in[c] - sum_out[c]) / 64.0);
        }
    return worst;
}

// A folder with the gradient (g.pcx) and the test palette (p.gpl).
struct Scene {
    TempFolder folder;
    Indexed image = gradient();
    // The image member is initialised before this body runs, so the gradient is ready to be
    // encoded.
    Scene() {
        write_file(folder.file("g.pcx"), pcx_of(image));
        write_text(folder.file("p.gpl"), gimp_palette(PALETTE));
    }
    // Runs the batch command in the folder; the outputs go to a fresh folder `out`.
    BatchRun run(const std::string &arguments) const {
        // Starting from an empty folder means that an output a run failed to write cannot be
        // mistaken for that of the run before. It also means that a test has to read its outputs
        // before it calls run again.
        shell("rm -rf '" + folder.file("out") + "' && mkdir '" + folder.file("out") + "'");
        return batch(folder, arguments + " -o out");
    }
};

// The blank belongs to the option, so that the mode can be put in front of further arguments and
// the empty one leaves no gap.
const char *const MODES[] = {"", "-q "};

// The line with the mode's option after the operation's word.
static std::string with_mode(const std::string &line, const char *mode) {
    // "force -p p.gpl" with "-q " becomes "force -q -p p.gpl". The line must contain a blank after
    // the operation's word, which is where the mode goes in.
    const size_t blank = line.find(' ');
    return line.substr(0, blank + 1) + mode + line.substr(blank + 1);
}

// ---------------------------------------------------------------------------
// Dithers
// ---------------------------------------------------------------------------

TEST(Mapping, EveryDitherInBothModesKeepsOffReservedEntriesAndKeepsExactColours) {
    Scene scene;
    for (const char *mode : MODES) {
        const BatchRun plain =
            scene.run(std::string("force ") + mode + "-p p.gpl --reserve 4 g.pcx");
        ASSERT_EQ(plain.status, 0) << plain.err;
        const Indexed none = read_output(scene.folder.file("out/F1.pcx"));
        // The block error without dithering is the yardstick for this mode: every kind but none
        // must get below 60 percent of it, and none must give the very same pixels.
        const double none_error = worst_block_error(scene.image, none);
        for (const char *kind : ALL_KINDS) {
            const std::string what = std::string(mode) + kind;
            const BatchRun run = scene.run(std::string("force ") + mode +
                                           "-p p.gpl --reserve 4 --dither=" + kind + " g.pcx");
            ASSERT_EQ(run.status, 0) << what << ": " << run.err;
            const Indexed out = read_output(scene.folder.file("out/F1.pcx"));
            ASSERT_EQ(out.pixels.size(), scene.image.pixels.size()) << what;
            int bad = 0, moved = 0;
            for (size_t i = 0; i < out.pixels.size(); i++) {
                const uint8_t e = out.pixels[i];
                // An index past the palette counts as bad too, not just the reserved entry, since
                // a PCX palette has room for 256 entries and would show such a pixel without
                // complaint.
                if (e >= PALETTE.size() || e == RESERVED) bad++;
                const Rgb c = scene.image.at(i);
                // The gradient contains the four usable colours exactly. Their pixels have to take
                // their own entry even where error from neighbours or a threshold would push them
                // to another one.
                for (int j = 0; j < RESERVED; j++)
                    if (c == PALETTE[static_cast<size_t>(j)] && e != j) moved++;
            }
            EXPECT_EQ(bad, 0) << what << ": entries outside the usable ones";
            EXPECT_EQ(moved, 0) << what << ": exact colours dithered";
            // What dithering is for: each block keeps about its colour.
            if (std::string(kind) != "none")
                EXPECT_LT(worst_block_error(scene.image, out), none_error * 0.6) << what;
            else
                EXPECT_EQ(out.pixels, none.pixels) << what;
        }
    }
}

// The three inputs are equal and are converted in one run, so that with -j 8 there are several
// images to work on at once. Sorting by usage and dropping unused entries puts the counts gathered
// over all of them into the compared bytes as well.
TEST(Mapping, DitheredOutputsAreTheSameOnOneAndEightThreadsAndFromRunToRun) {
    Scene scene;
    for (const char *mode : MODES)
        for (const char *kind : {"fs", "sierra-lite", "bayer8", "positional"}) {
            const std::string what = std::string(mode) + kind;
            const std::string line = std::string("force ") + mode + "-k -p p.gpl --dither=" + kind +
                                     " a.pcx b.pcx c.pcx --sort usage --drop-unused";
            for (const char *name : {"a.pcx", "b.pcx", "c.pcx"})
                write_file(scene.folder.file(name), pcx_of(scene.image));
            std::vector<Bytes> seen;
            // The first two runs differ in the number of threads, the last two in nothing. A
            // difference between the last two alone points at an order of work that changes from
            // run to run.
            for (const char *jobs : {" -j 1", " -j 8", " -j 8"}) {
                ASSERT_EQ(scene.run(line + jobs).status, 0) << what;
                Bytes all;
                for (const char *name : {"a.pcx", "b.pcx", "c.pcx"}) {
                    const Bytes one = read_file(scene.folder.file(std::string("out/") + name));
                    // Three empty reads would compare equal, so the bytes have to be there before
                    // the comparison means anything.
                    EXPECT_FALSE(one.empty()) << what << " " << name;
                    all.insert(all.end(), one.begin(), one.end());
                }
                seen.push_back(all);
            }
            EXPECT_EQ(seen[0], seen[1]) << what << ": -j 1 against -j 8";
            EXPECT_EQ(seen[1], seen[2]) << what << ": one run against the next";
        }
}

// bayer4 in the default mode, worked out here from the literal matrix: the
// threshold scaled by the palette's spread (the mean distance from each
// usable colour to its nearest other one), each pixel then to its nearest
// usable entry, exact colours kept.
TEST(Mapping, Bayer4IsTheFourByFourMatrixScaledByThePalettesSpread) {
    Scene scene;
    const BatchRun run = scene.run("force -p p.gpl --reserve 4 --dither=bayer4 g.pcx");
    ASSERT_EQ(run.status, 0) << run.err;
    const Indexed out = read_output(scene.folder.file("out/F1.pcx"));
    // The ranks 0 to 15, indexed by row first: M[y % 4][x % 4]. Swapping the two gives a different
    // pattern, as M[0][1] is 8 and M[1][0] is 12.
    constexpr int M[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const auto squares = [](int r, int g, int b, const Rgb &p) {
        return (r - p.r) * (r - p.r) + (g - p.g) * (g - p.g) + (b - p.b) * (b - p.b);
    };
    // The usable colours are the corners of a square of side 240, so each one's nearest other is
    // 240 away and the mean is 240. The reserved entry in the middle must stay out, as it would
    // shorten these distances.
    double spread = 0.0;
    for (int i = 0; i < RESERVED; i++) {
        double least = 1e9;
        for (int j = 0; j < RESERVED; j++)
            if (j != i) {
                const Rgb &a = PALETTE[static_cast<size_t>(i)];
                least = std::min(
                    least,
                    std::sqrt(double(squares(a.r, a.g, a.b, PALETTE[static_cast<size_t>(j)]))));
            }
        spread += least / RESERVED;
    }
    int wrong = 0;
    for (int y = 0; y < SIDE; y++)
        for (int x = 0; x < SIDE; x++) {
            const size_t i = static_cast<size_t>(y * SIDE + x);
            const Rgb c = scene.image.at(i);
            // With a spread of 240, rank 0 gives 240 * (0.5 / 16 - 0.5) = -112.5, rounded away
            // from zero to -113, and rank 15 gives 113. The same move goes to all three
            // components. For the colour (80, 0, 64), rank 0 leads to (0, 0, 0) after clamping and
            // entry 0, while rank 15 leads to (193, 113, 177) and entry 1.
            const int move =
                static_cast<int>(std::lround(spread * ((M[y % 4][x % 4] + 0.5) / 16.0 - 0.5)));
            const int r = std::clamp(c.r + move, 0, 255), g = std::clamp(c.g + move, 0, 255),
                      b = std::clamp(c.b + move, 0, 255);
            int want = -1, best = INT32_MAX;
            for (int j = 0; j < RESERVED; j++) {
                const Rgb &p = PALETTE[static_cast<size_t>(j)];
                // The exact match is tested on the colour before the move. It sets best below any
                // distance, so it wins over an entry found earlier and ends the search.
                if (p == c) want = j, best = -1;
                if (best < 0) break;
                const int d = squares(r, g, b, p);
                // The strict comparison gives a tie to the lower index, which the output has to
                // match as well.
                if (d < best) best = d, want = j;
            }
            if (out.pixels[i] != want) wrong++;
        }
    EXPECT_EQ(wrong, 0);
}

// The diffusions, written a band of lines at a time (PCX) or whole (PNG),
// give the indices of palette/dither's diffusion of the whole image under a
// finder by cells of the usable entries.
TEST(Mapping, DiffusedOutputsAreTheWholeImagesDiffusion) {
    Scene scene;
    PalRgb8 colours[8];
    for (size_t j = 0; j < PALETTE.size(); j++)
        colours[j] = {PALETTE[j].r, PALETTE[j].g, PALETTE[j].b};
    // The mask makes the finder pass over the reserved entry, as --reserve 4 does for the command.
    // Without it the expected indices would contain entry 4.
    PalEntryMask reserved = {};
    pal_mask_set(&reserved, RESERVED);
    PalNearest finder;
    ASSERT_EQ(pal_nearest_init(&finder, colours, static_cast<int>(PALETTE.size()), reserved,
                               PalDistance::rgb, PalNearestMode::cells),
              1);
    // The diffusion works on colours, not on palette indices, so the image is expanded first.
    std::vector<PalRgb8> pixels;
    for (size_t i = 0; i < scene.image.pixels.size(); i++) {
        const Rgb c = scene.image.at(i);
        pixels.push_back({c.r, c.g, c.b});
    }
    // Atkinson runs at half strength, which checks that the number after the colon reaches the
    // diffusion and not just the name of the kind.
    for (const PalDither dither :
         {PalDither{PalDitherKind::fs, 1.0f}, PalDither{PalDitherKind::atkinson, 0.5f},
          PalDither{PalDitherKind::sierra_lite, 1.0f}}) {
        std::vector<uint8_t> want(pixels.size());
        ASSERT_EQ(pal_dither({.pixels = pixels.data(), .width = SIDE, .height = SIDE}, finder,
                             dither, want.data()),
                  1);
        // std::to_string writes six decimals, so the first three characters are kept: 0.5 gives
        // "0.500000" and the option becomes "atkinson:0.5".
        const std::string kind = std::string(pal_dither_name(dither.kind)) + ":" +
                                 std::to_string(dither.strength).substr(0, 3);
        for (const char *format : {"", " --format png"}) {
            const BatchRun run =
                scene.run("force -p p.gpl --reserve 4 --dither=" + kind + format + " g.pcx");
            ASSERT_EQ(run.status, 0) << kind << format << ": " << run.err;
            const Indexed out =
                read_output(scene.folder.file(*format ? "out/F1.png" : "out/F1.pcx"));
            // Equal indices, not just similar colours: an error lost or added where one band of
            // lines meets the next would change pixels from there on.
            EXPECT_EQ(out.pixels, want) << kind << format;
        }
    }
}

// Squeeze, Blend and Augment dither their outputs to the palette they chose,
// which stays the one they choose without dithering.
TEST(Mapping, EachOperationDithersItsOutputsToThePaletteItChose) {
    Scene scene;
    Indexed second = scene.image;
    // Reversing all pixels turns the image by 180 degrees. Its colours and their counts stay the
    // same, while their places differ.
    std::reverse(second.pixels.begin(), second.pixels.end());
    write_file(scene.folder.file("h.pcx"), pcx_of(second));
    // Augment with room for 35 colours of the image's 256.
    const struct {
        const char *line, *output;
    } cases[] = {{"squeeze -s -n 6 g.pcx", "out/S1.pcx"},
                 {"blend -s -n 6 g.pcx h.pcx", "out/B2.pcx"},
                 {"augment -s -p p.gpl --reserve 40-255 g.pcx", "out/A1.pcx"}};
    for (const char *mode : MODES)
        for (const auto &c : cases)
            for (const char *kind : {"fs", "bayer4", "positional"}) {
                const std::string line = with_mode(c.line, mode);
                const std::string what = line + " " + kind;
                const BatchRun first = scene.run(line);
                ASSERT_EQ(first.status, 0) << what;
                const Indexed plain = read_output(scene.folder.file(c.output));
                // The summary's fourth field: the colours reached (Augment:
                // up to the last reserved entry, of which only 0 to 39 are usable).
                size_t field = 0;
                // Each step moves just past the next tab, so after three of them the position is
                // the start of the fourth field, where atoi reads up to the following tab.
                for (int tab = 0; tab < 3; tab++)
                    field = first.out.find('\t', field) + 1;
                const int reached = std::atoi(first.out.c_str() + field);
                // For Augment the field also covers reserved entries, so the limit comes from the
                // option instead: --reserve 40-255 leaves 0 to 39.
                const int usable = line.find("reserve") != std::string::npos ? 40 : reached;
                ASSERT_GT(usable, 0) << first.out;
                const BatchRun run = scene.run(line + " --dither=" + kind);
                ASSERT_EQ(run.status, 0) << what << ": " << run.err;
                const Indexed out = read_output(scene.folder.file(c.output));
                // The palette must equal that of the undithered run, while the pixels must differ
                // from it. The second check shows that the dither option had an effect at all.
                EXPECT_EQ(out.palette, plain.palette) << what;
                EXPECT_NE(out.pixels, plain.pixels) << what;
                for (uint8_t e : out.pixels)
                    ASSERT_LT(e, usable) << what;
            }
}

// The first frame of a GIF file, through the GIF decoder.
static FmtIndexedImage gif_frame(const std::string &path) {
    const Bytes bytes = read_file(path);
    FmtGifAnimation animation;
    const char *reason = nullptr;
    EXPECT_EQ(fmt_gif_read(bytes.data(), bytes.size(), &animation, &reason), 1) << path;
    // A file without frames gives an empty image instead of an access past the end; the tests'
    // checks on the transparent index or the number of pixels then fail.
    return animation.frames.empty() ? FmtIndexedImage{} : animation.frames[0].image;
}

// A GIF's transparent pixels are no colour to dither: the dithered output
// keeps them transparent, as the plain output does.
TEST(Mapping, DitheredOutputsKeepTheTransparentPixels) {
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick is missing";
    Scene scene;
    // The -fx expression sets alpha to 0 where both column and row are below 20, which makes a
    // transparent corner of 400 pixels in the gradient.
    ASSERT_EQ(shell("cd '" + scene.folder.path +
                    "' && convert g.pcx -alpha set -channel A -fx 'i<20&&j<20?0:1' +channel "
                    "-colors 64 t.gif"),
              0);
    const FmtIndexedImage in = gif_frame(scene.folder.file("t.gif"));
    // Without a transparent index in the input no pixel would match in the count of lost ones
    // below, and the test would pass having compared nothing.
    ASSERT_GE(in.transparent, 0);
    for (const char *mode : MODES)
        for (const char *kind : {"", " --dither=fs", " --dither=bayer4", " --dither=positional"})
            for (const char *format : {"", " --format png"}) {
                const std::string line =
                    std::string("force ") + mode + "-p p.gpl t.gif" + kind + format;
                const BatchRun run = scene.run(line);
                ASSERT_EQ(run.status, 0) << line << ": " << run.err;
                int transparent = -1;
                std::vector<uint8_t> pixels;
                // Without --format the output keeps the input's format, so it is read as a GIF.
                // Both branches fill the same two variables for the checks that follow.
                if (*format) {
                    const Bytes bytes = read_file(scene.folder.file("out/F1.png"));
                    FmtIndexedImage png;
                    const char *reason = nullptr;
                    ASSERT_EQ(fmt_png_read(bytes.data(), bytes.size(), &png, &reason), 1) << line;
                    transparent = png.transparent, pixels = png.pixels;
                } else {
                    const FmtIndexedImage gif = gif_frame(scene.folder.file("out/F1.gif"));
                    transparent = gif.transparent, pixels = gif.pixels;
                }
                ASSERT_EQ(pixels.size(), in.pixels.size()) << line;
                // -q's own diffusion (palette/quality) is left out here.
                if (*mode && std::string(kind) == " --dither=fs") continue;
                EXPECT_GE(transparent, 0) << line;
                int lost = 0;
                // The output may number its transparent entry differently from the input, so each
                // side is compared with its own index.
                for (size_t i = 0; i < pixels.size(); i++)
                    lost += in.pixels[i] == in.transparent && pixels[i] != transparent;
                EXPECT_EQ(lost, 0) << line;
            }
}

// A key colour's pixels, and only they, take the key entry through every
// dither in both modes, though the dithers may never give that entry.
TEST(Mapping, DitheredOutputsGiveTheKeyColourItsEntry) {
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick is missing";
    Scene scene;
    // The gradient passes from red to blue through purples of about half brightness, so pure
    // magenta occurs in the rectangle alone. The rectangle includes both its corners: 10 x 10
    // pixels.
    ASSERT_EQ(shell("cd '" + scene.folder.path +
                    "' && convert -size 32x32 gradient:red-blue -fill '#ff00ff' -draw "
                    "'rectangle 0,0 9,9' -colors 200 PNG8:k.png"),
              0);
    const FmtIndexedImage in = [&] {
        const Bytes bytes = read_file(scene.folder.file("k.png"));
        FmtIndexedImage image;
        const char *reason = nullptr;
        EXPECT_EQ(fmt_png_read(bytes.data(), bytes.size(), &image, &reason), 1);
        return image;
    }();
    const FmtRgb8 magenta = {255, 0, 255};
    for (const char *mode : MODES)
        for (const char *kind : {"fs", "atkinson", "bayer4", "positional"}) {
            const std::string line = std::string("squeeze ") + mode +
                                     "-n 8 --key-colour 255,0,255 --key-index 3 --dither=" + kind +
                                     " -P out/S1.gpl k.png";
            const BatchRun run = scene.run(line);
            ASSERT_EQ(run.status, 0) << line << ": " << run.err;
            const Bytes bytes = read_file(scene.folder.file("out/S1.png"));
            FmtIndexedImage out;
            const char *reason = nullptr;
            ASSERT_EQ(fmt_png_read(bytes.data(), bytes.size(), &out, &reason), 1) << line;
            ASSERT_EQ(out.pixels.size(), in.pixels.size()) << line;
            // Entry 3 has to exist before it is read in the next check.
            ASSERT_GT(out.palette.size(), 3u) << line;
            EXPECT_EQ(out.palette[3], magenta) << line;
            int wrong = 0;
            // The two sides are truth values, and a pixel is wrong when they differ: magenta that
            // is not at entry 3, or another colour that is.
            for (size_t i = 0; i < in.pixels.size(); i++)
                wrong += (in.palette[in.pixels[i]] == magenta) != (out.pixels[i] == 3);
            EXPECT_EQ(wrong, 0) << line;
        }
}

// ---------------------------------------------------------------------------
// Distances
// ---------------------------------------------------------------------------

TEST(Mapping, RgbAndOklabForceADarkBlueToDifferentEntries) {
    TempFolder folder;
    Indexed image;
    image.width = image.height = 8;
    image.palette = {{16, 16, 96}};
    image.pixels.assign(64, 0);
    write_file(folder.file("blue.pcx"), pcx_of(image));
    // Under rgb the squared distances from (16, 16, 96) are 9728 to black, 5632 to the grey and
    // 5696 to the blue, so the grey wins by a narrow margin. The perceptual distances prefer the
    // blue. All components are multiples of 4, so VGA precision in the default mode changes none
    // of these numbers.
    write_text(folder.file("p.gpl"), gimp_palette({{0, 0, 0}, {64, 64, 64}, {0, 0, 168}}));
    const struct {
        const char *distance;
        int entry;
    } cases[] = {
        {"", 1}, {"--distance rgb", 1}, {"--distance oklab", 2}, {"--distance ciede2000", 2}};
    for (const char *mode : MODES)
        for (const auto &c : cases) {
            const BatchRun run = batch(folder, std::string("force ") + mode + "-p p.gpl " +
                                                   c.distance + " blue.pcx");
            ASSERT_EQ(run.status, 0) << run.err;
            const Indexed out = read_output(folder.file("F1.pcx"));
            // The image is a single colour and no dither is asked for, so all 64 pixels have to
            // agree.
            EXPECT_EQ(std::count(out.pixels.begin(), out.pixels.end(), c.entry), 64)
                << mode << c.distance;
        }
}

// Every pixel of the output stands at its input colour's nearest entry under
// the distance (the default mode sees colours at VGA precision), also when
// -q's palette was settled under it.
TEST(Mapping, EveryPixelTakesItsNearestEntryUnderTheDistance) {
    TempFolder folder;
    const std::string photo = "'" + SAMPLES + "photo1.pcx'";
    // The sample is itself a PCX file, so the reader for outputs decodes it too.
    const Indexed in = read_output(SAMPLES + "photo1.pcx");
    const struct {
        std::string line;
        const char *output;
    } cases[] = {{"squeeze -n 16 ", "S1.png"},
                 {"force -p '" + SAMPLES + "sixteen.pal' ", "F1.png"},
                 {"augment -p '" + SAMPLES + "sixteen.pal' ", "A1.png"}};
    for (const char *mode : MODES)
        for (const auto &c : cases)
            for (const PalDistance distance : {PalDistance::oklab, PalDistance::ciede2000}) {
                const std::string line = with_mode(c.line, mode) + "--format png --distance " +
                                         pal_distance_name(distance) + " " + photo;
                const BatchRun run = batch(folder, line);
                ASSERT_EQ(run.status, 0) << line << ": " << run.err;
                const Indexed out = read_output(folder.file(c.output));
                ASSERT_EQ(out.pixels.size(), in.pixels.size()) << line;
                // The default mode drops the low two bits of each component, and -q keeps all
                // eight. Distances have to be taken between colours as the mode saw them: with
                // full components an entry could look nearer by bits the mode never compared.
                const uint8_t mask = *mode ? 0xFF : 0xFC;
                const auto seen = [&](const Rgb &c) {
                    return PalRgb8{uint8_t(c.r & mask), uint8_t(c.g & mask), uint8_t(c.b & mask)};
                };
                int farther = 0;
                for (size_t i = 0; i < in.pixels.size(); i++) {
                    const PalRgb8 colour = seen(in.at(i));
                    // The distance is measured to the colour the pixel got, not by index, so two
                    // entries that look alike to the mode are both accepted.
                    const double got = pal_distance(distance, colour, seen(out.at(i)));
                    // The margin of 1e-9 absorbs rounding, so an entry at the same distance does
                    // not count as nearer.
                    for (const Rgb &entry : out.palette)
                        farther += pal_distance(distance, colour, seen(entry)) < got - 1e-9;
                }
                EXPECT_EQ(farther, 0) << line;
            }
}

// ---------------------------------------------------------------------------
// Orders
// ---------------------------------------------------------------------------

TEST(Mapping, EverySortShowsTheSamePixelsAndDropUnusedLeavesNoUnusedEntry) {
    if (!have_imagemagick()) GTEST_SKIP() << "ImageMagick is missing";
    Scene scene;
    Indexed second = scene.image;
    std::reverse(second.pixels.begin(), second.pixels.end());
    write_file(scene.folder.file("h.pcx"), pcx_of(second));
    // A palette of 12 entries, 0 and 5 reserved, some used by no pixel.
    std::vector<Rgb> wide = PALETTE;
    // The five entries of the test palette and these seven make the twelve. Entry 5, the first one
    // added here, is reserved together with entry 0.
    for (const Rgb c : {Rgb{60, 200, 64}, Rgb{200, 60, 64}, Rgb{8, 8, 8}, Rgb{252, 252, 252},
                        Rgb{96, 16, 200}, Rgb{16, 96, 200}, Rgb{128, 0, 64}})
        wide.push_back(c);
    write_text(scene.folder.file("w.gpl"), gimp_palette(wide));
    const struct {
        const char *line;
        std::vector<std::string> outputs;
        bool reserves;
    } cases[] = {
        {"squeeze -n 12 g.pcx", {"S1.png"}, false},
        {"blend -n 20 g.pcx h.pcx", {"B1.png", "B2.png"}, false},
        {"force -p w.gpl --reserve 0,5 g.pcx h.pcx", {"F1.png", "F2.png"}, true},
        {"augment -p w.gpl --reserve 0,5 g.pcx", {"A1.png"}, true},
    };
    for (const char *mode : MODES)
        for (const auto &c : cases)
            for (const char *dither : {"", " --dither=sierra-lite", " --dither"}) {
                const std::string base = with_mode(c.line, mode) + dither + " --format png";
                ASSERT_EQ(scene.run(base).status, 0) << base;
                // The pixels as shown and the palettes before any sorting. They are kept in memory
                // because the next run empties the output folder.
                std::vector<Bytes> want;
                std::vector<Indexed> before;
                for (const std::string &name : c.outputs) {
                    want.push_back(magick_rgb(scene.folder.file("out/" + name)));
                    before.push_back(read_output(scene.folder.file("out/" + name)));
                }
                // "none" is part of the list so that --drop-unused is also tested without a sort
                // before it.
                for (const char *sort : {"hue", "lightness", "usage", "none"})
                    for (const char *drop : {"", " --drop-unused"}) {
                        const std::string line = base + " --sort " + sort + drop;
                        const BatchRun run = scene.run(line);
                        ASSERT_EQ(run.status, 0) << line << ": " << run.err;
                        // Collected over all outputs of the run: Blend's two images share a
                        // palette, and an entry that one of them leaves alone may be used by the
                        // other.
                        std::set<uint8_t> used;
                        size_t length = 0;
                        for (size_t k = 0; k < c.outputs.size(); k++) {
                            const std::string path = scene.folder.file("out/" + c.outputs[k]);
                            // Sorting moves entries and has to renumber the pixels to match.
                            // Comparing what another decoder shows catches a palette and pixels
                            // that no longer belong together.
                            EXPECT_EQ(magick_rgb(path), want[k]) << line << " " << c.outputs[k];
                            const Indexed out = read_output(path);
                            used.insert(out.pixels.begin(), out.pixels.end());
                            length = out.palette.size();
                            if (!c.reserves) continue;
                            // Reserved entries belong to their places: neither a sort nor the
                            // closing of gaps may shift them, so entries 0 and 5 keep their
                            // colours.
                            for (const size_t pinned : {size_t{0}, size_t{5}}) {
                                EXPECT_EQ(out.palette[pinned], before[k].palette[pinned])
                                    << line << ": reserved entry " << pinned << " moved";
                            }
                        }
                        if (!*drop) continue;
                        // The two reserved entries are excused when the case has them, since no
                        // pixel may use them and they still have to stay.
                        for (size_t e = 0; e < length; e++)
                            EXPECT_TRUE(used.count(static_cast<uint8_t>(e)) ||
                                        (c.reserves && (e == 0 || e == 5)))
                                << line << ": entry " << e << " is unused";
                    }
            }
}

// Six pixels of six colours with room for six, so none is merged away. The greys stand at 1, 3 and
// 5 in the input, lightest last, and have to move to 0, 1 and 2. The components are multiples of
// 4, which the default mode keeps exactly.
TEST(Mapping, HueSortPutsTheGreysFirstDarkestFirst) {
    TempFolder folder;
    Indexed image;
    image.width = 6, image.height = 1;
    image.palette = {{200, 0, 0}, {128, 128, 128}, {0, 0, 200},
                     {0, 0, 0},   {0, 200, 0},     {252, 252, 252}};
    image.pixels = {0, 1, 2, 3, 4, 5};
    write_file(folder.file("a.pcx"), pcx_of(image));
    const BatchRun run = batch(folder, "squeeze -n 6 --sort hue a.pcx");
    ASSERT_EQ(run.status, 0) << run.err;
    const Indexed out = read_output(folder.file("S1.pcx"));
    // A PCX palette is read back with all its entries, so just the three at the front are
    // compared; the order of the coloured ones is left open.
    const std::vector<Rgb> first(out.palette.begin(), out.palette.begin() + 3);
    EXPECT_EQ(first, (std::vector<Rgb>{{0, 0, 0}, {128, 128, 128}, {252, 252, 252}}));
    // The pixels must have been renumbered along with the palette, so each still shows its input
    // colour.
    for (size_t i = 0; i < image.pixels.size(); i++)
        EXPECT_EQ(out.at(i), image.at(i)) << i;
}

// ---------------------------------------------------------------------------
// Depths
// ---------------------------------------------------------------------------

// Whether v is a level of a component of the bits: v's top bits repeated.
static bool is_level(int v, int bits) {
    // The top bits are repeated downward until 8 bits are filled. For 3 bits and v = 182, q is 5
    // and the shifts are 5, 2 and -1: 160 | 20 | 2 = 182, so v is a level. For 5 bits the shifts
    // are 3 and -2, and 16 gives 128 | 4 = 132.
    const int q = v >> (8 - bits);
    int expanded = 0;
    for (int shift = 8 - bits; shift > -bits; shift -= bits)
        expanded |= shift >= 0 ? q << shift : q >> -shift;
    return expanded == v;
}

// The levels as targets expand them, and each value to its nearest one.
TEST(Mapping, DepthSnapGivesTheNearestLevelAsTheTargetExpandsIt) {
    const struct {
        int bits, level, expanded;
    } known[] = {{5, 31, 255}, {5, 16, 132}, {5, 1, 8},  {6, 63, 255}, {6, 1, 4},  {6, 16, 65},
                 {4, 1, 17},   {4, 15, 255}, {3, 1, 36}, {3, 5, 182},  {3, 7, 255}};
    // A value that is already a level must come back unchanged. The table holds worked values, so
    // this check does not depend on is_level.
    for (const auto &k : known)
        EXPECT_EQ(pal_depth_snap(static_cast<uint8_t>(k.expanded), k.bits), k.expanded)
            << k.bits << " bits, level " << k.level;
    // All 256 values are tried against all levels of every supported depth. A value halfway
    // between two levels may go to either: at 5 bits, 4 is as far from 0 as from 8.
    for (int bits = PAL_DEPTH_LEAST_BITS; bits <= PAL_DEPTH_MOST_BITS; bits++)
        for (int v = 0; v < 256; v++) {
            const int got = pal_depth_snap(static_cast<uint8_t>(v), bits);
            ASSERT_TRUE(is_level(got, bits)) << bits << " bits: " << v << " gave " << got;
            for (int other = 0; other < 256; other++) {
                if (!is_level(other, bits)) continue;
                ASSERT_LE(std::abs(got - v), std::abs(other - v))
                    << bits << " bits: " << v << " gave " << got << ", not " << other;
            }
        }
}

TEST(Mapping, EveryOutputColourIsALevelOfTheDepth) {
    Scene scene;
    // One number stands for all three components, three numbers set them one by one, and 12bit is
    // a name for four bits each. 5,6,5 is the case that shows a mix-up of components.
    const struct {
        const char *depth;
        int bits[3];
    } depths[] = {{"3", {3, 3, 3}},
                  {"4", {4, 4, 4}},
                  {"5", {5, 5, 5}},
                  {"5,6,5", {5, 6, 5}},
                  {"12bit", {4, 4, 4}}};
    const struct {
        const char *line, *output;
    } cases[] = {{"squeeze -n 16 g.pcx", "out/S1.png"},
                 {"force -p p.gpl g.pcx", "out/F1.png"},
                 {"force -p p.gpl --dither=fs g.pcx", "out/F1.png"},
                 {"augment -p p.gpl g.pcx", "out/A1.png"}};
    for (const char *mode : MODES)
        for (const auto &d : depths)
            for (const auto &c : cases) {
                const std::string line =
                    with_mode(c.line, mode) + " --format png --depth " + d.depth;
                const BatchRun run = scene.run(line);
                ASSERT_EQ(run.status, 0) << line << ": " << run.err;
                const Indexed out = read_output(scene.folder.file(c.output));
                int off = 0;
                // Going by pixels checks the colours the image shows, including those reached by
                // dithering, and leaves unused entries out of it.
                for (size_t i = 0; i < out.pixels.size(); i++) {
                    const Rgb p = out.at(i);
                    off += !is_level(p.r, d.bits[0]) || !is_level(p.g, d.bits[1]) ||
                           !is_level(p.b, d.bits[2]);
                }
                EXPECT_EQ(off, 0) << line;
            }
}

// Two runs that should agree are compared: one forces to the test palette with --depth 4, the
// other to a palette whose colours were snapped beforehand.
TEST(Mapping, ForceAtFourBitsIsForceWithThePaletteSnappedByHand) {
    Scene scene;
    // Each component to the nearest of 0, 17, 34 ... 255.
    std::vector<Rgb> snapped;
    for (const Rgb &c : PALETTE) {
        // Four-bit levels are the multiples of 17. 64 / 17 is 3.76 and rounds to 4, giving 68; in
        // the same way 128 becomes 136 and 240 becomes 238.
        const auto snap = [](int v) { return static_cast<uint8_t>(std::lround(v / 17.0) * 17); };
        snapped.push_back({snap(c.r), snap(c.g), snap(c.b)});
    }
    write_text(scene.folder.file("s.gpl"), gimp_palette(snapped));
    for (const char *dither : {"", " --dither=bayer4"}) {
        // -q keeps the palette's 8 bits: the same bytes.
        ASSERT_EQ(scene.run(std::string("force -q -p s.gpl g.pcx") + dither).status, 0);
        // Read before the next run, which empties the output folder and writes a file of the same
        // name.
        const Bytes by_hand = read_file(scene.folder.file("out/F1.pcx"));
        ASSERT_EQ(scene.run(std::string("force -q -p p.gpl --depth 4 g.pcx") + dither).status, 0);
        EXPECT_EQ(read_file(scene.folder.file("out/F1.pcx")), by_hand) << dither;
        // The run with the hand-made palette is repeated because its output was replaced. This
        // time it is decoded, since the default mode is compared by pixels and palette and not by
        // bytes.
        ASSERT_EQ(scene.run(std::string("force -q -p s.gpl g.pcx") + dither).status, 0);
        // The default mode reads the palette at VGA precision (the image's
        // colours are exact there) and snaps it to the same colours.
        const Indexed hand = read_output(scene.folder.file("out/F1.pcx"));
        ASSERT_EQ(scene.run(std::string("force -p p.gpl --depth 4 g.pcx") + dither).status, 0);
        const Indexed vga = read_output(scene.folder.file("out/F1.pcx"));
        EXPECT_EQ(vga.pixels, hand.pixels) << dither;
        // The file's table is longer than the palette given, so the first five entries are
        // compared. 64, 128 and 240 are multiples of 4, so reading them at VGA precision changes
        // nothing before the snap.
        EXPECT_EQ(std::vector<Rgb>(vga.palette.begin(), vga.palette.begin() + 5), snapped)
            << dither;
    }
}

} // namespace
