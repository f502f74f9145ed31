// The streamed Blend (blend -q of more than 40 images, or with weights) with
// keys, pins and the outputs' options, run as a user runs it: frames made by
// Pillow with their own transparency, the streamed run of 40 against the
// usual run of the same 40 byte for byte, and 95 frames read back by Pillow.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/shell.hpp"
#include "tests/unit/batch_command.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using namespace test_shell;

// Writes frames FIRST .. LAST as STEMnnn.png into FOLDER: 16 by 8 pixels of
// eight colours that drift with the frame; index 5, (100, 100, 100), is
// transparent in two frames of three, and index 6 is pure green (the key
// colour of the tests) in one frame of four.
constexpr const char *FRAMES =
    "import sys\n"
    "from PIL import Image\n"
    "folder, stem, first, last = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])\n"
    "for k in range(first, last + 1):\n"
    "    pal = []\n"
    "    for j in range(8):\n"
    "        pal += [(37 * j + 3 * k) % 250, (91 * j + 7 * (k % 9)) % 250,\n"
    "                (53 * j + 11 * (k % 5)) % 250]\n"
    "    pal[15:18] = [100, 100, 100]\n"
    "    if k % 4 == 1: pal[18:21] = [0, 255, 0]\n"
    "    im = Image.new('P', (16, 8))\n"
    "    im.putpalette(pal, 'RGB')\n"
    "    im.putdata([(37 * i + 11 * k + i // 16) % 8 for i in range(128)])\n"
    "    kw = {'bits': 8}\n"
    "    if k % 3 != 0: kw['transparency'] = 5\n"
    "    im.save('%s/%s%03d.png' % (folder, stem, k), **kw)\n";

// Pillow's reading of each file named: its palette, pixels and transparent
// index, one file a line: "t r g b r g b ... | p p p ...".
constexpr const char *DUMP = "import sys\n"
                             "from PIL import Image\n"
                             "for name in sys.argv[1:]:\n"
                             "    im = Image.open(name)\n"
                             "    assert im.mode == 'P', im.mode\n"
                             "    t = im.info.get('transparency', -1)\n"
                             "    if isinstance(t, bytes): t = t.index(0) if 0 in t else -1\n"
                             "    print(t, ' '.join(map(str, im.getpalette())), '|',\n"
                             "          ' '.join(map(str, im.getdata())))\n";

using Colour = std::tuple<int, int, int>;

struct Read {
    int transparent = -1;
    std::vector<Colour> palette;
    std::vector<int> pixels;
};

std::string frame_name(int k) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.png", k);
    return name;
}

class BatchStream : public ::testing::Test {
  protected:
    TempFolder folder;

    void SetUp() override {
        if (shell(PYTHON + " -c 'import PIL' 2>/dev/null") != 0)
            GTEST_SKIP() << "Pillow is not installed";
        ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
        write_text(folder.file("frames.py"), FRAMES);
        write_text(folder.file("dump.py"), DUMP);
    }

    // Frames 1 .. count; their names.
    std::string frames(int count) {
        EXPECT_EQ(shell(PYTHON + " '" + folder.file("frames.py") + "' '" + folder.path + "' f 1 " +
                        std::to_string(count)),
                  0);
        std::string names;
        for (int k = 1; k <= count; k++)
            names += frame_name(k) + " ";
        return names;
    }

    BatchRun ok(const std::string &arguments) {
        BatchRun run = batch(folder, arguments);
        EXPECT_EQ(run.status, 0) << arguments << "\n" << run.err;
        return run;
    }

    void fresh(const std::string &name) {
        shell("cd '" + folder.path + "' && rm -rf '" + name + "' && mkdir '" + name + "'");
    }

    Bytes file(const std::string &name) { return read_file(folder.file(name)); }

    // Pillow's reading of the files (paths in the folder), in their order.
    std::vector<Read> read(const std::vector<std::string> &names) {
        std::string command = "cd '" + folder.path + "' && " + PYTHON + " dump.py";
        for (const std::string &name : names)
            command += " '" + name + "'";
        std::stringstream lines(shell_output(command));
        std::vector<Read> reads;
        for (std::string line; std::getline(lines, line);) {
            std::stringstream words(line);
            Read one;
            words >> one.transparent;
            std::string word;
            std::vector<int> values;
            while (words >> word && word != "|")
                values.push_back(std::stoi(word));
            for (size_t i = 0; i + 2 < values.size(); i += 3)
                one.palette.emplace_back(values[i], values[i + 1], values[i + 2]);
            for (int v; words >> v;)
                one.pixels.push_back(v);
            reads.push_back(one);
        }
        EXPECT_EQ(reads.size(), names.size());
        return reads;
    }
};

// The options of keys and pins, and the outputs' options, each in the
// streamed Blend of 40 frames (forced by --favour 1, the favour every Blend
// gives) and in the usual Blend: the same bytes in every output and in the
// palette file, with and without -q's own diffusion.
TEST_F(BatchStream, StreamedBlendOfFortyWritesTheUsualRunsBytesWithEveryOption) {
    const std::string names = frames(40);
    const std::vector<std::string> options = {
        "",
        "--key-colour '#00FF00'",
        "--key-colour 0,255,0 --key-index 7",
        "--key-index 9",
        "--fixed 0=#FF00FF,255=#000000",
        "--reserve 0-3",
        "--range 16-31",
        "--range 16-31 --fixed 20=#102030 --key-colour '#00FF00' --key-index 16",
        "--dither=bayer4",
        "--dither=atkinson:0.7",
        "--dither=positional --key-colour '#00FF00'",
        "--distance oklab",
        "--distance ciede2000 --dither=sierra-lite",
        "--depth 4",
        "--depth 5,6,5 --reserve 0-3",
        "--sort hue",
        "--sort lightness --fixed 0=#FF00FF",
        "--sort usage",
        "--drop-unused",
        "--sort usage --drop-unused --dither=bayer2 --range 16-31",
        "--depth 12bit --distance oklab --sort usage --drop-unused --key-colour '#00FF00'",
    };
    for (const std::string &option : options) {
        for (const std::string dither : {"", "--dither "}) {
            if (!dither.empty() && option.find("--dither") != std::string::npos) continue;
            const std::string words = "blend -q -n 10 " + dither + option;
            SCOPED_TRACE(words);
            fresh("usual");
            fresh("streamed");
            // Without -k every image is held; with it they are streamed.
            ok(words + " -o usual " + names);
            ok(words + " -k --favour 1 -o streamed " + names);
            for (int k = 1; k <= 40; k++) {
                const std::string held =
                    std::string("B") + static_cast<char>(k <= 9 ? '0' + k : 55 + k) + ".png";
                ASSERT_EQ(file("usual/" + held), file("streamed/" + frame_name(k)))
                    << frame_name(k);
            }
            EXPECT_EQ(file("usual/B1.pal"), file("streamed/palette.pal"));
        }
    }
}

// 95 frames streamed with pins: every output, read back by Pillow, keeps the
// fixed colours at their entries, leaves the reserved and out-of-range
// entries unused, carries its input's transparency as the one transparent
// entry of the input's colour, and the key colour's pixels at their entry.
TEST_F(BatchStream, NinetyFiveFramesKeepThePinsAndEachInputsTransparency) {
    const std::string names = frames(95);
    struct Case {
        std::string options;
        std::vector<std::pair<int, Colour>> fixed; // entries and their colours
        int first, last;                           // the entries the pixels may use
        std::set<int> unused;                      // entries no pixel uses
        int key_entry;                             // of the key colour, or -1
    };
    const Case cases[] = {
        {"--fixed 0=#FF00FF,255=#000000 --reserve 1-3",
         {{0, {255, 0, 255}}, {255, {0, 0, 0}}},
         0,
         255,
         {1, 2, 3},
         -1},
        {"--range 16-31 --fixed 20=#102030 --key-index 16",
         {{20, {16, 32, 48}}, {16, {100, 100, 100}}},
         16,
         31,
         {},
         -1},
        {"--key-colour '#00FF00' --reserve 200-255", {{0, {0, 255, 0}}}, 0, 199, {}, 0},
        // Index 5 is outside the range: the transparency of every frame
        // moves to one entry of the range, not an entry a frame.
        {"--range 16-31", {}, 16, 31, {}, -1},
    };
    const std::vector<Read> inputs = [&] {
        std::vector<std::string> in;
        for (int k = 1; k <= 95; k++)
            in.push_back(frame_name(k));
        return read(in);
    }();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        fresh("out");
        ok("blend -q -k -j 4 -n 12 " + c.options + " -o out " + names);
        std::vector<std::string> out;
        for (int k = 1; k <= 95; k++)
            out.push_back("out/" + frame_name(k));
        const std::vector<Read> outputs = read(out);
        ASSERT_EQ(outputs.size(), 95u);
        std::set<int> transparent;
        for (const Read &got : outputs)
            if (got.transparent >= 0) transparent.insert(got.transparent);
        EXPECT_EQ(transparent.size(), 1u) << "one transparent entry";
        for (size_t k = 0; k < 95; k++) {
            SCOPED_TRACE(frame_name(static_cast<int>(k) + 1));
            const Read &in = inputs[k], &got = outputs[k];
            for (const auto &[entry, colour] : c.fixed) {
                ASSERT_GT(got.palette.size(), size_t(entry));
                EXPECT_EQ(got.palette[size_t(entry)], colour) << "entry " << entry;
            }
            ASSERT_EQ(got.pixels.size(), in.pixels.size());
            EXPECT_EQ(got.transparent >= 0, in.transparent >= 0);
            for (size_t p = 0; p < in.pixels.size(); p++) {
                const int v = got.pixels[p];
                ASSERT_TRUE(v >= c.first && v <= c.last) << "pixel " << p << " at " << v;
                EXPECT_FALSE(c.unused.count(v)) << "pixel " << p << " at " << v;
                const bool transparent = in.pixels[p] == in.transparent;
                ASSERT_EQ(v == got.transparent, transparent) << "pixel " << p;
                if (transparent) {
                    EXPECT_EQ(got.palette[size_t(v)], (Colour{100, 100, 100}));
                } else if (c.key_entry >= 0) {
                    const bool keyed = in.palette[size_t(in.pixels[p])] == Colour{0, 255, 0};
                    ASSERT_EQ(v == c.key_entry, keyed) << "pixel " << p;
                }
            }
        }
    }
}

// 95 frames streamed with the outputs' options, read back by Pillow: at a
// depth of 4 bits every entry the pixels use is a level of that depth
// (v * 17) but the transparent one, which keeps the input's colour; ordered
// by usage with the unused entries dropped, the pixels of all 95 outputs
// together use every entry, and each entry at least as often as the next
// (the transparent entry, which keeps its place, aside); one thread and
// eight write the same bytes.
TEST_F(BatchStream, NinetyFiveFramesTakeTheDepthAndTheOrderOverEveryOutput) {
    const std::string names = frames(95);
    std::vector<std::string> out;
    for (int k = 1; k <= 95; k++)
        out.push_back("out/" + frame_name(k));
    for (const std::string dither : {"--dither=bayer4", "--dither=fs"}) {
        SCOPED_TRACE(dither);
        fresh("out");
        ok("blend -q -k -j 4 -n 12 --depth 4 " + dither + " -o out " + names);
        for (const Read &got : read(out)) {
            for (int v : std::set<int>(got.pixels.begin(), got.pixels.end())) {
                const auto [r, g, b] = got.palette[size_t(v)];
                if (v == got.transparent) {
                    EXPECT_EQ(got.palette[size_t(v)], (Colour{100, 100, 100}));
                    continue;
                }
                EXPECT_TRUE(r % 17 == 0 && g % 17 == 0 && b % 17 == 0)
                    << "entry " << v << ": " << r << " " << g << " " << b;
            }
        }
    }
    for (const std::string dither : {"", "--dither=atkinson "}) {
        SCOPED_TRACE(dither);
        fresh("out");
        ok("blend -q -k -j 8 -n 12 --sort usage --drop-unused " + dither + "-o out " + names);
        const std::vector<Read> outputs = read(out);
        ASSERT_EQ(outputs.size(), 95u);
        const size_t length = outputs[0].palette.size();
        std::vector<uint64_t> usage(length, 0);
        std::set<int> transparent;
        for (const Read &got : outputs) {
            ASSERT_EQ(got.palette, outputs[0].palette) << "one palette";
            if (got.transparent >= 0) transparent.insert(got.transparent);
            for (int v : got.pixels) {
                ASSERT_LT(size_t(v), length);
                usage[size_t(v)]++;
            }
        }
        ASSERT_EQ(transparent.size(), 1u) << "one transparent entry";
        // The order counted on one thread is the order counted on eight.
        fresh("one");
        ok("blend -q -k -j 1 -n 12 --sort usage --drop-unused " + dither + "-o one " + names);
        for (int k = 1; k <= 95; k++)
            ASSERT_EQ(file("one/" + frame_name(k)), file("out/" + frame_name(k))) << k;
        EXPECT_EQ(file("one/palette.pal"), file("out/palette.pal"));
        uint64_t before = UINT64_MAX;
        for (size_t j = 0; j < length; j++) {
            EXPECT_GT(usage[j], 0u) << "entry " << j << " of " << length;
            if (transparent.count(int(j))) continue;
            EXPECT_LE(usage[j], before) << "entry " << j;
            before = usage[j];
        }
    }
}

// 30 frames whose transparent index (5) lies outside --range 16-31: in
// every Blend, both modes, dithered or not, streamed or not, all their
// transparent pixels share one entry of the range, and the range keeps room
// for the frames' colours.
TEST_F(BatchStream, TransparencyMovedIntoTheRangeIsOneEntryInEveryBlend) {
    const std::string names = frames(30);
    std::vector<std::string> out;
    for (int k = 1; k <= 30; k++)
        out.push_back("out/" + frame_name(k));
    for (const std::string mode : {"", "-q ", "-q --dither ", "-q --favour 1 "}) {
        SCOPED_TRACE(mode);
        fresh("out");
        ok("blend -k -n 10 --range 16-31 " + mode + "-o out " + names);
        std::set<int> transparent, used;
        for (const Read &got : read(out)) {
            if (got.transparent >= 0) transparent.insert(got.transparent);
            used.insert(got.pixels.begin(), got.pixels.end());
        }
        ASSERT_EQ(transparent.size(), 1u);
        EXPECT_GE(*transparent.begin(), 16);
        EXPECT_LE(*transparent.begin(), 31);
        EXPECT_GE(used.size(), 8u) << "the frames' colours beside the transparent entry";
    }
}

} // namespace
