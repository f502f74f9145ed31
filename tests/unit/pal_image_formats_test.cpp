// The batch command on every image format, as a user runs it: fixtures made
// by Pillow and ImageMagick (and LBM files by the codec, which neither
// writes), outputs read back by Pillow and ImageMagick, conversions between
// every two formats, the merges of the PCX path, and damaged files refused
// by name with nothing written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/images.hpp"
#include "formats/lbm.hpp"
#include "tests/support/pillow_indexed.hpp"
#include "tests/support/shell.hpp"
#include "tests/unit/batch_command.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using test_shell::shell;
using test_shell::shell_output;

// An indexed picture as a reader gives it: size, palette in order, indices.
struct Picture {
    // Zero sizes and empty lists are what a failed read leaves, so a test that compares such a
    // Picture with a real one fails on the pixels.
    int width = 0, height = 0;
    // Entries stand in file order, not sorted: the tests compare them one by one, so a reordered
    // palette counts as a difference.
    std::vector<Rgb> palette;
    // Palette indices row by row from the top left, width * height of them; pixel (x, y) is at y *
    // width + x.
    std::vector<int> pixels;
};

// A Python that has Pillow, or "" when there is none.
std::string pillow_python() {
    // The system's Python is tried before the one on the PATH, and the import itself is the test:
    // the first whose shell command exits with 0 is taken.
    for (const char *python : {"/usr/bin/python3", "python3"})
        if (shell(std::string(python) + " -c 'import PIL' 2>/dev/null") == 0) return python;
    // SetUp takes the empty string as the sign to skip the test.
    return "";
}

// The picture the tests start from: 23 by 17 pixels of 20 colours that
// differ at VGA precision, with low bits set, every colour used.
Picture model(int colours = 20) {
    // The formulas stay within a byte for up to 22 colours; entry 19 is {229, 41, 193}. Red grows
    // in steps of 12, more than the 4 that VGA precision rounds away, so no two entries fall
    // together there: entries 0 and 1 have red 1 and 13, which become 0 and 12.
    Picture picture;
    picture.width = 23, picture.height = 17;
    for (int i = 0; i < colours; i++)
        picture.palette.push_back(
            {uint8_t(12 * i + 1), uint8_t(250 - 11 * i), uint8_t((37 * i + 2) & 0xFF)});
    // With 20 colours the first row alone reaches all of them, as 3 and 20 share no factor. Pixel
    // (4, 2) is 12 + 14 + 8 = 34, so index 14. The x * y term makes rows differ by more than a
    // shift, so swapped or skewed rows show. The calls with 2 and 3 colours also use each entry.
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++)
            picture.pixels.push_back((x * 3 + y * 7 + x * y) % colours);
    return picture;
}

// GoogleTest builds a new fixture for each test, so files made in one test's folder are not there
// in the next. Tests make an input with make(), run the batch command in the folder, and read the
// result back with pillow() or own().
class ImageFormats : public ::testing::Test {
  protected:
    TempFolder folder;
    std::string python;

    void SetUp() override {
        // Found before anything else because both make() and pillow() pass it on to the Pillow
        // helpers.
        python = pillow_python();
        if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
        if (shell("command -v convert >/dev/null") != 0) GTEST_SKIP() << "ImageMagick is missing";
        // A missing Pillow or ImageMagick skips the test, but a missing batch program fails it,
        // since that program is what is tested.
        ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
    }

    // Pillow's decoding of the file.
    Picture pillow(const std::string &path) {
        // The helper gives components as wider numbers; they are narrowed to bytes here so that
        // palettes compare directly with those of model() and own().
        const test_pillow::PillowIndexed image = test_pillow::pillow_read_indexed(python, path);
        Picture picture;
        picture.width = image.width, picture.height = image.height, picture.pixels = image.pixels;
        for (const auto &[r, g, b] : image.palette)
            picture.palette.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
        return picture;
    }

    // Huesmith's own decoding of the file (the table's reader).
    static Picture own(const std::string &path, int colours) {
        // The caller says how many palette entries to copy, since no length is read from the image
        // here; the tests pass the number of entries Pillow found or the model has.
        FmtPcxImage image;
        PalFailure failure = {};
        Picture picture;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // Picture. The test goes on after a failed read, so the null check below is needed before
        // the pixels are touched.
        EXPECT_EQ(fmt_image_read_pixels_file(path.c_str(), &image, &failure), 1) << failure.reason;
        if (!image.pixels) return picture;
        picture.width = image.width, picture.height = image.height;
        for (int i = 0; i < colours; i++)
            picture.palette.push_back(
                {image.palette[i][0], image.palette[i][1], image.palette[i][2]});
        // The product is taken in 64 bits so that a large width times height cannot overflow an
        // int.
        for (int64_t i = 0; i < int64_t(image.width) * image.height; i++)
            picture.pixels.push_back(image.pixels[i]);
        return picture;
    }

    // Writes the picture as name: PNG, GIF and BMP through Pillow, LBM through the codec.
    std::string make(const std::string &name, const Picture &picture, int transparent = -1) {
        const std::string path = folder.file(name);
        // The extension chooses the writer. The two LBM endings need a test each, as a name ending
        // in ".ilbm" does not end in ".lbm". The transparent index is not used on this path, so an
        // LBM fixture has none.
        if (name.ends_with(".lbm") || name.ends_with(".ilbm")) {
            FmtIndexedImage image;
            image.width = picture.width, image.height = picture.height;
            for (const Rgb &c : picture.palette)
                image.palette.push_back({c.r, c.g, c.b});
            for (int v : picture.pixels)
                image.pixels.push_back(uint8_t(v));
            // Five planes hold indices 0 to 31, enough for the model's 20 colours; a picture with
            // more than 32 would not fit the ilbm form. The pbm form has eight, for 256.
            const FmtLbmForm form =
                name.ends_with(".ilbm")
                    ? FmtLbmForm{.kind = FmtLbmKind::ilbm, .planes = 5, .compressed = true}
                    : FmtLbmForm{.kind = FmtLbmKind::pbm, .planes = 8, .compressed = true};
            std::vector<uint8_t> bytes;
            EXPECT_EQ(fmt_lbm_write(image, form, &bytes, nullptr), 1);
            write_file(path, bytes);
            return path;
        }
        // A transparent index of -1, the default, stands for no transparency.
        test_pillow::PillowIndexed image = {.width = picture.width,
                                            .height = picture.height,
                                            .transparent = transparent,
                                            .palette = {},
                                            .pixels = picture.pixels};
        for (const Rgb &c : picture.palette)
            image.palette.emplace_back(c.r, c.g, c.b);
        EXPECT_EQ(test_pillow::pillow_write_indexed(python, path, image), 0) << name;
        return path;
    }

    // The command runs with the fixture's folder as its working folder, so tests name inputs
    // without a path, and outputs without -o are looked for there.
    BatchRun run(const std::string &arguments) { return batch(folder, arguments); }
};

// The palette at VGA precision (the two low bits of each component clear).
std::vector<Rgb> vga(std::vector<Rgb> palette) {
    // Entry 1 of the model, {13, 239, 39}, becomes {12, 236, 36}. The palette is taken by value,
    // so the caller's copy keeps its low bits.
    for (Rgb &c : palette)
        c = {uint8_t(c.r & 0xFC), uint8_t(c.g & 0xFC), uint8_t(c.b & 0xFC)};
    return palette;
}

std::vector<Rgb> first(const std::vector<Rgb> &palette, size_t count) {
    // The smaller of the two lengths keeps the end inside the palette: asking for 20 of 16 entries
    // gives the 16, and the comparison that follows then fails on the size.
    return {palette.begin(), palette.begin() + std::min(count, palette.size())};
}

// The same words serve as file extensions and as values of --format, so an entry must be valid as
// both.
const char *const FORMATS[] = {"pcx", "png", "gif", "bmp", "lbm"};

TEST_F(ImageFormats, EveryInputFormatIsReadAsPillowReadsIt) {
    const Picture picture = model();
    for (const char *name : {"in.png", "in.gif", "in.bmp"}) {
        SCOPED_TRACE(name);
        const std::string path = make(name, picture);
        const Picture theirs = pillow(path);
        // Asking for as many entries as Pillow reports compares the whole table, including entries
        // past the 20 of the model if the writer added them.
        const Picture ours = own(path, int(theirs.palette.size()));
        EXPECT_EQ(ours.width, theirs.width);
        EXPECT_EQ(ours.pixels, theirs.pixels);
        EXPECT_EQ(ours.palette, theirs.palette);
    }
    // ImageMagick's RLE8 and top-down BMPs, PNG at 1 and 4 bits, interlaced:
    // the same colours pixel for pixel as ImageMagick decodes them.
    // A palette of 3 entries comes back as 3 entries, in every format.
    const Picture three = model(3);
    for (const char *name : {"three.png", "three.gif", "three.bmp"}) {
        SCOPED_TRACE(name);
        make(name, three);
        TempFolder out;
        // Three colours into a limit of 3 leaves nothing to merge, so pixels and colours must come
        // back unchanged and the length of the written table can be checked alone.
        const BatchRun result =
            batch(folder, std::string("squeeze -n 3 -o '") + out.path + "' " + name);
        ASSERT_EQ(result.status, 0) << result.err;
        // strchr returns the name from its dot on, so "three.gif" is looked for as S1.gif.
        const std::string written = out.file(std::string("S1") + std::strchr(name, '.'));
        const Picture theirs = pillow(written);
        EXPECT_EQ(theirs.pixels, three.pixels);
        // The GIF's table has a fourth entry to fill its power of two, so just the first 3 are
        // compared and the length is checked apart.
        EXPECT_EQ(first(theirs.palette, 3), three.palette);
        const size_t length = std::string(name) == "three.gif" ? 4u : 3u; // GIF: a power of two
        EXPECT_EQ(theirs.palette.size(), length);
    }
    const std::string source = make("model.png", picture);
    const std::string two = make("two.png", model(2));
    const struct {
        const char *name, *command;
    } others[] = {{"rle.bmp", "convert '$IN' -compress RLE 'BMP3:$OUT'"},
                  {"interlaced.png", "convert '$IN' -interlace PNG 'PNG8:$OUT'"},
                  {"four.png", "convert '$IN' -colors 12 'PNG8:$OUT'"},
                  {"one.png", "convert '$TWO' -define png:bit-depth=1 'PNG8:$OUT'"}};
    for (const auto &other : others) {
        SCOPED_TRACE(other.name);
        std::string command = other.command;
        const std::string out = folder.file(other.name);
        // The words stand in single quotes, where the shell would not expand them, so they are
        // replaced here. One find for each word is enough because no command holds the same word
        // twice. A word that a command lacks is passed over.
        for (auto [word, value] :
             {std::pair<std::string, std::string>{"$IN", source}, {"$OUT", out}, {"$TWO", two}})
            if (size_t at = command.find(word); at != std::string::npos)
                command.replace(at, word.size(), value);
        ASSERT_EQ(shell(command), 0);
        const Picture theirs = pillow(out);
        const Picture ours = own(out, int(theirs.palette.size()));
        EXPECT_EQ(ours.pixels, theirs.pixels);
        EXPECT_EQ(ours.palette, first(theirs.palette, ours.palette.size()));
    }
}

TEST_F(ImageFormats, AConversionKeepsPixelsAndPaletteBetweenEveryTwoFormats) {
    const Picture picture = model();
    for (const char *from : FORMATS) {
        for (const char *to : FORMATS) {
            SCOPED_TRACE(std::string(from) + " to " + to + " and back");
            TempFolder there, back;
            std::string input;
            // make() has no PCX writer, so the PCX start is made by the batch command from a PNG,
            // forced onto its own palette so that indices and order stay. It is then moved out of
            // the output folder, so that no F1.pcx is there before a conversion to PCX writes its
            // own.
            if (std::string(from) == "pcx") {
                ASSERT_EQ(run("force -p " + make("m.png", picture) + " --format pcx -o '" +
                              there.path + "' " + folder.file("m.png"))
                              .status,
                          0);
                input = folder.file("start.pcx");
                ASSERT_EQ(shell("mv '" + there.file("F1.pcx") + "' '" + input + "'"), 0);
            } else {
                input = make(std::string("m.") + from, picture);
            }
            // The image is its own palette here: each colour finds itself, so the format is the
            // one thing that should change.
            const BatchRun go = run("force -p '" + input + "' --format " + to + " -o '" +
                                    there.path + "' '" + input + "'");
            ASSERT_EQ(go.status, 0) << go.err;
            const std::string middle = there.file(std::string("F1.") + to);
            const BatchRun come = run("force -p '" + middle + "' --format " + from + " -o '" +
                                      back.path + "' '" + middle + "'");
            ASSERT_EQ(come.status, 0) << come.err;
            const std::string end = back.file(std::string("F1.") + from);
            // One PCX step anywhere is enough to lose the low bits for good: from PNG to PCX and
            // back, red 13 is 12 in both the PCX and the last PNG.
            const bool vga_only = std::string(from) == "pcx" || std::string(to) == "pcx";
            const std::vector<Rgb> expected = vga_only ? vga(picture.palette) : picture.palette;
            for (const std::string &file : {middle, end}) {
                const Picture got = own(file, int(picture.palette.size()));
                EXPECT_EQ(got.pixels, picture.pixels) << file;
                EXPECT_EQ(got.palette,
                          file == middle && std::string(from) != "pcx" && std::string(to) != "pcx"
                              ? picture.palette
                              : expected)
                    << file;
            }
            // Another program reads the same: Pillow where it reads the format.
            if (std::string(to) != "lbm") {
                // Pillow may report a longer table than the 20 colours, as for a GIF with 32
                // entries, so just the start is compared.
                const Picture theirs = pillow(middle);
                EXPECT_EQ(theirs.pixels, picture.pixels);
                EXPECT_EQ(first(theirs.palette, picture.palette.size()), expected);
            }
        }
    }
}

TEST_F(ImageFormats, AnImageWrittenInItsFormatHoldsExactlyTheOperationsPalette) {
    const Picture picture = model();
    make("in.png", picture);
    // Without -o the output S1.png lands in the working folder, which is the fixture's.
    BatchRun result = run("squeeze -n 256 in.png");
    ASSERT_EQ(result.status, 0) << result.err;
    // Nothing to merge: the image's own colours, PLTE of their number.
    const Picture out = pillow(folder.file("S1.png"));
    EXPECT_EQ(out.palette, picture.palette);
    EXPECT_EQ(out.pixels, picture.pixels);
    EXPECT_TRUE(exists(folder.file("S1.pal")));
    // ImageMagick decodes the same colours as Pillow.
    const std::string rgb =
        shell_output("convert '" + folder.file("S1.png") + "' -depth 8 rgb:- | od -An -v -tu1");
    std::stringstream values(rgb);
    for (size_t p = 0; p < out.pixels.size(); p++) {
        // If the text ends early, the values stay -1 and become 255 as bytes, a colour the model
        // does not have, so missing pixels fail too.
        int r = -1, g = -1, b = -1;
        values >> r >> g >> b;
        const Rgb &c = picture.palette[size_t(out.pixels[p])];
        ASSERT_EQ((Rgb{uint8_t(r), uint8_t(g), uint8_t(b)}), c) << "pixel " << p;
    }
    // Force onto a palette file of 8-bit colours: those colours exactly.
    write_text(folder.file("three.gpl"),
               "GIMP Palette\nName: three\n#\n201  13  77\t a\n 6 250 131\t b\n"
               " 99  98  97\t c\n");
    result = run("force -p three.gpl in.png");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(pillow(folder.file("F1.png")).palette,
              (std::vector<Rgb>{{201, 13, 77}, {6, 250, 131}, {99, 98, 97}}));
    // The fewest bits with --png-bits auto: 20 colours take 8 bits, 2 take 1.
    make("two.png", model(2));
    result = run("squeeze -n 2 --png-bits auto -o . two.png");
    ASSERT_EQ(result.status, 0) << result.err;
    const Bytes two = read_file(folder.file("S1.png"));
    ASSERT_GT(two.size(), 25u);
    // The offset is the 8 bytes of the signature, 4 of the chunk's length, 4 of its type, then 4
    // each for width and height: 24. The earlier S1.png of 20 colours needs 8 bits, so a 1 here
    // also shows that the file was written anew.
    EXPECT_EQ(two[24], 1) << "the IHDR's bit depth";
}

TEST_F(ImageFormats, MergesAreThoseOfThePcxPathWithTheInputsExactColours) {
    // Two images whose colours must be merged to 12: the same merges as the
    // same images in PCX, each written colour an input's exact colour.
    Picture a = model(20), b = model(20);
    for (Rgb &c : b.palette) // near a's colours: pairs to merge
        c = {uint8_t(c.r + (c.r < 240 ? 9 : -9)), uint8_t(c.g + (c.g < 240 ? 6 : -6)), c.b};
    make("a.png", a);
    make("b.bmp", b);
    TempFolder pcx;
    ASSERT_EQ(run("force -p a.png --format pcx -o '" + pcx.path + "' a.png").status, 0);
    // Renamed at once, because the second Force also names its output F1.pcx.
    ASSERT_EQ(shell("mv '" + pcx.file("F1.pcx") + "' '" + pcx.file("a.pcx") + "'"), 0);
    ASSERT_EQ(run("force -p b.bmp --format pcx -o '" + pcx.path + "' b.bmp").status, 0);
    ASSERT_EQ(shell("mv '" + pcx.file("F1.pcx") + "' '" + pcx.file("b.pcx") + "'"), 0);
    BatchRun result = run("blend -n 12 a.png b.bmp");
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(batch(pcx, "blend -n 12 a.pcx b.pcx").status, 0);
    // Colours are packed into one number to be looked up: {1, 250, 2} is 0x01FA02. The set holds
    // the unrounded input colours, so an averaged or rounded colour in an output would be found
    // out.
    std::set<uint32_t> inputs;
    for (const Picture *p : {&a, &b})
        for (const Rgb &c : p->palette)
            inputs.insert(uint32_t(c.r) << 16 | c.g << 8 | c.b);
    const std::pair<std::string, std::string> outputs[] = {{"B1.png", "B1.pcx"},
                                                           {"B2.bmp", "B2.pcx"}};
    for (const auto &[ours, theirs] : outputs) {
        SCOPED_TRACE(ours);
        const Picture got = pillow(folder.file(ours));
        const Picture reference = pillow(pcx.file(theirs));
        EXPECT_EQ(got.pixels, reference.pixels);
        // The PCX palette's colours up to its end marker, and nothing more.
        size_t length = 0;
        // The bound on the size ends the count when there is no marker; the count is then the
        // whole table.
        while (length < reference.palette.size() &&
               !(reference.palette[length] == Rgb{255, 0, 255}))
            length++;
        EXPECT_LT(length, 40u) << "colours were merged";
        // Same order and same length as the PCX palette, once the low bits are cleared. The loop
        // after it checks the low bits, which this comparison cannot see.
        EXPECT_EQ(vga(got.palette), first(reference.palette, length));
        for (const Rgb &c : got.palette)
            EXPECT_TRUE(inputs.count(uint32_t(c.r) << 16 | c.g << 8 | c.b)) << c;
    }
    // Threads, one image at a time and the best-quality mode on these formats.
    TempFolder one, many;
    // The inputs are given by full path because these runs work in folders of their own, where the
    // outputs go as well. The files must match the first run's byte for byte, so the number of
    // threads must not show in the result.
    ASSERT_EQ(
        batch(one, "blend -j 1 -n 12 '" + folder.file("a.png") + "' '" + folder.file("b.bmp") + "'")
            .status,
        0);
    ASSERT_EQ(batch(many, "blend -j 4 -n 12 '" + folder.file("a.png") + "' '" +
                              folder.file("b.bmp") + "'")
                  .status,
              0);
    for (const char *name : {"B1.png", "B2.bmp"}) {
        EXPECT_EQ(read_file(one.file(name)), read_file(folder.file(name))) << name;
        EXPECT_EQ(read_file(many.file(name)), read_file(folder.file(name))) << name;
    }
    TempFolder quality;
    result = batch(quality, "blend -q --dither -n 8 '" + folder.file("a.png") + "' '" +
                                folder.file("b.bmp") + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    const Picture dithered = pillow(quality.file("B1.png"));
    EXPECT_EQ(dithered.width, a.width);
    EXPECT_LE(dithered.palette.size(), 8u);
}

TEST_F(ImageFormats, TransparencyTimingAndFormsAreKept) {
    const Picture picture = model();
    // The two transparent indices differ, so an output that took the other image's index would be
    // noticed.
    make("t.gif", picture, 3);
    make("t.png", picture, 5);
    // Made under .ilbm so that make() writes the planar form, then renamed: the program sees the
    // same .lbm ending as for the other form and has to tell them apart by content.
    make("p.ilbm", picture);
    ASSERT_EQ(shell("mv '" + folder.file("p.ilbm") + "' '" + folder.file("p.lbm") + "'"), 0);
    ASSERT_EQ(run("force -p t.gif t.gif t.png p.lbm").status, 0);
    const std::string gif_info =
        shell_output(python + " -c \"from PIL import Image; print(Image.open('" +
                     folder.file("F1.gif") + "').info.get('transparency'))\"");
    EXPECT_EQ(gif_info, "3\n");
    const std::string png_info =
        shell_output(python + " -c \"from PIL import Image; im = Image.open('" +
                     folder.file("F2.png") + "'); print(im.info.get('transparency'))\"");
    EXPECT_EQ(png_info, "5\n"); // the one entry of alpha 0
    // The LBM stays an ILBM.
    const Bytes lbm = read_file(folder.file("F3.lbm"));
    ASSERT_GT(lbm.size(), 12u);
    // An IFF file starts with "FORM" and a 4-byte size, so its type is in bytes 8 to 11.
    EXPECT_EQ(std::string(lbm.begin() + 8, lbm.begin() + 12), "ILBM");
}

TEST_F(ImageFormats, DitheredBestQualityOutputsKeepTheTransparentEntry) {
    // Every transparent pixel comes back transparent, its entry written
    // (tRNS, the GIF's index), and the error diffusion never moves another
    // pixel onto it: an opaque pixel is transparent only where the output
    // without dithering makes it so.
    // A ramp of 20 greys in bands of two columns (wide areas that dithering
    // shows), transparent on the left and along diagonals.
    Picture picture = model();
    // Twenty greys of two columns each need 40 columns; x / 2 below gives the band.
    picture.width = 40;
    picture.pixels.clear();
    for (int i = 0; i < 20; i++)
        picture.palette[size_t(i)] = {uint8_t(10 * i + 5), uint8_t(10 * i + 5),
                                      uint8_t(10 * i + 9)};
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++)
            picture.pixels.push_back(x < 6 || (x + y) % 9 == 0 ? 5 : x / 2);
    make("t.png", picture, 5);
    make("t.gif", picture, 5);
    write_text(folder.file("four.gpl"), "GIMP Palette\nName: four\n#\n0 0 0\t a\n255 255 255\t b\n"
                                        "200 30 30\t c\n30 30 200\t d\n");
    const struct {
        const char *command, *dither;
        std::vector<std::string> outputs;
    } cases[] = {{"squeeze -q -n 6 t.png", "--dither", {"S1.png"}},
                 {"squeeze -q -n 6 t.gif", "--dither=0.5", {"S1.gif"}},
                 {"force -q -p four.gpl t.png t.gif", "--dither", {"F1.png", "F2.gif"}},
                 {"blend -q -j 2 -n 7 t.png t.gif", "--dither", {"B1.png", "B2.gif"}}};
    // Gives the index Pillow reports, or -1 for none. The outputs' palettes need not keep the
    // input's order, so the index is looked up in each file and never taken to be 5. stoi stops at
    // the newline, and throws if Pillow reports something other than a number.
    const auto transparency = [&](const std::string &path) {
        const std::string info =
            shell_output(python + " -c \"from PIL import Image; print(Image.open('" + path +
                         "').info.get('transparency'))\"");
        return info == "None\n" ? -1 : std::stoi(info);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        TempFolder plain, dithered;
        // The same command runs with and without dithering into separate folders, so the plain
        // output can serve as the reference for each pixel.
        BatchRun result = batch(folder, std::string(c.command) + " -o '" + plain.path + "'");
        ASSERT_EQ(result.status, 0) << result.err;
        result =
            batch(folder, std::string(c.command) + " " + c.dither + " -o '" + dithered.path + "'");
        ASSERT_EQ(result.status, 0) << result.err;
        for (const std::string &name : c.outputs) {
            SCOPED_TRACE(name);
            const int transparent = transparency(dithered.file(name));
            // Checked before the loop, since with -1 no pixel could match and the cause would be
            // hidden behind a failure at the first transparent one.
            ASSERT_GE(transparent, 0);
            const int plain_transparent = transparency(plain.file(name));
            const Picture got = pillow(dithered.file(name));
            const Picture reference = pillow(plain.file(name));
            ASSERT_EQ(got.pixels.size(), picture.pixels.size());
            ASSERT_EQ(reference.pixels.size(), picture.pixels.size());
            int moved = 0;
            for (size_t p = 0; p < got.pixels.size(); p++) {
                const bool was = picture.pixels[p] == 5;
                const bool is = got.pixels[p] == transparent;
                if (was) {
                    ASSERT_TRUE(is) << "pixel " << p;
                } else if (is) {
                    ASSERT_EQ(reference.pixels[p], plain_transparent) << "pixel " << p;
                }
                // Counts the pixels whose index differs from the plain output. With none, the
                // dithering would have done nothing and the checks above would prove little.
                moved += got.pixels[p] != reference.pixels[p];
            }
            EXPECT_GT(moved, 0) << "the output is dithered";
        }
    }
}

TEST_F(ImageFormats, KeptNamesTakeTheOutputFormatsExtensionAndInPlaceKeepsTheFormat) {
    const Picture picture = model();
    make("frame.png", picture);
    TempFolder out;
    BatchRun result = run("squeeze -n 256 -k --format gif -o '" + out.path + "' frame.png");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(exists(out.file("frame.gif")));
    // The palette file takes the kept name as well, in place of S1.pal.
    EXPECT_TRUE(exists(out.file("frame.pal")));
    EXPECT_EQ(pillow(out.file("frame.gif")).pixels, picture.pixels);
    // In place: the PNG stays a PNG of the same pixels and palette (as long
    // as the file's, which Pillow writes of 256 entries at 8 bits).
    const Picture before = pillow(folder.file("frame.png"));
    result = run("force -p frame.png -k --in-place frame.png");
    ASSERT_EQ(result.status, 0) << result.err;
    const Picture again = pillow(folder.file("frame.png"));
    EXPECT_EQ(again.pixels, picture.pixels);
    EXPECT_EQ(again.palette, before.palette);
    EXPECT_EQ(first(again.palette, picture.palette.size()), picture.palette);
    // Refused with status 2, and the message must name the option in conflict: an in-place output
    // keeps its file's name and format.
    result = run("force -p frame.png -k --in-place --format bmp frame.png");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--format"), std::string::npos) << result.err;
    result = run("squeeze -n 8 --format tga frame.png");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("pcx, png, gif, bmp or lbm"), std::string::npos) << result.err;
}

TEST_F(ImageFormats, DamagedFilesAreRefusedByNameWithNothingWritten) {
    const Picture picture = model();
    // A PCX named .png is the PCX it is.
    make("m.png", picture);
    ASSERT_EQ(run("force -p m.png --format pcx m.png").status, 0);
    ASSERT_EQ(shell("cd '" + folder.path + "' && mv F1.pcx real.png"), 0);
    TempFolder out;
    // No --format is given, so the output's ending shows which format the program found: S1.pcx
    // for an input called real.png means the content decided.
    BatchRun result = run("squeeze -n 256 -o '" + out.path + "' real.png");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(exists(out.file("S1.pcx")));
    for (const char *name : {"cut.png", "cut.gif", "cut.bmp", "cut.lbm", "bad.png"}) {
        SCOPED_TRACE(name);
        // Characters from the fourth on are the extension, so "cut.gif" is cut from m.gif, which
        // is made when first needed; m.png is already there and serves bad.png too.
        std::string source = std::string("m.") + (std::string(name).substr(4));
        if (!exists(folder.file(source))) make(source, picture);
        Bytes bytes = read_file(folder.file(source));
        if (std::string(name) == "bad.png")
            bytes.assign(40, 'x'); // no image at all, named .png
        else
            bytes.resize(bytes.size() / 2);
        write_file(folder.file(name), bytes);
        TempFolder empty;
        const std::string before = snapshot(empty);
        // The sound m.png comes first, so the unchanged folder also shows that no output of a good
        // input is written before a later one is refused.
        result = batch(folder, std::string("blend -n 8 -o '") + empty.path + "' m.png " + name);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(name), std::string::npos) << result.err;
        EXPECT_EQ(snapshot(empty), before);
    }
    // An animated GIF, refused with a reason that says so.
    ASSERT_EQ(
        shell("cd '" + folder.path + "' && convert -size 4x4 xc:red xc:blue -colors 2 anim.gif"),
        0);
    result = run("squeeze -n 8 anim.gif");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("animated GIF"), std::string::npos) << result.err;
}

} // namespace
