// Peer check: images written by ImageMagick go through all four operations of
// the batch command, and ImageMagick reads the outputs back. Every output
// pixel must have the colour its input pixel was mapped to; for Force that
// colour is also worked out here from the palette file alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <sys/wait.h>

#include "palette/imageset.hpp"
#include "palette/operations.hpp"
#include "palette/palfile.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"
#include "tests/support/shell.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using test_shell::shell;
using test_shell::shell_output;

const std::string BATCH = std::string(HS_BINARY_DIR) + "/huesmith-batch";
const std::string SAMPLES = std::string(HS_SOURCE_DIR) + "/samples/";

// Packs a colour into one number that can serve as a map key: (1, 2, 3) becomes 0x010203.
static uint32_t key(const uint8_t *rgb) {
    return uint32_t(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
}

// The image's pixels as ImageMagick decodes them, 3 bytes each.
static Bytes decoded(const std::string &path) {
    // The raw pixels go to a file beside the image, which is removed once it has been read. Each
    // pixel takes three bytes without a header, so input and output can be compared byte by byte.
    const std::string raw = path + ".rgb";
    EXPECT_EQ(shell("convert '" + path + "' -depth 8 'rgb:" + raw + "'"), 0) << path;
    Bytes pixels = read_file(raw);
    std::remove(raw.c_str());
    return pixels;
}

// What each input colour (low bits cleared) becomes in the output, from the
// engine state right before rewriting.
static std::map<uint32_t, uint32_t> colour_map(const PalEngine &engine, int slot) {
    std::map<uint32_t, uint32_t> map;
    const ImageSlot &image = engine.images.slot[slot];
    for (int j = 0; j < 256; j++) {
        const int e = pal_output_index(engine, image.remap[j]);
        // Palette entries with equal colours share a key, and emplace keeps the first of them. The
        // remap value still has to pass through pal_output_index to give the entry that the pixel
        // ends up with.
        map.emplace(key(image.palette + 3 * j), key(engine.merged.colour[e]));
    }
    return map;
}

// Checks every pixel of output against input through the map.
static void expect_mapped(const std::string &input, const std::string &output,
                          const std::map<uint32_t, uint32_t> &map) {
    const Bytes in = decoded(input), out = decoded(output);
    // The loop reads both buffers at the same offset, so their sizes must agree first. An empty
    // pair is ruled out as well, since it would pass without a single comparison.
    ASSERT_EQ(in.size(), out.size()) << output;
    ASSERT_GT(in.size(), 0u);
    int wrong = 0;
    for (size_t p = 0; p < in.size(); p += 3) {
        // The map's keys are colours as the engine loaded them, with the low two bits cleared, so
        // a decoded 203 must become 200 before the lookup.
        const uint8_t cleared[3] = {uint8_t(in[p] & 0xFC), uint8_t(in[p + 1] & 0xFC),
                                    uint8_t(in[p + 2] & 0xFC)};
        const auto found = map.find(key(cleared));
        // A colour missing from the map counts as wrong too. Counting gives one message per image
        // in place of one for each pixel.
        if (found == map.end() || found->second != key(&out[p])) wrong++;
    }
    EXPECT_EQ(wrong, 0) << output << ": pixels of the wrong colour";
}

// Loads the inputs into the engine as the batch command does.
static void load_all(PalEngine &engine, const std::vector<std::string> &inputs) {
    pal_reset(engine);
    PalFailure failure = {};
    for (size_t s = 0; s < inputs.size(); s++)
        ASSERT_EQ(pal_load_image_file(engine, int(s), inputs[s].c_str(), &failure), 1)
            << failure.reason;
    // Loading fills one slot at a time, and the number of images is set separately. The slots
    // follow the order of the inputs, which must match the order on the command line.
    engine.images.count = static_cast<int16_t>(inputs.size());
}

// One folder holds both the generated inputs and the outputs, since run makes it the working
// directory of the command. Inputs 0 to 3 are written by ImageMagick and input 4 is a sample from
// the source tree.
class PalPeer : public Engine {
  protected:
    TempFolder folder;
    std::vector<std::string> inputs;

    void SetUp() override {
        // Without ImageMagick there is nothing to compare with, so the tests are skipped and do
        // not fail. A batch program that was not built is a failure.
        if (shell("command -v convert >/dev/null && command -v identify >/dev/null") != 0)
            GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
        const char *sources[] = {"-seed 3 -size 80x60 plasma:fractal", "rose:", "logo: -resize 25%",
                                 "-size 64x48 gradient:red-blue"};
        for (int i = 0; i < 4; i++) {
            const std::string path = folder.file("im" + std::to_string(i) + ".pcx");
            ASSERT_EQ(
                shell(std::string("convert ") + sources[i] + " -colors 200 'PCX:" + path + "'"), 0);
            // Confirms that the file really is a palette image with 8 bits per index, so that a
            // different encoding shows up here and not as wrong colours later.
            EXPECT_EQ(shell_output("identify -format '%r %z' '" + path + "'"),
                      "PseudoClass sRGB  8")
                << path;
            inputs.push_back(path);
        }
        inputs.push_back(SAMPLES + "photo1.pcx");
    }
    // Because of the change of directory, an argument such as S1.pal names a file that an earlier
    // run left there. A nonzero exit code fails the test.
    void run(const std::string &arguments) {
        ASSERT_EQ(
            shell("cd '" + folder.path + "' && '" + BATCH + "' " + arguments + " 2>/dev/null"), 0)
            << arguments;
    }
};

TEST_F(PalPeer, SqueezedImageShowsItsMappedColours) {
    run("squeeze -n 40 " + inputs[0]);
    // The engine repeats in this process what the command has just done, with the same target of
    // 40. Its remap table then says which colour each output pixel should have.
    load_all(engine, {inputs[0]});
    pal_set_target_length(engine, 40);
    pal_squeeze_reduce(engine);
    pal_mark_end(engine);
    expect_mapped(inputs[0], folder.file("S1.pcx"), colour_map(engine, 0));
}

TEST_F(PalPeer, BlendedImagesShareOnePaletteAndShowTheirMappedColours) {
    std::string arguments = "blend -n 120";
    for (const std::string &input : inputs)
        arguments += " " + input;
    run(arguments);
    load_all(engine, inputs);
    pal_set_target_length(engine, 120);
    // Reduction is for a merged list above the target only. The end marker follows in either case,
    // before the map is taken.
    if (pal_blend_needs_reduction(engine)) pal_blend_reduce(engine);
    pal_mark_end(engine);
    const Bytes first = read_file(folder.file("B1.pcx"));
    for (size_t s = 0; s < inputs.size(); s++) {
        char name[PAL_OUTPUT_NAME_SIZE];
        pal_output_name(name, "Blended", int(s));
        expect_mapped(inputs[s], folder.file(name), colour_map(engine, int(s)));
        const Bytes out = read_file(folder.file(name));
        // The last 768 bytes are the palette, and they must be identical in the five outputs. The
        // first output is compared with itself.
        EXPECT_TRUE(std::equal(out.end() - 768, out.end(), first.end() - 768)) << name;
    }
}

TEST_F(PalPeer, ForcedImagesShowTheNearestColourOfThePaletteFile) {
    // This run has to come first, because it writes the S1.pal that the force command reads.
    run("squeeze -n 30 " + inputs[1]);
    run("force -p S1.pal " + inputs[0] + " " + inputs[2]);
    // The palette file, read here line by line.
    std::vector<std::array<int, 3>> palette;
    FILE *file = std::fopen(folder.file("S1.pal").c_str(), "r");
    ASSERT_NE(file, nullptr);
    int r, g, b;
    // Reading ends at the terminator or at the end of the file, so the marker colour does not
    // become a candidate.
    while (std::fscanf(file, "%d %d %d", &r, &g, &b) == 3 && !(r == 255 && g == 0 && b == 255))
        palette.push_back({r, g, b});
    std::fclose(file);
    ASSERT_GT(palette.size(), 1u);
    for (int s = 0; s < 2; s++) {
        const std::string input = inputs[s == 0 ? 0 : 2];
        const Bytes in = decoded(input), out = decoded(folder.file(s == 0 ? "F1.pcx" : "F2.pcx"));
        ASSERT_EQ(in.size(), out.size());
        int wrong = 0;
        for (size_t p = 0; p < in.size(); p += 3) {
            long best = -1;
            size_t nearest = 0;
            for (size_t j = 0; j < palette.size(); j++) {
                long d = 0;
                for (int k = 0; k < 3; k++) {
                    // The distance is taken from the input colour with its low bits cleared, as
                    // the engine sees it. The raw value could lie nearer to another entry.
                    const long diff = palette[j][k] - (in[p + k] & 0xFC);
                    d += diff * diff;
                }
                // The strict comparison keeps the lowest index when two entries are equally near,
                // which is the rule the engine follows for default entries.
                if (best < 0 || d < best) best = d, nearest = j;
            }
            for (int k = 0; k < 3; k++)
                wrong += out[p + k] != palette[nearest][k];
        }
        EXPECT_EQ(wrong, 0) << input;
    }
}

TEST_F(PalPeer, AugmentedImagesShowTheirMappedColours) {
    const std::string palette = SAMPLES + "shapes.pcx";
    run("augment -p " + palette + " " + inputs[3] + " " + inputs[2]);
    pal_reset(engine);
    PalFailure failure = {};
    // The palette is read after the reset and before the fit that extends it. Its name ends in a
    // lower-case x, so it is taken from the tail of the PCX file.
    ASSERT_EQ(pal_read_default_palette(engine, palette.c_str(), &failure), 1);
    // The same order as on the command line, so slot 0 belongs to A1.pcx and slot 1 to A2.pcx. The
    // order also matters for the result, as both images compete for the free entries.
    std::vector<std::string> pair = {inputs[3], inputs[2]};
    for (size_t s = 0; s < 2; s++)
        ASSERT_EQ(pal_load_image_file(engine, int(s), pair[s].c_str(), &failure), 1);
    engine.images.count = 2;
    pal_augment_fit(engine);
    pal_mark_end(engine);
    expect_mapped(inputs[3], folder.file("A1.pcx"), colour_map(engine, 0));
    expect_mapped(inputs[2], folder.file("A2.pcx"), colour_map(engine, 1));
}

} // namespace
