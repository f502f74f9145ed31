// Exact colours, keys and pins through the batch command, as a user meets
// them: sprites made by Pillow, outputs read back by Pillow (each pixel's
// colour, the palette, the transparent index).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/fileio.hpp"
#include "formats/images.hpp"
#include "tests/support/pillow_indexed.hpp"
#include "tests/support/shell.hpp"
#include "tests/unit/batch_command.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using namespace test_shell;

using Colour = test_pillow::PillowColour;
using Picture = test_pillow::PillowIndexed;

// The 11-colour sprite of game art: magenta (255, 0, 255) for its key,
// (254, 0, 254) beside it (one VGA colour with it), colours with low bits set.
const std::vector<Colour> SPRITE = {{255, 0, 255}, {17, 33, 201},  {250, 250, 250}, {1, 2, 3},
                                    {128, 64, 32}, {99, 199, 255}, {254, 0, 254},   {70, 140, 210},
                                    {33, 66, 99},  {200, 10, 90},  {5, 250, 130}};

// Each test gets a fresh temporary folder and talks to the batch command only through files, exit
// status and messages. Pillow writes the inputs and mostly reads the outputs, so an error shared
// by the program's own reader and writer cannot hide.
class Keys : public ::testing::Test {
  protected:
    // Both the place of the inputs made here and the folder the command is run in, so arguments
    // can name files without a path; outputs land here too unless -o names another folder.
    TempFolder folder;

    void SetUp() override {
        // Without Pillow there is nothing to test with, so the test is skipped. A missing batch
        // command, in contrast, fails it: a fatal failure in SetUp keeps the test's body from
        // running.
        if (shell(PYTHON + " -c 'import PIL' 2>/dev/null") != 0)
            GTEST_SKIP() << "Pillow is not installed";
        ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
    }

    // Pillow's reading of the file at path.
    Picture read(const std::string &path) { return test_pillow::pillow_read_indexed(PYTHON, path); }

    // A sprite of the colours (w by h, pixel p of colour p % n, or as given).
    Picture make(const std::string &name, const std::vector<Colour> &colours, int transparent = -1,
                 std::vector<int> pixels = {}, int width = 11, int height = 6) {
        Picture picture;
        picture.width = width, picture.height = height, picture.palette = colours;
        picture.transparent = transparent;
        // With the default 11 by 6 pixels and the 11 colours of SPRITE, pixel p gets colour p %
        // 11: each row runs through all colours and each colour appears six times.
        if (pixels.empty())
            for (int p = 0; p < width * height; p++)
                pixels.push_back(p % int(colours.size()));
        picture.pixels = pixels;
        // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns
        // a value. The test goes on after a failed write.
        EXPECT_EQ(test_pillow::pillow_write_indexed(PYTHON, folder.file(name), picture), 0) << name;
        return picture;
    }

    BatchRun run(const std::string &arguments) { return batch(folder, arguments); }
};

// Writes the colours in order, so a colour's place in the list is its palette index. A line reads
// like "255 0 255", a tab, and a name that is the same for every entry.
void write_gimp(const TempFolder &folder, const std::string &name,
                const std::vector<Colour> &colours) {
    std::string text = "GIMP Palette\nName: game\n#\n";
    for (const auto &[r, g, b] : colours)
        text += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\tc\n";
    write_text(folder.file(name), text);
}

// ---------------------------------------------------------------------------
// Exact colours
// ---------------------------------------------------------------------------

TEST_F(Keys, ASpriteThatFitsComesBackToTheBitInEveryOperationAndMode) {
    // Eleven colours fit every length asked, down to exactly 11, so no operation has cause to
    // change one. The two magentas are the hard part: they must come back as two colours though
    // they are one at VGA precision.
    const Picture sprite = make("sprite.png", SPRITE);
    write_gimp(folder, "game.gpl", SPRITE);
    for (const char *arguments : {"squeeze -n 16", "squeeze -q -n 256", "squeeze -q -n 11",
                                  "blend -n 32", "force -p game.gpl", "force -q -p game.gpl",
                                  "augment -p game.gpl", "augment -q -p game.gpl"}) {
        SCOPED_TRACE(arguments);
        TempFolder out;
        const std::string words = arguments;
        // Blend works on two images or more. Naming the same sprite twice adds no colour, so the
        // palette still fits.
        const std::string extra = words.starts_with("blend") ? " sprite.png" : "";
        const std::string file = words.starts_with("force") ? "" : " -P p.gpl";
        const BatchRun result = run(words + file + " -o '" + out.path + "' sprite.png" + extra);
        ASSERT_EQ(result.status, 0) << result.err;
        // Outputs are named by the operation's first letter in upper case and a number: squeeze
        // gives S1.png.
        const std::string first = std::string(1, char(std::toupper(arguments[0]))) + "1.png";
        const std::string name = std::string(arguments).starts_with("force") ? "F1.png" : first;
        const Picture got = read(out.file(name));
        ASSERT_EQ(got.pixels.size(), sprite.pixels.size());
        // Colours are compared, not indices: an operation may renumber the palette as long as each
        // pixel keeps its colour.
        for (size_t p = 0; p < got.pixels.size(); p++)
            ASSERT_EQ(got.at(p), sprite.at(p)) << "pixel " << p;
    }
}

TEST_F(Keys, ForceWritesTheGivenPalettesEightBitsOverTheImagesNearColours) {
    // The image's colours are one VGA step off the palette's: the output
    // palette is the GIMP file's own, every entry as the file gives it.
    const std::vector<Colour> given = {{255, 0, 255}, {17, 17, 17}, {201, 99, 3}};
    make("in.png", {{253, 1, 254}, {18, 16, 19}, {200, 98, 2}});
    write_gimp(folder, "game.gpl", given);
    ASSERT_EQ(run("force -p game.gpl in.png").status, 0);
    const Picture got = read(folder.file("F1.png"));
    ASSERT_GE(got.palette.size(), 3u);
    // Only the first three entries are compared, since the palette read back may be longer than
    // the one given.
    EXPECT_EQ(std::vector<Colour>(got.palette.begin(), got.palette.begin() + 3), given);
    // All three entries must be in use, which shows that the near colours went to different
    // entries and none was drawn to another's.
    EXPECT_EQ(std::set<int>(got.pixels.begin(), got.pixels.end()), (std::set<int>{0, 1, 2}));
}

// ---------------------------------------------------------------------------
// Keys and pins
// ---------------------------------------------------------------------------

// 40 colours, some one step apart, colour 5 the transparent one beside a
// near opaque one (6).
std::vector<Colour> many_colours() {
    std::vector<Colour> colours;
    // The steps spread the colours over the cube, wrapping at 256: i = 1 gives (37, 51, 91), i =
    // 39 gives (163, 213, 221). As 37 is odd, the red values of the 40 all differ before entries 5
    // and 6 are replaced.
    for (int i = 0; i < 40; i++)
        colours.emplace_back((i * 37) % 256, (i * 11 + 40) % 256, (i * 91) % 256);
    colours[5] = {100, 100, 100};
    colours[6] = {101, 100, 100};
    return colours;
}

// Each operation in both modes, its output's name and the extra words it needs.
struct Operation {
    std::string words, output;
};
// The tests put "in.png" after these words, so the blend lines, which already name it, get the two
// images they need. The force and augment lines expect the test to have written small.gpl into the
// folder first.
const Operation OPERATIONS[] = {
    {"squeeze -n 8", "S1.png"},
    {"squeeze -q -n 8", "S1.png"},
    {"squeeze -q --dither -n 8", "S1.png"},
    {"blend -n 8 in.png", "B1.png"},
    {"blend -q -n 8 in.png", "B1.png"},
    {"force -p small.gpl", "F1.png"},
    {"force -q -p small.gpl", "F1.png"},
    {"force -q --dither -p small.gpl", "F1.png"},
    {"augment -p small.gpl", "A1.png"},
    {"augment -q -p small.gpl", "A1.png"},
    {"augment -q --dither=0.5 -p small.gpl", "A1.png"},
};

TEST_F(Keys, APngsTransparencyIsOneEntryAtItsIndexThroughEveryOperation) {
    // 40 by 8 pixels give one pixel of each colour in every row, so the transparent colour 5 and
    // its neighbour 6 each appear eight times.
    const Picture in = make("in.png", many_colours(), 5, {}, 40, 8);
    write_gimp(folder, "small.gpl", {{0, 0, 0}, {255, 255, 255}, {200, 40, 40}, {40, 40, 200}});
    for (const std::string index : {"", "9"}) {
        for (const Operation &op : OPERATIONS) {
            const std::string words =
                op.words + (index.empty() ? "" : " --key-index " + index) + " in.png";
            SCOPED_TRACE(words);
            TempFolder out;
            const BatchRun result = run(words + " -o '" + out.path + "'");
            ASSERT_EQ(result.status, 0) << result.err;
            const Picture got = read(out.file(op.output));
            // Without --key-index the transparent entry stays at the source's index 5; with it, it
            // moves to 9.
            const int want = index.empty() ? 5 : 9;
            EXPECT_EQ(got.transparent, want) << "read back by Pillow as transparent";
            ASSERT_GT(got.palette.size(), size_t(want));
            EXPECT_EQ(got.palette[size_t(want)], (Colour{100, 100, 100}));
            ASSERT_EQ(got.pixels.size(), in.pixels.size());
            // The equality works both ways: each transparent pixel must land on the wanted entry,
            // and no other pixel may, not even colour 6, which differs from it by one step of red.
            for (size_t p = 0; p < in.pixels.size(); p++)
                ASSERT_EQ(got.pixels[p] == want, in.pixels[p] == 5) << "pixel " << p;
        }
    }
}

TEST_F(Keys, AKeyColourIsNeverMergedWithItsNearestColour) {
    std::vector<Colour> colours = many_colours();
    // The key and its neighbour (251, 0, 252) are a few steps apart, an obvious pair to merge when
    // going from 40 colours to 8. The palette file below adds a second temptation, (252, 0, 252),
    // for force and augment.
    colours[3] = {255, 0, 255};
    colours[4] = {251, 0, 252};
    const Picture in = make("in.png", colours, -1, {}, 40, 8);
    write_gimp(folder, "small.gpl", {{0, 0, 0}, {255, 255, 255}, {252, 0, 252}, {40, 40, 200}});
    for (const char *key : {"--key-colour '#FF00FF'", "--key-colour 255,0,255 --key-index 7"}) {
        for (const Operation &op : OPERATIONS) {
            const std::string words = op.words + " " + key + " in.png";
            SCOPED_TRACE(words);
            TempFolder out;
            const BatchRun result = run(words + " -o '" + out.path + "'");
            ASSERT_EQ(result.status, 0) << result.err;
            const Picture got = read(out.file(op.output));
            // The digit 7 occurs only in the key that carries --key-index 7. Without an index the
            // key is expected at entry 0.
            const int want = std::string(key).find("7") != std::string::npos ? 7 : 0;
            // A key given by colour only reserves its entry; the output must not mark it
            // transparent, so Pillow reports no transparent index.
            EXPECT_EQ(got.transparent, -1) << "an opaque key";
            ASSERT_GT(got.palette.size(), size_t(want));
            EXPECT_EQ(got.palette[size_t(want)], (Colour{255, 0, 255}));
            for (size_t p = 0; p < in.pixels.size(); p++)
                ASSERT_EQ(got.pixels[p] == want, in.pixels[p] == 3) << "pixel " << p;
        }
    }
}

TEST_F(Keys, FixedReservedAndRangedEntriesHoldInEveryOperation) {
    const Picture in = make("in.png", many_colours(), -1, {}, 40, 8);
    // Here small.gpl fills all 256 entries, unlike the four colours in the other tests, so force
    // and augment have no free entry for the pins and must keep the pixels off entries the palette
    // itself occupies.
    std::vector<Colour> wide;
    for (int i = 0; i < 256; i++)
        wide.emplace_back(i, (i * 7) % 256, 255 - i);
    write_gimp(folder, "small.gpl", wide);
    struct Case {
        std::string options;
        std::set<int> allowed; // the entries pixels may use; empty: any
        std::map<int, Colour> entries;
    };
    // Both ends count: the range 16-31 is sixteen entries, and reserving 0-3 leaves 4 to 255.
    std::set<int> sixteen, above_three;
    for (int i = 16; i <= 31; i++)
        sixteen.insert(i);
    for (int i = 4; i < 256; i++)
        above_three.insert(i);
    // Each case runs with all eleven operations. The last one pins a colour inside the range, at
    // 20, where #102030 is (16, 32, 48), so pins and range have to share the same sixteen entries.
    const Case cases[] = {
        {"--fixed 0=#FF00FF,255=#000000", {}, {{0, {255, 0, 255}}, {255, {0, 0, 0}}}},
        {"--reserve 0-3", above_three, {}},
        {"--range 16-31", sixteen, {}},
        {"--range 16-31 --fixed 20=#102030", sixteen, {{20, {16, 32, 48}}}},
    };
    for (const Case &c : cases) {
        for (const Operation &op : OPERATIONS) {
            const std::string words = op.words + " " + c.options + " in.png";
            SCOPED_TRACE(words);
            TempFolder out;
            const BatchRun result = run(words + " -o '" + out.path + "'");
            ASSERT_EQ(result.status, 0) << result.err;
            const Picture got = read(out.file(op.output));
            for (const auto &[index, colour] : c.entries) {
                ASSERT_GT(got.palette.size(), size_t(index));
                EXPECT_EQ(got.palette[size_t(index)], colour) << "entry " << index;
            }
            // What counts is which entries the pixels use; reserved entries may still exist in the
            // palette.
            const std::set<int> used(got.pixels.begin(), got.pixels.end());
            for (int v : used) {
                if (!c.allowed.empty()) {
                    EXPECT_TRUE(c.allowed.count(v)) << "entry " << v;
                }
            }
            // The default mode's merging cannot reach 8 on colours this far
            // apart ("Well; I tried"); -q gives 8, the fixed ones among them.
            const bool chooses = op.words.starts_with("squeeze") || op.words.starts_with("blend");
            // The search is for "-q" with its hyphen, as the word squeeze has a q of its own.
            // Force and augment are left out because their length comes from the palette, not from
            // -n.
            if (chooses && op.words.find("-q") != std::string::npos) {
                EXPECT_LE(used.size(), 8u) << "the fixed colours count in the length";
            }
        }
    }
}

// The pins are chosen to show rounding: (1, 2, 3) and (3, 3, 3) would both turn into black if
// their low two bits were cleared, and 255 would become 252.
TEST_F(Keys, PcxOutputsOfTheDefaultModeKeepThePinsExactAndCountThemInTheLength) {
    // photo1 does not reach 16 colours: the message counts the pins with the
    // colours, against the length asked.
    const BatchRun result = run("squeeze -n 16 --fixed 1=#FF00FF,255=#010203 --key-colour 3,3,3 "
                                "--key-index 7 -P S1.gpl '" +
                                SAMPLES + "photo1.pcx'");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string tried = "huesmith-batch: Well; I tried: ";
    // rfind with position 0 finds the text only at the very start, so nothing may be printed
    // before this message.
    ASSERT_EQ(result.err.rfind(tried, 0), 0u) << result.err;
    // stoi stops at the first character that is no digit, so it takes just the count in front of "
    // colours".
    const int reached = std::stoi(result.err.substr(tried.size()));
    EXPECT_GT(reached, 16);
    EXPECT_NE(result.err.find(" colours, not 16\n"), std::string::npos) << result.err;
    const Bytes file = read_file(folder.file("S1.pcx"));
    ASSERT_GT(file.size(), 768u);
    // A PCX of 256 colours ends with its palette, 256 entries of three bytes. Entry 7, for
    // example, starts 21 bytes into it.
    const uint8_t *palette = file.data() + file.size() - 768;
    const auto entry = [&](int i) {
        return Colour{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    };
    EXPECT_EQ(entry(1), (Colour{255, 0, 255}));
    EXPECT_EQ(entry(7), (Colour{3, 3, 3}));
    EXPECT_EQ(entry(255), (Colour{1, 2, 3}));
    // The colours reached, pins included, fill the palette from entry 0. Entries 1 and 7 are
    // skipped as exact pins; the loop relies on the count staying below 256, since entry 255 holds
    // (1, 2, 3) and would fail the check.
    for (int i = 0; i < reached; i++) {
        if (i == 1 || i == 7) continue;
        const auto [r, g, b] = entry(i);
        EXPECT_EQ((r | g | b) & 3, 0) << "entry " << i << " keeps VGA precision";
    }
}

// Every mode is combined with every format, fifteen runs in all. The outputs are read back by the
// program's own loader, whose origin record tells whether the file itself named a transparent
// index.
TEST_F(Keys, TransparencyIsWrittenBackInEachFormatAsThatFormatKeepsIt) {
    const Picture in = make("in.png", many_colours(), 5, {}, 40, 8);
    for (const char *mode : {"", " -q", " -q --dither"}) {
        for (const char *format : {"png", "gif", "lbm", "bmp", "pcx"}) {
            const std::string words =
                std::string("squeeze -n 8") + mode + " --key-index 200 --format " + format;
            SCOPED_TRACE(words);
            TempFolder out;
            const BatchRun result = run(words + " -o '" + out.path + "' in.png");
            ASSERT_EQ(result.status, 0) << result.err;
            const std::string path = out.file(std::string("S1.") + format);
            PalBuffer buffer;
            int32_t size = 0;
            FmtImageOrigin origin;
            PalFailure failure = {};
            ASSERT_EQ(fmt_image_load_file(path.c_str(), &buffer, &size, &origin, &failure), 1)
                << failure.reason;
            // For png, gif and lbm the index has to come back as 200. For bmp and pcx the loader
            // must report -1, yet the checks below still demand the colour and its pixels at entry
            // 200.
            const bool kept = std::string(format) == "png" || std::string(format) == "gif" ||
                              std::string(format) == "lbm";
            EXPECT_EQ(origin.transparent, kept ? 200 : -1);
            // The pixels as read: the transparent ones at 200, of its colour.
            FmtPcxImage image;
            ASSERT_EQ(fmt_image_read_pixels_file(path.c_str(), &image, &failure), 1);
            EXPECT_EQ((Colour{image.palette[200][0], image.palette[200][1], image.palette[200][2]}),
                      (Colour{100, 100, 100}));
            for (size_t p = 0; p < in.pixels.size(); p++)
                ASSERT_EQ(image.pixels[p] == 200, in.pixels[p] == 5) << "pixel " << p;
        }
    }
}

TEST_F(Keys, InTheBestQualityModeAPcxsKeyIsItsExactColourOnly) {
    // (253, 0, 254) is the key at VGA precision, not at 8 bits.
    const Picture in = make("in.pcx", {{255, 0, 255}, {253, 0, 254}, {10, 200, 30}, {90, 90, 90}});
    for (const char *mode : {"-q", "-q --dither"}) {
        SCOPED_TRACE(mode);
        TempFolder out;
        const BatchRun result = run(std::string("squeeze ") + mode +
                                    " -n 8 --key-colour '#FF00FF' --key-index 3 --format png -o '" +
                                    out.path + "' in.pcx");
        ASSERT_EQ(result.status, 0) << result.err;
        const Picture got = read(out.file("S1.png"));
        for (size_t p = 0; p < in.pixels.size(); p++) {
            // Entry 3 is held by (90, 90, 90) in the input. The key has to take it over, and that
            // colour must move elsewhere without changing, which the next check confirms.
            ASSERT_EQ(got.pixels[p] == 3, in.pixels[p] == 0) << "pixel " << p;
            ASSERT_EQ(got.at(p), in.at(p)) << "pixel " << p;
        }
    }
}

TEST_F(Keys, AugmentInGroupsOf40CarriesTheExactColoursFromGroupToGroup) {
    const Picture sprite = make("s0.png", SPRITE);
    // The starting palette's one colour is not in the sprite, so it has to be carried along and
    // counted beside the sprite's eleven.
    write_gimp(folder, "one.gpl", {{9, 9, 9}});
    std::string names = "s0.png";
    // Together with s0.png this makes 41 images, one more than a group of 40, so that s40.png
    // falls alone into a second group.
    for (int k = 1; k <= 40; k++) {
        const std::string name = std::string("s").append(std::to_string(k)).append(".png");
        ASSERT_EQ(shell("cp '" + folder.file("s0.png") + "' '" + folder.file(name) + "'"), 0);
        names += " " + name;
    }
    TempFolder out;
    // With -k the outputs keep the names of their inputs, so they must go to another folder to
    // leave the sprites as they are.
    const BatchRun result = run("augment -k -p one.gpl -P all.gpl -o '" + out.path + "' " + names);
    ASSERT_EQ(result.status, 0) << result.err;
    // The first and last image of the first group and the only one of the second: the places where
    // the handing over between groups would show.
    for (const char *name : {"s0.png", "s39.png", "s40.png"}) {
        SCOPED_TRACE(name);
        const Picture got = read(out.file(name));
        ASSERT_EQ(got.pixels.size(), sprite.pixels.size());
        for (size_t p = 0; p < got.pixels.size(); p++)
            ASSERT_EQ(got.at(p), sprite.at(p)) << "pixel " << p;
        // One colour from one.gpl and eleven from the sprite make 12. A larger palette would mean
        // that the second group did not recognise the exact colours and added them again.
        EXPECT_EQ(got.palette.size(), 12u) << "the last group finds its colours, adds none";
    }
}

} // namespace
