// The batch command over many images, run as a user runs it: Blend -q of
// more than 40 images against a histogram of all of them built here, weights
// and favouring, the error a late colour gets, Squeeze of many images each on
// its own, groups per folder and per run, and the JSON report against a
// recomputation from the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "formats/pcx.hpp"
#include "palette/quantize.hpp"
#include "tests/unit/batch_command.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

// An image of palette indices with its palette of 8-bit colours.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<Rgb> palette; // 256 entries
};

// The PCX file of the picture: one line of `width` bytes (even) per row.
Bytes pcx_of(const Picture &picture) {
    Bytes file = header();
    const auto put16 = [&](int at, int value) {
        file[static_cast<size_t>(at)] = static_cast<uint8_t>(value & 0xFF);
        file[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(value >> 8);
    };
    put16(FMT_PCX_X_MAX_AT, picture.width - 1);
    put16(FMT_PCX_Y_MAX_AT, picture.height - 1);
    put16(FMT_PCX_LINE_BYTES_AT, picture.width);
    for (uint8_t p : picture.pixels) {
        if (p >= 0xC0) file.push_back(0xC1);
        file.push_back(p);
    }
    file.push_back(FMT_PCX_PALETTE_MARKER);
    for (int i = 0; i < 256; i++) {
        const Rgb c = i < static_cast<int>(picture.palette.size()) ? picture.palette[i] : Rgb{};
        file.push_back(c.r), file.push_back(c.g), file.push_back(c.b);
    }
    return file;
}

// The picture a PCX file holds (its window's pixels, its 256 colours).
Picture picture_of(const Bytes &file) {
    Picture picture;
    FmtPcxLines lines;
    const char *reason = nullptr;
    if (!fmt_pcx_lines_begin(file.data(), static_cast<int32_t>(file.size()), &lines, &reason)) {
        ADD_FAILURE() << "not a PCX: " << (reason ? reason : "");
        return picture;
    }
    picture.width = lines.width, picture.height = lines.height;
    std::vector<uint8_t> line(static_cast<size_t>(lines.line_bytes));
    for (int y = 0; y < picture.height; y++) {
        EXPECT_TRUE(fmt_pcx_next_line(&lines, line.data(), &reason));
        picture.pixels.insert(picture.pixels.end(), line.begin(), line.begin() + picture.width);
    }
    const uint8_t *tail = file.data() + file.size() - FMT_PCX_PALETTE_SIZE;
    for (int i = 0; i < 256; i++)
        picture.palette.push_back({tail[3 * i], tail[3 * i + 1], tail[3 * i + 2]});
    return picture;
}

int squares(const Rgb &a, const Rgb &b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

std::string name_of(const char *stem, int k) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%03d.pcx", stem, k);
    return name;
}

// Frame k of a scene of 16 by 8 pixels: eight colours that drift with k
// (all 8 bits, never the end marker), so that frames share some colours and
// bring new ones.
Picture drifting_frame(int k) {
    Picture picture{.width = 16, .height = 8, .pixels = {}, .palette = {}};
    for (int j = 0; j < 8; j++)
        picture.palette.push_back({static_cast<uint8_t>((37 * j + 3 * k) % 250),
                                   static_cast<uint8_t>((91 * j + 7 * (k % 9)) % 250),
                                   static_cast<uint8_t>((53 * j + 11 * (k % 5)) % 250)});
    picture.palette.resize(256);
    Sequence random{static_cast<uint32_t>(k)};
    for (int i = 0; i < 16 * 8; i++)
        picture.pixels.push_back(static_cast<uint8_t>(random.next() % (1 + (k + i) % 8)));
    return picture;
}

// One image with its weight, as the test's own histogram counts it.
struct Counted {
    Picture picture;
    uint64_t weight;
};

// The histogram of the images in their order, each colour once in the
// order of its first appearance, and the palette pal_quantize chooses from it.
std::vector<Rgb> palette_at_once(const std::vector<Counted> &images, int wanted) {
    std::vector<PalColourCount> histogram;
    std::map<uint32_t, size_t> place;
    for (const Counted &image : images) {
        int64_t counts[256] = {};
        for (uint8_t p : image.picture.pixels)
            counts[p]++;
        for (int v = 0; v < 256; v++) {
            if (counts[v] == 0) continue;
            const Rgb &c = image.picture.palette[static_cast<size_t>(v)];
            const uint32_t key = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            auto found = place.find(key);
            if (found == place.end()) {
                found = place.emplace(key, histogram.size()).first;
                histogram.push_back({.rgb = {c.r, c.g, c.b}, .count = 0});
            }
            histogram[found->second].count += static_cast<uint32_t>(counts[v] * image.weight);
        }
    }
    uint8_t chosen[256][3];
    int length = 0;
    EXPECT_TRUE(pal_quantize(histogram.data(), static_cast<int32_t>(histogram.size()), nullptr, 0,
                             wanted, chosen, &length));
    std::vector<Rgb> palette;
    for (int j = 0; j < length; j++)
        palette.push_back({chosen[j][0], chosen[j][1], chosen[j][2]});
    return palette;
}

class BatchMany : public ::testing::Test {
  protected:
    TempFolder folder;

    void SetUp() override { ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built"; }

    BatchRun ok(const std::string &arguments, const std::string &input = "") {
        BatchRun run = batch(folder, arguments, input);
        EXPECT_EQ(run.status, 0) << arguments << "\n" << run.err;
        return run;
    }

    void mkdirs(std::initializer_list<std::string> names) {
        for (const std::string &name : names)
            ASSERT_EQ(mkdir(folder.file(name).c_str(), 0755), 0) << name;
    }

    Bytes file(const std::string &name) { return read_file(folder.file(name)); }

    // Writes frames first .. last (included) as STEM001.pcx ...; their names.
    std::string write_frames(const char *stem, int first, int last, Picture (*make)(int)) {
        std::string names;
        for (int k = first; k <= last; k++) {
            write_file(folder.file(name_of(stem, k)), pcx_of(make(k)));
            names += name_of(stem, k) + " ";
        }
        return names;
    }

    // Every output in `out` carries the palette (then the end marker) and
    // maps each pixel to the entry nearest its input colour.
    void expect_outputs(const std::string &out, const char *stem, int first, int last,
                        const std::vector<Rgb> &palette) {
        for (int k = first; k <= last; k++) {
            SCOPED_TRACE(name_of(stem, k));
            const Picture input = picture_of(file(name_of(stem, k)));
            const Picture output = picture_of(file(out + "/" + name_of(stem, k)));
            ASSERT_EQ(output.pixels.size(), input.pixels.size());
            for (size_t j = 0; j < palette.size(); j++)
                ASSERT_TRUE(output.palette[j] == palette[j]) << "entry " << j;
            EXPECT_TRUE(output.palette[palette.size()] == (Rgb{255, 0, 255}));
            for (size_t i = 0; i < input.pixels.size(); i++) {
                const Rgb colour = input.palette[input.pixels[i]];
                int best = 0;
                for (size_t j = 1; j < palette.size(); j++)
                    if (squares(colour, palette[j]) < squares(colour, palette[best]))
                        best = static_cast<int>(j);
                ASSERT_EQ(output.pixels[i], best) << "pixel " << i;
            }
        }
    }
};

// Blend -q of 95 frames with -k: the palette of one histogram of all 95
// built here (the first frame counted ten times), every pixel on its
// nearest entry; one thread and eight write the same bytes.
TEST_F(BatchMany, BlendOfNinetyFiveFramesIsTheQuantizerOverAllOfThemAtOnce) {
    const std::string names = write_frames("f", 1, 95, drifting_frame);
    mkdirs({"one", "eight"});
    const BatchRun run = ok("blend -q -k -s -j 1 -n 12 -o one " + names);
    EXPECT_EQ(run.out, "blend\t95\t12\t12\t96\n");
    ok("blend -q -k -j 8 -n 12 -o eight " + names);
    std::vector<Counted> all;
    for (int k = 1; k <= 95; k++)
        all.push_back({drifting_frame(k), k == 1 ? 10u : 1u});
    const std::vector<Rgb> palette = palette_at_once(all, 12);
    ASSERT_EQ(palette.size(), 12u);
    expect_outputs("one", "f", 1, 95, palette);
    for (int k = 1; k <= 95; k++)
        EXPECT_EQ(file("one/" + name_of("f", k)), file("eight/" + name_of("f", k)));
    EXPECT_EQ(file("one/palette.pal"), file("eight/palette.pal"));
}

// Up to 40 images with the default favour given explicitly take the
// streaming path and write the bytes of the run without it, dithered or not.
TEST_F(BatchMany, StreamedBlendOfFortyWritesTheBytesOfTheUsualRun) {
    const std::string names = write_frames("f", 1, 40, drifting_frame);
    for (const std::string dither : {"", "--dither "}) {
        SCOPED_TRACE(dither);
        std::system(("cd '" + folder.path + "' && rm -rf usual streamed").c_str());
        mkdirs({"usual", "streamed"});
        ok("blend -q -k " + dither + "-n 10 -o usual " + names);
        ok("blend -q -k --favour 1 " + dither + "-n 10 -o streamed " + names);
        for (int k = 1; k <= 40; k++)
            EXPECT_EQ(file("usual/" + name_of("f", k)), file("streamed/" + name_of("f", k)));
        EXPECT_EQ(file("usual/palette.pal"), file("streamed/palette.pal"));
    }
}

// --favour N counts the first N images ten times; --weight W before a name
// and NAME:W in a list count that image W times, over the favour.
TEST_F(BatchMany, FavourAndWeightsAreTheHistogramsCounts) {
    const std::string names = write_frames("f", 1, 50, drifting_frame);
    std::string list;
    for (int k = 3; k <= 50; k++)
        list += name_of("f", k) + (k == 7 ? ":25" : k == 44 ? ":3" : "") + "\n";
    write_text(folder.file("list.txt"), list);
    struct Case {
        std::string arguments;
        std::map<int, uint64_t> weights; // frames whose weight is not 1
    };
    const std::vector<Case> cases = {
        {"--favour 4 " + names, {{1, 10}, {2, 10}, {3, 10}, {4, 10}}},
        {"--favour 0 " + names, {}},
        {"--weight 40 f001.pcx --weight 2 f002.pcx -@ list.txt",
         {{1, 40}, {2, 2}, {7, 25}, {44, 3}}},
        {"--favour 2 f001.pcx f002.pcx -@ list.txt", {{1, 10}, {2, 10}, {7, 25}, {44, 3}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string out = "out" + std::to_string(n++);
        mkdirs({out});
        ok("blend -q -k -n 9 -o " + out + " " + c.arguments);
        std::vector<Counted> all;
        for (int k = 1; k <= 50; k++) {
            const auto found = c.weights.find(k);
            all.push_back({drifting_frame(k), found == c.weights.end() ? 1u : found->second});
        }
        expect_outputs(out, "f", 1, 50, palette_at_once(all, 9));
    }
}

// A scene of 32 by 16 pixels: a sky of 40 blues over the whole frame, and
// from frame 41 on a fire of 8 colours in its lower right quarter.
Picture fire_frame(int k) {
    Picture picture{.width = 32, .height = 16, .pixels = {}, .palette = {}};
    for (int j = 0; j < 40; j++)
        picture.palette.push_back({static_cast<uint8_t>(10 + j), static_cast<uint8_t>(40 + 3 * j),
                                   static_cast<uint8_t>(120 + 3 * j)});
    for (int j = 0; j < 8; j++)
        picture.palette.push_back({static_cast<uint8_t>(250 - 2 * j),
                                   static_cast<uint8_t>(60 + 24 * j),
                                   static_cast<uint8_t>(10 + j)});
    picture.palette.resize(256);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++) {
            const bool fire = k > 40 && x >= 16 && y >= 8;
            picture.pixels.push_back(
                static_cast<uint8_t>(fire ? 40 + (x + y + k) % 8 : (x + 2 * y + k) % 40));
        }
    return picture;
}

// The root mean squared error of the fire's pixels over frames 41 to 80.
double fire_error(const std::function<Bytes(int)> &output) {
    double sum = 0.0, pixels = 0.0;
    for (int k = 41; k <= 80; k++) {
        const Picture input = fire_frame(k), written = picture_of(output(k));
        for (int y = 8; y < 16; y++)
            for (int x = 16; x < 32; x++) {
                const size_t i = static_cast<size_t>(y * 32 + x);
                sum += squares(input.palette[input.pixels[i]], written.palette[written.pixels[i]]);
                pixels += 3;
            }
    }
    return std::sqrt(sum / pixels);
}

// The fire that frames 41 to 80 bring: Blend -q over all 80 gives it
// entries of its own; Blend of the first 40, then Force of the rest to that
// palette, leaves it far off.
TEST_F(BatchMany, AColourThatComesAfterTheFortiethFrameGetsEntriesOfItsOwn) {
    const std::string first = write_frames("s", 1, 40, fire_frame);
    const std::string rest = write_frames("s", 41, 80, fire_frame);
    mkdirs({"all", "forty"});
    ok("blend -q -k -n 16 -o all " + first + rest);
    ok("blend -q -k -n 16 -o forty " + first);
    ok("force -q -k -p forty/palette.pal -o forty " + rest);
    const double all = fire_error([&](int k) { return file("all/" + name_of("s", k)); });
    const double forty = fire_error([&](int k) { return file("forty/" + name_of("s", k)); });
    constexpr double BOUND = 12.0;
    EXPECT_LT(all, BOUND);
    EXPECT_GT(forty, BOUND);
}

// What cannot be run says why and writes nothing.
TEST_F(BatchMany, BadCountsFavoursAndWeightsAreUsageErrors) {
    const std::string names = write_frames("f", 1, 41, drifting_frame);
    write_text(folder.file("zero.txt"), "f001.pcx\nf002.pcx:0\n");
    write_text(folder.file("big.txt"), "f001.pcx\nf002.pcx:1001\n");
    mkdirs({"out"});
    struct Case {
        std::string arguments, message;
    };
    const std::vector<Case> cases = {
        {"blend -k -n 8 -o out " + names,
         "too many images (at most 40): use -q for more than 40 images"},
        {"blend -q -n 8 -o out " + names, "too many images (at most 40 without -k)"},
        {"blend -q -k -n 8 --favour 42 -o out " + names, "--favour 42 is more than the 41 images"},
        {"blend -q -k -n 8 --favour x -o out " + names, "--favour takes a number of images: x"},
        {"blend -k -n 8 --favour 2 -o out f001.pcx f002.pcx",
         "--favour is taken only with blend -q"},
        {"force -q -k -p f001.pcx --weight 2 -o out f002.pcx",
         "--weight is taken only with blend -q"},
        {"blend -q -k -n 8 -o out --weight 0 " + names,
         "WEIGHT must be a number from 1 to 1000: 0"},
        {"blend -q -k -n 8 -o out --weight 2.5 " + names,
         "WEIGHT must be a number from 1 to 1000: 2.5"},
        {"blend -q -k -n 8 -o out " + names + "--weight 3",
         "--weight must stand before an image name"},
        {"blend -q -k -n 8 -o out -@ zero.txt",
         "WEIGHT must be a number from 1 to 1000: f002.pcx:0"},
        {"blend -q -k -n 8 -o out -@ big.txt",
         "WEIGHT must be a number from 1 to 1000: f002.pcx:1001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string before = snapshot(folder);
        const BatchRun run = batch(folder, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("huesmith-batch: " + c.message + "\n", 0), 0u) << run.err;
        EXPECT_EQ(snapshot(folder), before);
    }
}

} // namespace
