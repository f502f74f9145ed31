// The batch command's best-quality mode (-q) and its error diffusion
// (--dither), run as a user runs them, the outputs opened by ImageMagick:
// exactly the colours asked for, all 8 bits of every colour, the first image
// of a Blend favoured, Augment's default entries kept in place, dithered
// pixels inside the written palette, and the usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "formats/pcx.hpp"
#include "palette/operations.hpp"
#include "palette/quality.hpp"
#include "palette/state.hpp"
#include "palette/messages.hpp"
#include "tests/unit/batch_command.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

using Colour = std::vector<int>; // red, green, blue

// A PCX file of width x height pixels (indices), every pixel a run of one.
Bytes image_file(int width, int height, const std::vector<int> &pixels,
                 const std::vector<Rgb> &palette) {
    Bytes codes;
    for (int p : pixels)
        codes.push_back(FMT_PCX_RUN_OF_ONE), codes.push_back(static_cast<uint8_t>(p));
    Bytes file = pcx(codes, palette);
    const int fields[][2] = {{FMT_PCX_X_MAX_AT, width - 1},
                             {FMT_PCX_Y_MAX_AT, height - 1},
                             {FMT_PCX_LINE_BYTES_AT, width}};
    for (const auto &field : fields) {
        file[field[0]] = static_cast<uint8_t>(field[1] & 0xFF);
        file[field[0] + 1] = static_cast<uint8_t>(field[1] >> 8);
    }
    return file;
}

// A width x height image of the colours, in bands of equal size.
Bytes bands_file(int width, int height, const std::vector<Rgb> &colours) {
    std::vector<int> pixels;
    // The division spreads the indices evenly in row order. For 10 x 10 pixels and 5 colours,
    // pixels 0 to 19 get index 0 and pixel 99 gets 495 / 100 = 4.
    for (int i = 0; i < width * height; i++)
        pixels.push_back(static_cast<int>(i * colours.size() / (width * height)));
    return image_file(width, height, pixels, colours);
}

// The standard output of a shell command.
std::string output_of(const std::string &command) {
    std::string text;
    FILE *pipe = popen(command.c_str(), "r");
    char chunk[4096];
    // Appending by length keeps zero bytes, which raw pixel output may contain. If the pipe cannot
    // be opened the result is an empty string.
    while (pipe && !std::feof(pipe)) {
        const size_t n = std::fread(chunk, 1, sizeof chunk, pipe);
        text.append(chunk, n);
    }
    if (pipe) pclose(pipe);
    return text;
}

// The colour of every pixel as ImageMagick reads the file, row by row.
std::vector<Colour> magick_pixels(const std::string &path) {
    const std::string bytes = output_of("convert '" + path + "' -depth 8 rgb:-");
    std::vector<Colour> colours;
    // The casts matter where char is signed: without them a component of 200 would come out as
    // -56. Bytes that do not complete a pixel are dropped, and a failed convert gives an empty
    // list.
    for (size_t at = 0; at + 3 <= bytes.size(); at += 3)
        colours.push_back({uint8_t(bytes[at]), uint8_t(bytes[at + 1]), uint8_t(bytes[at + 2])});
    return colours;
}

// Counts the distinct colours ImageMagick sees in the pixels, not the palette's entries. When
// identify prints nothing, stoi throws and the test fails.
int magick_count(const std::string &path) {
    return std::stoi(output_of("identify -format %k '" + path + "'"));
}

// ImageMagick's root-mean-square error of b against a, 0 to 255.
double magick_rmse(const std::string &a, const std::string &b) {
    // compare prints its metric on standard error, hence the redirection, in the form "1285
    // (0.0196078)". The figure in brackets runs from 0 to 1, so this example gives 255 x 0.0196 =
    // 5. Text without a bracket gives -1, which no real error can be.
    const std::string text =
        output_of("compare -metric RMSE '" + a + "' '" + b + "' null: 2>&1; true");
    const size_t open = text.find('(');
    return open == std::string::npos ? -1.0 : 255.0 * std::stod(text.substr(open + 1));
}

// The palette index of every pixel of a PCX file (runs expanded).
std::vector<int> indices_of(const Bytes &file) {
    std::vector<int> pixels;
    const size_t end = file.size() - FMT_PCX_TAIL_SIZE;
    for (size_t at = FMT_PCX_HEADER_SIZE; at < end;) {
        const uint8_t code = file[at++];
        if (code < FMT_PCX_RUN_FLAG)
            pixels.push_back(code);
        else if (at < end)
            pixels.insert(pixels.end(), code & FMT_PCX_COUNT_MASK, file[at++]);
    }
    return pixels;
}

std::vector<Colour> palette_of(const Bytes &file) {
    std::vector<Colour> colours;
    const uint8_t *p = file.data() + file.size() - FMT_PCX_PALETTE_SIZE;
    for (int i = 0; i < 256; i++)
        colours.push_back({p[3 * i], p[3 * i + 1], p[3 * i + 2]});
    return colours;
}

// The colours of a Huesmith palette file up to its terminator.
std::vector<Colour> palette_file(const std::string &path) {
    std::vector<Colour> colours;
    int r, g, b;
    FILE *file = std::fopen(path.c_str(), "r");
    // The terminator is compared before the colour is stored, so it never appears in the list. A
    // file that cannot be opened gives an empty list, which the callers' size checks then catch.
    while (file && std::fscanf(file, "%d %d %d", &r, &g, &b) == 3) {
        if (r == 255 && g == 0 && b == 255) break;
        colours.push_back({r, g, b});
    }
    if (file) std::fclose(file);
    return colours;
}

// Looks up colours rather than indices, so two entries of the same colour count once.
std::set<Colour> used_colours(const std::string &path) {
    const Bytes file = read_file(path);
    const std::vector<Colour> palette = palette_of(file);
    std::set<Colour> used;
    for (int index : indices_of(file))
        used.insert(palette[index]);
    return used;
}

// Lets a path with spaces pass through the shell as one word. The path itself must not contain a
// single quote.
std::string in_quotes(const std::string &path) {
    return "'" + path + "'";
}

// ---------------------------------------------------------------------------
// Squeeze and Blend: the length
// ---------------------------------------------------------------------------

TEST(QualityMode, SqueezeAndBlendGiveExactlyTheColoursAsked) {
    // Lengths run from 2 up to 256, and the request for 999 expects 256, the most a PCX palette
    // can hold. The single-image cases squeeze one photo; those with two outputs blend both.
    const struct {
        std::string arguments, palette;
        std::vector<std::string> outputs;
        int colours;
    } cases[] = {
        {"squeeze -q -n 2", "S1.pal", {"S1.pcx"}, 2},
        {"squeeze -q -n 16", "S1.pal", {"S1.pcx"}, 16},
        {"squeeze --quality -n 64", "S1.pal", {"S1.pcx"}, 64},
        {"squeeze -q -n 255", "S1.pal", {"S1.pcx"}, 255},
        {"blend -q -n 16", "B1.pal", {"B1.pcx", "B2.pcx"}, 16},
        {"blend -q -n 256", "B1.pal", {"B1.pcx", "B2.pcx"}, 256},
        {"blend -q -n 999", "B1.pal", {"B1.pcx", "B2.pcx"}, 256},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        const std::string images = c.outputs.size() == 1 ? in_quotes(SAMPLES + "photo1.pcx")
                                                         : in_quotes(SAMPLES + "photo1.pcx") + " " +
                                                               in_quotes(SAMPLES + "photo2.pcx");
        const BatchRun run = batch(folder, c.arguments + " -s " + images);
        ASSERT_EQ(run.status, 0) << c.arguments << run.err;
        EXPECT_EQ(run.err.find(PAL_MSG_TRIED), std::string::npos) << c.arguments;
        // With -s the command reports on standard output, and the number of colours has to stand
        // there as a field of its own between tabs. Searching for the tabs as well keeps 16 from
        // matching inside a longer number.
        EXPECT_NE(run.out.find("\t" + std::to_string(c.colours) + "\t"), std::string::npos)
            << c.arguments << ": " << run.out;
        const std::vector<Colour> listed = palette_file(folder.file(c.palette));
        EXPECT_EQ(listed.size(), size_t(c.colours)) << c.arguments;
        EXPECT_EQ(std::set<Colour>(listed.begin(), listed.end()).size(), size_t(c.colours))
            << c.arguments << ": the colours are distinct";
        // The colours are gathered over all outputs before counting, because a blended image need
        // not use every entry of the shared palette; only together must they do so.
        std::set<Colour> used;
        for (const std::string &output : c.outputs) {
            const std::set<Colour> own = used_colours(folder.file(output));
            used.insert(own.begin(), own.end());
        }
        EXPECT_EQ(used.size(), size_t(c.colours)) << c.arguments << ": every colour is used";
        // For a single image ImageMagick's own count has to agree, which checks the result without
        // relying on the decoder in these helpers.
        if (c.outputs.size() == 1) {
            EXPECT_EQ(magick_count(folder.file(c.outputs[0])), c.colours) << c.arguments;
        }
    }
}

TEST(QualityMode, FewerColoursThanAskedGiveExactlyThoseWithAllTheirBits) {
    // 8-bit colours that the default mode would round; palette entries may repeat.
    const std::vector<Rgb> first = {
        {1, 2, 3}, {250, 251, 253}, {100, 0, 7}, {1, 2, 3}, {9, 99, 199}};
    const std::vector<Rgb> second = {{9, 99, 199}, {77, 66, 55}, {254, 254, 254}};
    TempFolder folder;
    write_file(folder.file("one.pcx"), bands_file(10, 10, first));
    write_file(folder.file("two.pcx"), bands_file(12, 6, second));
    // The first image has five palette entries but only four colours, as {1, 2, 3} comes twice.
    // Asking for 4 is therefore the edge case: counting entries instead of colours would force a
    // needless reduction. The blend expects 4 + 3 - 1 = 6 colours, because both images hold {9,
    // 99, 199}.
    const struct {
        std::string arguments, palette;
        std::vector<std::string> inputs, outputs;
        std::set<Colour> colours;
    } cases[] = {
        {"squeeze -q -n 16",
         "S1.pal",
         {"one.pcx"},
         {"S1.pcx"},
         {{1, 2, 3}, {250, 251, 253}, {100, 0, 7}, {9, 99, 199}}},
        {"squeeze -q -n 4",
         "S1.pal",
         {"one.pcx"},
         {"S1.pcx"},
         {{1, 2, 3}, {250, 251, 253}, {100, 0, 7}, {9, 99, 199}}},
        {"blend -q -n 256",
         "B1.pal",
         {"one.pcx", "two.pcx"},
         {"B1.pcx", "B2.pcx"},
         {{1, 2, 3}, {250, 251, 253}, {100, 0, 7}, {9, 99, 199}, {77, 66, 55}, {254, 254, 254}}},
    };
    for (const auto &c : cases) {
        // Outputs go to a folder of their own, while the command runs where the inputs are, so
        // their bare names resolve and the originals stay available for the comparison.
        TempFolder out;
        std::string arguments = c.arguments + " -o " + in_quotes(out.path);
        for (const std::string &input : c.inputs)
            arguments += " " + input;
        const BatchRun run = batch(folder, arguments);
        ASSERT_EQ(run.status, 0) << c.arguments << run.err;
        const std::vector<Colour> listed = palette_file(out.file(c.palette));
        // Equality as sets shows that the right colours are there; the equal sizes in the next
        // check then rule out a colour listed twice.
        EXPECT_EQ(std::set<Colour>(listed.begin(), listed.end()), c.colours) << c.arguments;
        EXPECT_EQ(listed.size(), c.colours.size()) << c.arguments;
        for (size_t i = 0; i < c.inputs.size(); i++)
            EXPECT_EQ(magick_rmse(folder.file(c.inputs[i]), out.file(c.outputs[i])), 0.0)
                << c.arguments << ": " << c.outputs[i] << " has every pixel's colour";
    }
}

TEST(QualityMode, AChosenMagentaStaysExactAndItsPaletteTextIsWarnedOf) {
    // (255, 0, 255) is a colour like any other in the images and in a GIMP
    // palette; Huesmith's own text would end at it, which the command says.
    TempFolder folder;
    write_file(folder.file("in.pcx"),
               bands_file(8, 8, {{10, 20, 30}, {255, 0, 255}, {200, 100, 0}}));
    BatchRun run = batch(folder, "squeeze -q -n 16 -P S1.gpl in.pcx");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string gimp = slurp(folder.file("S1.gpl"));
    EXPECT_NE(gimp.find("255   0 255"), std::string::npos) << gimp;
    const std::vector<Colour> written = palette_of(read_file(folder.file("S1.pcx")));
    EXPECT_EQ(std::set<Colour>(written.begin(), written.begin() + 3),
              (std::set<Colour>{{10, 20, 30}, {255, 0, 255}, {200, 100, 0}}));
    EXPECT_EQ(magick_rmse(folder.file("in.pcx"), folder.file("S1.pcx")), 0.0);
    run = batch(folder, "squeeze -q -n 16 in.pcx");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("S1.pal: entry 1 is the end marker 255 0 255; this palette text ends "
                           "there (write -P NAME.gpl or another format to keep it)"),
              std::string::npos)
        << run.err;
}

// ---------------------------------------------------------------------------
// Blend's favouring
// ---------------------------------------------------------------------------

// Slot 0's colours survive: put last, the same small image loses more of
// them, in both modes. The default mode merges only colours within a sum of
// differences of 32, keeping the earlier one: tints next to the later
// images' colours survive exactly when first and are lost when last, strong
// colours stay either way. The best-quality mode weighs slot 0's pixels ten
// times: strong colours keep their own entries when first and are given up
// when last; tints, which share an entry with their neighbours either way,
// lie nearer their entries when first.
TEST(QualityMode, BlendFavoursASmallFirstImageInBothModes) {
    // Later images: a ramp of 256 greys (multiples of 4 repeat) on 64 x 64 pixels.
    std::vector<Rgb> greys;
    // Masking leaves 64 different greys, each in four neighbouring entries. On 64 x 64 pixels
    // every entry covers 16 pixels, so each grey has 64 pixels per ramp.
    for (int v = 0; v < 256; v++)
        greys.push_back({uint8_t(v & 0xFC), uint8_t(v & 0xFC), uint8_t(v & 0xFC)});
    // All components here and in the strong colours are multiples of 4, so rounding in the default
    // mode costs nothing and an error of exactly 0 is possible. The tint {100, 104, 108} differs
    // from grey 104 by a sum of 8, well inside the merging limit of 32.
    const std::vector<Rgb> tints = {
        {100, 104, 108}, {160, 164, 156}, {40, 44, 36}, {220, 216, 224}};
    // Each of these lies a sum of 160 from the closest grey, since one component is always 160
    // away from the two equal ones. That is far beyond 32, so the default mode cannot merge them
    // into the ramp.
    const std::vector<Rgb> strong = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}};
    const struct {
        const char *name, *mode;
        const std::vector<Rgb> &small; // 4 x 4 pixels
        bool first_exact;              // every colour kept when the image is first
        bool last_lost;                // some colour lost when it is last
    } cases[] = {
        {"tints", "", tints, true, true},
        {"tints", "-q", tints, false, true},
        {"strong colours", "", strong, true, false},
        {"strong colours", "-q", strong, true, true},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        write_file(folder.file("small.pcx"), bands_file(4, 4, c.small));
        write_file(folder.file("ramp1.pcx"), bands_file(64, 64, greys));
        write_file(folder.file("ramp2.pcx"), bands_file(64, 64, greys));
        // Both runs name their outputs alike, B1.pcx onwards, so each needs its own folder or the
        // second run would replace the results of the first.
        mkdir(folder.file("first").c_str(), 0755);
        mkdir(folder.file("last").c_str(), 0755);
        const std::string blend = std::string("blend -n 16 ") + c.mode;
        ASSERT_EQ(batch(folder, blend + " -o first small.pcx ramp1.pcx ramp2.pcx").status, 0);
        ASSERT_EQ(batch(folder, blend + " -o last ramp1.pcx ramp2.pcx small.pcx").status, 0);
        // Outputs are numbered by position on the command line: the small image is B1 when it
        // comes first and B3 when it comes last.
        const double first = magick_rmse(folder.file("small.pcx"), folder.file("first/B1.pcx"));
        const double last = magick_rmse(folder.file("small.pcx"), folder.file("last/B3.pcx"));
        const std::string row = std::string(c.name) + " " + c.mode;
        // magick_rmse gives -1 when compare printed no figure; without this check such a failure
        // could pass for a very small error.
        ASSERT_GE(first, 0.0) << row;
        // Two truth values are compared, so a row with first_exact false also demands that some
        // error remains. For the last position the bound is 1.0 rather than 0, so that a tiny
        // deviation does not count as a lost colour.
        EXPECT_EQ(first == 0.0, c.first_exact) << row << ": first " << first;
        EXPECT_EQ(last > 1.0, c.last_lost) << row << ": last " << last;
        // Where colours are lost in the last position, coming first has to lower the error by more
        // than a tenth.
        if (c.last_lost) {
            EXPECT_LT(first, 0.9 * last) << row;
        }
    }
}

// ---------------------------------------------------------------------------
// Force and Augment
// ---------------------------------------------------------------------------

// A default palette of 16 colours that are not multiples of 4.
std::string write_odd_palette(const TempFolder &folder) {
    std::string text;
    // Entry 0 is 1 3 5 and entry 1 is 38 74 118. The 16 colours are distinct, because multiples of
    // the odd number 37 do not repeat within 256 steps; a test can thus tell from a colour which
    // entry it came from.
    for (int i = 0; i < 16; i++)
        text += std::to_string((i * 37 + 1) % 256) + " " + std::to_string((i * 71 + 3) % 256) +
                " " + std::to_string((i * 113 + 5) % 256) + "\n";
    write_text(folder.file("odd.pal"), text + "255 0 255");
    return folder.file("odd.pal");
}

// Every pixel as ImageMagick reads it is the palette entry of its index.
void expect_pixels_are_their_entries(const std::string &path) {
    // The indices come from the raw bytes and the colours from ImageMagick, so the two readings
    // check each other. Equal counts also show that no padding byte was taken for a pixel.
    const Bytes file = read_file(path);
    const std::vector<Colour> palette = palette_of(file);
    const std::vector<int> indices = indices_of(file);
    const std::vector<Colour> seen = magick_pixels(path);
    ASSERT_EQ(seen.size(), indices.size()) << path;
    size_t wrong = 0;
    for (size_t i = 0; i < seen.size(); i++)
        wrong += seen[i] != palette[indices[i]];
    EXPECT_EQ(wrong, 0u) << path;
}

TEST(QualityMode, AugmentKeepsTheDefaultEntriesAndFillsTheRoom) {
    TempFolder folder;
    const std::string odd = write_odd_palette(folder);
    const std::vector<Colour> given = palette_file(odd);
    // Of the six reserved entries, 3 lies among the 16 defaults and the other five in the room
    // behind them, so both kinds are covered.
    const struct {
        std::string options;
        std::set<int> reserved;
    } cases[] = {{"", {}}, {" --reserve 3,20-23,255", {3, 20, 21, 22, 23, 255}}};
    for (const auto &c : cases) {
        TempFolder out;
        const BatchRun run =
            batch(folder, "augment -q -s -p odd.pal" + c.options + " -o " + in_quotes(out.path) +
                              " " + in_quotes(SAMPLES + "photo1.pcx") + " " +
                              in_quotes(SAMPLES + "photo2.pcx"));
        ASSERT_EQ(run.status, 0) << c.options << run.err;
        for (const char *name : {"A1.pcx", "A2.pcx"}) {
            const Bytes file = read_file(out.file(name));
            const std::vector<Colour> palette = palette_of(file);
            for (int i = 0; i < 16; i++)
                EXPECT_EQ(palette[i], given[i]) << c.options << " " << name << ": entry " << i;
            // A reserved entry may hold a colour but no pixel may point to it. That includes entry
            // 3, which still has to keep its default colour.
            for (int index : indices_of(file))
                EXPECT_EQ(c.reserved.count(index), 0u) << c.options << " " << name;
            expect_pixels_are_their_entries(out.file(name));
        }
        const std::vector<Colour> listed = palette_file(out.file("A1.pal"));
        EXPECT_EQ(listed.size(), 256u) << c.options << ": the room is filled";
        std::set<Colour> added;
        for (int j = 16; j < 256; j++)
            if (!c.reserved.count(j)) added.insert(listed[j]);
        // There are 256 - 16 = 240 places behind the defaults. With reservations the expected
        // count is 240 - (6 - 1) = 235, the 1 being entry 3, which takes none of those places;
        // without any it stays 240.
        EXPECT_EQ(added.size(), 240u - (c.reserved.size() - 1 * !c.reserved.empty()))
            << c.options << ": the added colours are distinct";
    }
}

TEST(QualityMode, ForceKeepsThePalettesBitsAndTakesTheNearestEntry) {
    TempFolder folder;
    const std::string odd = write_odd_palette(folder);
    const std::vector<Colour> given = palette_file(odd);
    for (const std::string &reserve : {std::string(), std::string(" --reserve 0-3")}) {
        TempFolder out;
        ASSERT_EQ(batch(folder, "force -q -p odd.pal" + reserve + " -o " + in_quotes(out.path) +
                                    " " + in_quotes(SAMPLES + "photo1.pcx"))
                      .status,
                  0);
        const std::vector<Colour> palette = palette_of(read_file(out.file("F1.pcx")));
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(palette[i], given[i]) << reserve;
        // The input keeps all its bits here: in the -q mode distances are measured on the full
        // 8-bit colours, not on colours with the low bits cleared.
        const std::vector<Colour> input = magick_pixels(SAMPLES + "photo1.pcx");
        const std::vector<Colour> output = magick_pixels(out.file("F1.pcx"));
        ASSERT_EQ(input.size(), output.size());
        // Reserving 0-3 takes the first four entries out of the choice, so the search for the
        // nearest one has to begin at 4.
        const int first = reserve.empty() ? 0 : 4;
        size_t farther = 0;
        for (size_t p = 0; p < input.size(); p++) {
            // The start value exceeds the largest possible distance, 3 x 255 x 255 = 195075.
            // Distances are compared rather than indices, so when two entries are equally near,
            // either is accepted.
            int best = 1 << 30, got = 0;
            for (int j = first; j < 16; j++) {
                int d = 0;
                for (int k = 0; k < 3; k++)
                    d += (given[j][k] - input[p][k]) * (given[j][k] - input[p][k]);
                if (given[j] == output[p]) got = d;
                best = std::min(best, d);
            }
            farther += got != best;
        }
        EXPECT_EQ(farther, 0u) << reserve << ": pixels off their nearest entry";
    }
}

// ---------------------------------------------------------------------------
// Dithering
// ---------------------------------------------------------------------------

TEST(QualityMode, DitheredPixelsAreEntriesOfTheWrittenPalette) {
    TempFolder folder;
    write_odd_palette(folder);
    const std::string photo = in_quotes(SAMPLES + "photo1.pcx");
    // length is one more than the highest index a pixel may take, and skip lists entries below it
    // that are barred. Only the augment row expects no difference, because its palette has room
    // for the photo's colours and leaves dithering no error to spread.
    const struct {
        std::string arguments, output;
        int length;         // the entries pixels may take
        std::set<int> skip; // reserved entries
        bool differs;       // the palette is short of the colours: dithering moves pixels
    } cases[] = {
        {"squeeze -q --dither -n 8 " + photo, "S1.pcx", 8, {}, true},
        {"blend -q --dither=0.5 -n 12 " + photo + " " + in_quotes(SAMPLES + "gradient.pcx"),
         "B2.pcx",
         12,
         {},
         true},
        {"force -q --dither -p odd.pal " + photo, "F1.pcx", 16, {}, true},
        {"force -q --dither --reserve 0,5 -p odd.pal " + photo, "F1.pcx", 16, {0, 5}, true},
        {"augment -q --dither=1 -p odd.pal " + photo, "A1.pcx", 256, {}, false},
    };
    for (const auto &c : cases) {
        TempFolder out;
        const BatchRun run = batch(folder, c.arguments + " -o " + in_quotes(out.path));
        ASSERT_EQ(run.status, 0) << c.arguments << run.err;
        const Bytes file = read_file(out.file(c.output));
        std::set<int> used;
        for (int index : indices_of(file))
            used.insert(index);
        ASSERT_FALSE(used.empty()) << c.arguments;
        // The set is sorted, so its last element is the largest index used, and checking that one
        // covers all the others.
        EXPECT_LT(*used.rbegin(), c.length) << c.arguments;
        for (int index : c.skip)
            EXPECT_EQ(used.count(index), 0u) << c.arguments << ": reserved " << index;
        expect_pixels_are_their_entries(out.file(c.output));
        // The same run without --dither maps colours, not pixels: other pixels.
        std::string plain = c.arguments;
        // Cuts from the blank before --dither up to the next blank, which removes a level such as
        // =0.5 too: "blend -q --dither=0.5 -n 12" becomes "blend -q -n 12".
        plain.erase(plain.find(" --dither"),
                    plain.find(' ', plain.find(" --dither") + 1) - plain.find(" --dither"));
        TempFolder mapped;
        ASSERT_EQ(batch(folder, plain + " -o " + in_quotes(mapped.path)).status, 0) << plain;
        EXPECT_EQ(indices_of(read_file(mapped.file(c.output))) != indices_of(file), c.differs)
            << c.arguments;
    }
}

TEST(QualityMode, DitherWithoutQualityIsAUsageErrorThatWritesNothing) {
    TempFolder folder;
    const std::string photo = in_quotes(SAMPLES + "photo1.pcx");
    for (const std::string &arguments :
         {"squeeze --dither -n 8 " + photo,
          "force --dither=0.5 -p " + in_quotes(SAMPLES + "sixteen.pal") + " " + photo}) {
        // The folder is recorded before each run and compared afterwards, so a refused command
        // that had already created or changed a file would be noticed.
        const std::string before = snapshot(folder);
        const BatchRun run = batch(folder, arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find("--dither is taken only with -q"), std::string::npos) << run.err;
        EXPECT_EQ(snapshot(folder), before) << arguments;
    }
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

// Every file of the folder with its bytes, in order of name.
std::string contents(const TempFolder &folder) {
    return output_of("cd '" + folder.path +
                     "' && for f in $(ls | LC_ALL=C sort); do echo \"$f\"; " +
                     "od -An -tx1 -v \"$f\"; done");
}

TEST(QualityMode, AnyNumberOfThreadsGivesTheSameBytes) {
    // On one thread the outputs without --dither are made whole by the
    // per-colour rewrite, on eight they are streamed: the same bytes prove
    // the threads' way gives what the one thread gives.
    TempFolder folder;
    write_odd_palette(folder);
    std::string images;
    for (const char *name : {"photo1.pcx", "photo2.pcx", "gradient.pcx", "shapes.pcx", "twins.pcx"})
        images += " " + in_quotes(SAMPLES + name);
    const std::string operations[] = {
        "squeeze -n 16 " + in_quotes(SAMPLES + "photo2.pcx"),
        "blend -n 40" + images,
        "force -p odd.pal" + images,
        "augment -p odd.pal" + images,
    };
    for (const std::string &operation : operations) {
        for (const char *dither : {"", " --dither", " --dither=0.5"}) {
            const std::string arguments = operation.substr(0, operation.find(' ')) + " -q" +
                                          dither + operation.substr(operation.find(' '));
            TempFolder one, eight;
            const BatchRun first = batch(folder, arguments + " -j 1 -o " + in_quotes(one.path));
            const BatchRun second = batch(folder, arguments + " -j 8 -o " + in_quotes(eight.path));
            ASSERT_EQ(first.status, 0) << arguments << first.err;
            ASSERT_EQ(second.status, 0) << arguments << second.err;
            EXPECT_EQ(first.out, second.out) << arguments;
            const std::string bytes = contents(one);
            EXPECT_GT(bytes.size(), 1000u) << arguments;
            EXPECT_EQ(bytes, contents(eight)) << arguments;
        }
    }
}

TEST(QualityMode, ADitheredImageCutShortIsRefusedAndLeavesNothingWhileAnotherIsWritten) {
    // 64 x 64 pixels, but the data ends in the third line: the load and the
    // palette choice take it (they read the codes, not the lines), and its
    // dithered output finds the end half-way, on a thread of its own beside
    // another output.
    TempFolder folder;
    std::vector<int> pixels;
    for (int i = 0; i < 64 * 64; i++)
        pixels.push_back(i % 7);
    Bytes file = image_file(64, 64, pixels,
                            {{0, 0, 0},
                             {40, 80, 120},
                             {250, 10, 10},
                             {10, 250, 10},
                             {10, 10, 250},
                             {128, 128, 128},
                             {255, 255, 255}});
    const size_t keep = FMT_PCX_HEADER_SIZE + 2 * 64 * 2 + 20;
    file.erase(file.begin() + keep, file.end() - FMT_PCX_TAIL_SIZE);
    write_file(folder.file("short.pcx"), file);
    const auto engine = std::make_unique<PalEngine>();
    PalFailure failure = {};
    ASSERT_EQ(pal_quality_load_image_file(*engine, 0, (SAMPLES + "photo1.pcx").c_str(), &failure),
              1);
    ASSERT_EQ(pal_quality_load_image_file(*engine, 1, folder.file("short.pcx").c_str(), &failure),
              1);
    engine->images.count = 2;
    pal_set_target_length(*engine, 6);
    ASSERT_EQ(pal_quality_fit(*engine, PAL_BLEND), 1);
    TempFolder out;
    PalFailure failures[2] = {};
    int written[2] = {};
    std::thread threads[2];
    for (int slot = 0; slot < 2; slot++)
        threads[slot] = std::thread([&, slot] {
            const std::string path = out.file(slot == 0 ? "whole.pcx" : "short.pcx");
            written[slot] =
                pal_quality_write_dithered(*engine, slot, path.c_str(), 1.0f, &failures[slot]);
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(written[0], 1) << failures[0].reason;
    EXPECT_GT(read_file(out.file("whole.pcx")).size(), 1000u);
    EXPECT_EQ(written[1], 0);
    EXPECT_EQ(failures[1].kind, PAL_FAILURE_REFUSED);
    EXPECT_STREQ(failures[1].reason, "The pixel data ends before the last line");
    EXPECT_EQ(std::string(failures[1].file), out.file("short.pcx"));
    EXPECT_EQ(output_of("ls -A '" + out.path + "'"), "whole.pcx\n"); // no temporary file either
}

} // namespace
