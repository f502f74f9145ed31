// The batch command over many images, run as a user runs it: Blend -q of
// more than 40 images against a histogram of all of them built here, weights
// and favouring, the error a late colour gets, Squeeze of many images each on
// its own, groups per folder and per run, and the JSON report against a
// recomputation from the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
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

// The name the run without -k gives image k (1 to 40): B1 to B9, then BA on.
std::string held_name(int k, const char *extension) {
    return std::string("B") + static_cast<char>(k <= 9 ? '0' + k : 55 + k) + extension;
}

// Blend -q with -k streams its images (with the default favour given
// explicitly, too) and writes the bytes of the run without -k, which holds
// every image, dithered or not.
TEST_F(BatchMany, StreamedBlendOfFortyWritesTheBytesOfTheUsualRun) {
    const std::string names = write_frames("f", 1, 40, drifting_frame);
    for (const std::string dither : {"", "--dither "}) {
        SCOPED_TRACE(dither);
        std::system(("cd '" + folder.path + "' && rm -rf usual streamed favoured").c_str());
        mkdirs({"usual", "streamed", "favoured"});
        ok("blend -q " + dither + "-n 10 -o usual " + names);
        ok("blend -q -k " + dither + "-n 10 -o streamed " + names);
        ok("blend -q -k --favour 1 " + dither + "-n 10 -o favoured " + names);
        for (int k = 1; k <= 40; k++) {
            EXPECT_EQ(file("usual/" + held_name(k, ".pcx")), file("streamed/" + name_of("f", k)));
            EXPECT_EQ(file("usual/" + held_name(k, ".pcx")), file("favoured/" + name_of("f", k)));
        }
        EXPECT_EQ(file("usual/B1.pal"), file("streamed/palette.pal"));
        EXPECT_EQ(file("usual/B1.pal"), file("favoured/palette.pal"));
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

// Squeeze of 20 images with -k: each output and palette file are those of
// the image squeezed alone, in both modes; one thread and eight tell the
// same messages in the same order.
TEST_F(BatchMany, SqueezeOfTwentyImagesIsEachImageSqueezedAlone) {
    const std::string names = write_frames("s", 31, 50, fire_frame);
    for (const std::string mode : {"", "-q "}) {
        SCOPED_TRACE(mode);
        std::system(("cd '" + folder.path + "' && rm -rf all eight alone").c_str());
        mkdirs({"all", "eight", "alone"});
        const BatchRun one = ok("squeeze -k -s -v -j 1 -n 6 " + mode + "-o all " + names);
        const BatchRun eight = ok("squeeze -k -s -v -j 8 -n 6 " + mode + "-o eight " + names);
        std::string told = eight.err;
        for (size_t at; (at = told.find("eight/")) != std::string::npos;)
            told.replace(at, 6, "all/");
        EXPECT_EQ(one.err, told);
        EXPECT_EQ(one.out, eight.out);
        EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 20);
        for (int k = 31; k <= 50; k++) {
            const std::string image = name_of("s", k);
            const std::string palette = image.substr(0, image.size() - 4) + ".pal";
            ok("squeeze -k -n 6 " + mode + "-o alone " + image);
            EXPECT_EQ(file("all/" + image), file("alone/" + image)) << image;
            EXPECT_EQ(file("all/" + palette), file("alone/" + palette)) << image;
            EXPECT_EQ(file("eight/" + image), file("alone/" + image)) << image;
        }
    }
}

// --per-folder over three folders: each folder's outputs and palette.pal are
// those of a run over that folder alone (Blend), or with that folder's own
// palette.pal (Force, Augment).
TEST_F(BatchMany, PerFolderGivesEachFolderTheRunOfItsOwn) {
    const char *folders[] = {"a", "b", "c"};
    const std::string palettes[] = {"0 0 0\n250 250 250\n200 30 30\n",
                                    "10 20 200\n220 200 10\n30 200 30\n90 90 90\n", "5 5 5\n"};
    struct Job {
        std::string options, alone; // {F}: the folder's palette in the run alone
    };
    const std::vector<Job> jobs = {{"blend -n 6", "blend -n 6"},
                                   {"blend -q -n 6", "blend -q -n 6"},
                                   {"force", "force -p {F}"},
                                   {"augment -q", "augment -q -p {F}"}};
    for (const Job &job : jobs) {
        SCOPED_TRACE(job.options);
        std::system(("cd '" + folder.path + "' && rm -rf a b c alone_a alone_b alone_c").c_str());
        std::string names;
        for (int f = 0; f < 3; f++) {
            mkdirs({folders[f]});
            write_text(folder.file(std::string(folders[f]) + "/palette.pal"), palettes[f]);
            for (int k = 10 * f + 1; k <= 10 * f + 2 + f; k++) {
                const std::string name = std::string(folders[f]) + "/" + name_of("f", k);
                write_file(folder.file(name), pcx_of(drifting_frame(k)));
                names += name + " ";
            }
        }
        // The runs alone, each folder copied first.
        for (int f = 0; f < 3; f++) {
            const std::string copy = std::string("alone_") + folders[f];
            std::system(("cd '" + folder.path + "' && rm -rf " + copy + " && cp -r " + folders[f] +
                         " " + copy)
                            .c_str());
            std::string alone = job.alone;
            const size_t at = alone.find("{F}");
            if (at != std::string::npos) alone.replace(at, 3, copy + "/palette.pal");
            std::string images;
            for (int k = 10 * f + 1; k <= 10 * f + 2 + f; k++)
                images += copy + "/" + name_of("f", k) + " ";
            const bool writes_palette = job.options.rfind("force", 0) != 0;
            ok(alone + " -k --in-place " + (writes_palette ? "-P " + copy + "/palette.pal " : "") +
               images);
        }
        const BatchRun run = ok(job.options + " -k --in-place --per-folder -s " + names);
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
        for (int f = 0; f < 3; f++) {
            const std::string copy = std::string("alone_") + folders[f];
            for (int k = 10 * f + 1; k <= 10 * f + 2 + f; k++)
                EXPECT_EQ(file(std::string(folders[f]) + "/" + name_of("f", k)),
                          file(copy + "/" + name_of("f", k)))
                    << folders[f] << k;
            EXPECT_EQ(file(std::string(folders[f]) + "/palette.pal"), file(copy + "/palette.pal"))
                << folders[f];
        }
    }
}

// --per-folder with -o: each folder of inputs (a, b, c/d and the bare
// names) gets its own folder in -o's, made for it, holding that folder's
// outputs and palette.pal as a run over that folder alone writes them; with
// the folders' images under the same names no file is written twice. An -o
// that does not exist is refused and nothing is made.
TEST_F(BatchMany, PerFolderWithAnOutputFolderGivesEachFolderItsOwnFolderThere) {
    const std::vector<std::string> folders = {"a", "b", "c/d", ""};
    mkdirs({"a", "b", "c", "c/d", "out"});
    std::string names;
    for (size_t f = 0; f < folders.size(); f++) {
        const std::string prefix = folders[f].empty() ? "" : folders[f] + "/";
        for (int k = 1; k <= 2 + static_cast<int>(f % 2); k++) {
            // The same names in every folder, different frames.
            write_file(folder.file(prefix + name_of("f", k)),
                       pcx_of(drifting_frame(10 * static_cast<int>(f) + k)));
            names += prefix + name_of("f", k) + " ";
        }
    }
    for (const std::string mode : {"", "-q "}) {
        SCOPED_TRACE(mode);
        std::system(("cd '" + folder.path + "' && rm -rf out alone && mkdir out").c_str());
        const BatchRun run = ok("blend " + mode + "-k -s -n 6 --per-folder -o out " + names);
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;
        for (size_t f = 0; f < folders.size(); f++) {
            SCOPED_TRACE(folders[f]);
            const std::string prefix = folders[f].empty() ? "" : folders[f] + "/";
            std::string images;
            for (int k = 1; k <= 2 + static_cast<int>(f % 2); k++)
                images += prefix + name_of("f", k) + " ";
            std::system(("cd '" + folder.path + "' && rm -rf alone && mkdir alone").c_str());
            ok("blend " + mode + "-k -n 6 -o alone " + images);
            for (int k = 1; k <= 2 + static_cast<int>(f % 2); k++)
                EXPECT_EQ(file("out/" + prefix + name_of("f", k)), file("alone/" + name_of("f", k)))
                    << k;
            EXPECT_EQ(file("out/" + prefix + "palette.pal"), file("alone/palette.pal"));
        }
    }
    std::system(("cd '" + folder.path + "' && rm -rf out alone && mkdir out").c_str());
    const std::string before = snapshot(folder);
    const BatchRun missing = batch(folder, "blend -k -n 6 --per-folder -o nowhere " + names);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nowhere"), std::string::npos) << missing.err;
    EXPECT_EQ(snapshot(folder), before);
    // A run refused by the check after its folders were made takes them
    // back (only -o's own time of change tells they stood for a moment).
    const auto listing = [&] {
        std::string text;
        FILE *pipe = popen(("cd '" + folder.path + "' && find . | sort").c_str(), "r");
        char buffer[512];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        if (pipe) pclose(pipe);
        return text;
    };
    const std::string listed = listing();
    const BatchRun refused =
        batch(folder, "blend -k -n 6 --per-folder -o out " + names + "b/x.pcx");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("b/x.pcx"), std::string::npos) << refused.err;
    EXPECT_NE(listed.find("./out\n"), std::string::npos) << listed;
    EXPECT_EQ(listing(), listed);
}

// --group-size 4 over 10 frames: runs of 4, 4 and 2, each a run of its own
// with its palette file numbered; for Blend a last run of one joins the one
// before.
TEST_F(BatchMany, GroupSizeCutsTheListIntoRunsOfTheirOwn) {
    write_frames("f", 1, 10, drifting_frame);
    struct Case {
        std::string operation;
        int size;
        std::vector<std::pair<int, int>> runs; // first and last frame of each
    };
    const std::vector<Case> cases = {
        {"blend -q -n 6", 4, {{1, 4}, {5, 8}, {9, 10}}},
        {"blend -n 6", 3, {{1, 3}, {4, 6}, {7, 10}}},
        {"augment -p p.pal", 4, {{1, 4}, {5, 8}, {9, 10}}},
    };
    write_text(folder.file("p.pal"), "0 0 0\n250 250 250\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation);
        std::system(("cd '" + folder.path + "' && rm -rf all run*").c_str());
        mkdirs({"all"});
        std::string names;
        for (int k = 1; k <= 10; k++)
            names += name_of("f", k) + " ";
        const BatchRun run =
            ok(c.operation + " -k -s --group-size " + std::to_string(c.size) + " -o all " + names);
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'),
                  static_cast<long>(c.runs.size()));
        for (size_t r = 0; r < c.runs.size(); r++) {
            const std::string out = "run" + std::to_string(r);
            mkdirs({out});
            std::string images;
            for (int k = c.runs[r].first; k <= c.runs[r].second; k++)
                images += name_of("f", k) + " ";
            ok(c.operation + " -k -o " + out + " " + images);
            for (int k = c.runs[r].first; k <= c.runs[r].second; k++)
                EXPECT_EQ(file("all/" + name_of("f", k)), file(out + "/" + name_of("f", k))) << k;
            EXPECT_EQ(file("all/palette-" + std::to_string(r + 1) + ".pal"),
                      file(out + "/palette.pal"))
                << r;
        }
        EXPECT_FALSE(
            exists(folder.file("all/palette-" + std::to_string(c.runs.size() + 1) + ".pal")));
    }
}

// The number after "KEY": on the line, or -1 when the line has no such key.
double json_number(const std::string &line, const std::string &key) {
    const size_t at = line.find("\"" + key + "\": ");
    if (at == std::string::npos) return -1;
    return std::strtod(line.c_str() + at + key.size() + 4, nullptr);
}

// The report's numbers, recomputed here from the inputs and outputs: per
// image its colours before and after, RMSE and largest error; per entry the
// pixels of the group's outputs that use it.
TEST_F(BatchMany, TheReportsNumbersAreThoseOfTheFilesWritten) {
    const std::string names = write_frames("s", 35, 46, fire_frame);
    mkdirs({"out"});
    ok("blend -q -k -n 10 --group-size 6 --dither -o out --report out/report.json " + names);
    const std::string report = slurp(folder.file("out/report.json"));
    ASSERT_FALSE(report.empty());
    std::map<int, std::vector<int64_t>> uses; // per group, per entry
    std::map<int, std::vector<Rgb>> palettes;
    for (int k = 35; k <= 46; k++) {
        SCOPED_TRACE(k);
        const std::string image = name_of("s", k);
        const size_t at = report.find("{\"input\": \"" + image + "\"");
        ASSERT_NE(at, std::string::npos);
        const std::string line = report.substr(at, report.find('\n', at) - at);
        const Picture input = picture_of(file(image)), output = picture_of(file("out/" + image));
        const int group = k <= 40 ? 0 : 1;
        EXPECT_EQ(json_number(line, "group"), group);
        EXPECT_NE(line.find("\"output\": \"out/" + image + "\""), std::string::npos);
        std::set<uint32_t> before, after;
        double sum = 0;
        int largest = 0;
        uses[group].resize(256);
        palettes[group] = output.palette;
        for (size_t i = 0; i < input.pixels.size(); i++) {
            const Rgb a = input.palette[input.pixels[i]], b = output.palette[output.pixels[i]];
            before.insert(uint32_t(a.r) << 16 | uint32_t(a.g) << 8 | a.b);
            after.insert(uint32_t(b.r) << 16 | uint32_t(b.g) << 8 | b.b);
            sum += squares(a, b);
            largest = std::max(largest, squares(a, b));
            uses[group][output.pixels[i]]++;
        }
        EXPECT_EQ(json_number(line, "colours_before"), static_cast<double>(before.size()));
        EXPECT_EQ(json_number(line, "colours_after"), static_cast<double>(after.size()));
        EXPECT_NEAR(json_number(line, "rmse"), std::sqrt(sum / (3.0 * input.pixels.size())), 1e-4);
        EXPECT_NEAR(json_number(line, "largest_error"), std::sqrt(double(largest)), 1e-4);
        EXPECT_GT(json_number(line, "rmse"), 0.0);
    }
    for (int group = 0; group < 2; group++) {
        const size_t at = report.find("{\"group\": " + std::to_string(group) + ", \"entries\"");
        ASSERT_NE(at, std::string::npos) << group;
        for (int j = 0; j < 256; j++) {
            const std::string start = "{\"index\": " + std::to_string(j) + ", ";
            const size_t entry = report.find(start, at);
            ASSERT_NE(entry, std::string::npos) << group << " " << j;
            const std::string line = report.substr(entry, report.find('\n', entry) - entry);
            EXPECT_EQ(json_number(line, "pixels"), static_cast<double>(uses[group][j]))
                << group << " " << j;
            const Rgb c = palettes[group][j];
            EXPECT_NE(line.find("[" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " +
                                std::to_string(c.b) + "]"),
                      std::string::npos)
                << line;
        }
    }
}

// Groups and reports that cannot be run say why and write nothing.
TEST_F(BatchMany, BadGroupsAndReportsAreRefusedBeforeWork) {
    const std::string names = write_frames("f", 1, 4, drifting_frame);
    const std::string many = write_frames("g", 1, 41, drifting_frame);
    mkdirs({"out"});
    struct Case {
        std::string arguments, message;
        int status;
    };
    const std::vector<Case> cases = {
        {"blend -n 8 --per-folder -o out " + names, "--per-folder is taken only with -k", 2},
        {"blend -n 8 --group-size 2 -o out " + names, "--group-size is taken only with -k", 2},
        {"blend -k -n 8 --group-size 1 -o out " + names,
         "--group-size must be at least 2 for blend", 2},
        {"blend -k -n 8 --group-size 41 -o out " + names, "use -q for more than 40 images", 2},
        {"blend -k -n 8 --per-folder -o out " + many,
         "a run of 41 images (at most 40): use -q "
         "for more than 40 images",
         2},
        {"squeeze -k -n 8 --per-folder -o out " + names,
         "--per-folder and --group-size are not taken by squeeze (each image is its own)", 2},
        {"blend -k -n 8 --group-size 2 -P x.pal -o out " + names,
         "-P is not taken with --per-folder or --group-size", 2},
        {"blend -k --in-place -n 8 --report r.json " + names,
         "--report is not taken with --in-place", 2},
        {"blend -k -n 8 --report nowhere/r.json -o out " + names, "nowhere: No such file", 1},
        {"blend -k -n 8 --report out -o out " + names, "out: ", 2},
        {"force -k --per-folder -o out " + names, "./palette.pal: No such file", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string before = snapshot(folder);
        const BatchRun run = batch(folder, c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.rfind("huesmith-batch: " + c.message, 0), 0u) << run.err;
        EXPECT_EQ(snapshot(folder), before);
    }
}

// A damaged image among 60 (a PNG cut short, which only its decoder finds):
// the streamed Blend names it and writes nothing, on one thread or eight.
TEST_F(BatchMany, ADamagedImageInTheStreamIsNamedAndNothingIsWritten) {
    const std::string names = write_frames("f", 1, 60, drifting_frame);
    const char png_start[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDRcut";
    write_file(folder.file("cut.png"), Bytes(png_start, png_start + sizeof png_start - 1));
    mkdirs({"out"});
    for (const char *jobs : {"1", "8"}) {
        SCOPED_TRACE(jobs);
        const std::string before = snapshot(folder);
        const BatchRun run = batch(folder, std::string("blend -q -k -n 8 -j ") + jobs + " -o out " +
                                               names.substr(0, names.size() / 2) + "cut.png " +
                                               names.substr(names.size() / 2));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "huesmith-batch: cut.png: PNG: end of stream\n");
        EXPECT_EQ(snapshot(folder), before);
    }
}

// The colours ImageMagick finds in an image file, as "r g b" lines, sorted.
std::set<std::string> colours_seen(const std::string &path) {
    std::set<std::string> colours;
    FILE *pipe =
        popen(("convert '" + path + "' -unique-colors -depth 8 txt:- 2>/dev/null").c_str(), "r");
    char line[256];
    while (pipe && std::fgets(line, sizeof line, pipe)) {
        int r = 0, g = 0, b = 0;
        if (std::sscanf(line, "%*d,%*d: (%d,%d,%d", &r, &g, &b) == 3)
            colours.insert(std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
    }
    if (pipe) pclose(pipe);
    return colours;
}

// 45 PNG frames made by ImageMagick, blended with -q -k: every output, as
// ImageMagick reads it, uses only colours of the one palette file, all 12
// of them between the frames; one thread and eight write the same bytes.
TEST_F(BatchMany, PngFramesMadeByAnotherProgramShareOnePalette) {
    write_frames("f", 1, 45, drifting_frame);
    ASSERT_EQ(std::system(("cd '" + folder.path +
                           "' && for f in f0*.pcx; do convert $f ${f%.pcx}.png || exit 1; done")
                              .c_str()),
              0)
        << "ImageMagick is needed";
    mkdirs({"one", "eight"});
    std::string names;
    for (int k = 1; k <= 45; k++) {
        const std::string pcx = name_of("f", k);
        names += pcx.substr(0, pcx.size() - 4) + ".png ";
    }
    ok("blend -q -k -j 1 -n 12 -o one " + names);
    ok("blend -q -k -j 8 -n 12 -o eight " + names);
    const std::string text = slurp(folder.file("one/palette.pal"));
    std::set<std::string> palette;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        palette.insert(text.substr(start, end - start));
    std::set<std::string> used;
    for (int k = 1; k <= 45; k++) {
        const std::string pcx = name_of("f", k);
        const std::string png = pcx.substr(0, pcx.size() - 4) + ".png";
        EXPECT_EQ(file("one/" + png), file("eight/" + png)) << png;
        for (const std::string &colour : colours_seen(folder.file("one/" + png))) {
            EXPECT_TRUE(palette.count(colour)) << png << ": " << colour;
            used.insert(colour);
        }
    }
    EXPECT_EQ(used.size(), 12u);
}

} // namespace
