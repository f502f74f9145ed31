// The batch command with the palette files of other tools and with reserved
// entries: every fixture forces a sample to the same pixels as the same
// colours in a Huesmith palette (ImageMagick compares them), a malformed
// palette is refused by its line with nothing written, and --reserve keeps
// the images off the entries it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "formats/pcx.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

// The tests run the built program as a separate process and judge it by its exit status, its error
// text and its files.
const std::string BATCH = std::string(HS_BINARY_DIR) + "/huesmith-batch";
const std::string SAMPLES = std::string(HS_SOURCE_DIR) + "/samples/";
const std::string FIXTURES = std::string(HS_SOURCE_DIR) + "/tests/fixtures/palettes/";

struct BatchRun {
    // The exit status, or -1 when the command did not exit normally, for example when a signal
    // ended it.
    int status;
    std::string err;
};

// Copies byte for byte, zero bytes included, so it also serves to take the size of a binary
// palette file.
std::string text_of(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

Bytes bytes_of(const std::string &text) {
    return Bytes(text.begin(), text.end());
}

// Runs the batch command in folder with the arguments (already quoted).
BatchRun batch(const TempFolder &folder, const std::string &arguments) {
    // The change of folder comes first, so relative names in the arguments mean files in the
    // test's folder. The paths stand in single quotes and may contain spaces but not a single
    // quote. The error text goes to a file whose leading dot hides it from listing.
    const std::string command =
        "cd '" + folder.path + "' && '" + BATCH + "' " + arguments + " >/dev/null 2>.stderr";
    // std::system returns a wait status, not the exit code, so it has to be taken apart with the
    // macros below.
    const int raw = std::system(command.c_str());
    const BatchRun run = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
                          text_of(read_file(folder.file(".stderr")))};
    std::remove(folder.file(".stderr").c_str());
    return run;
}

// The names in the folder, hidden ones left out, sorted, one a line.
std::string listing(const TempFolder &folder) {
    std::string out;
    FILE *pipe = popen(("ls '" + folder.path + "'").c_str(), "r");
    char chunk[256];
    // fread returns 0 at the end of the output, which ends the loop; a short chunk before that is
    // appended with just the bytes it holds.
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        out.append(chunk, n);
    pclose(pipe);
    return out;
}

// The palette index of every pixel of a PCX file (runs expanded).
std::vector<int> pixels_of(const Bytes &file) {
    std::vector<int> pixels;
    // Stops before the tail, since palette bytes would otherwise be decoded as pixels. The
    // picture's width is not consulted, so padding at the end of a line would be counted as pixels
    // too.
    const size_t end = file.size() - FMT_PCX_TAIL_SIZE;
    for (size_t at = FMT_PCX_HEADER_SIZE; at < end;) {
        const uint8_t code = file[at++];
        // A byte with both top bits set starts a run: 0xC3 followed by 5 gives three pixels of
        // index 5. Other bytes are one pixel each. Indices from 192 up therefore always appear
        // inside a run, if only of length one.
        if ((code & FMT_PCX_RUN_FLAG) != FMT_PCX_RUN_FLAG) {
            // The test of at against end in the other branch drops a run whose value would lie in
            // the tail.
            pixels.push_back(code);
        } else if (at < end) {
            pixels.insert(pixels.end(), code & FMT_PCX_COUNT_MASK, file[at++]);
        }
    }
    return pixels;
}

// The 256 colours at the end of a PCX file.
std::vector<Rgb> palette_of(const Bytes &file) {
    std::vector<Rgb> colours(256);
    // 768 is 256 colours of three bytes, so this relies on Rgb being exactly three bytes without
    // padding.
    std::memcpy(colours.data(), file.data() + file.size() - FMT_PCX_PALETTE_SIZE, 768);
    return colours;
}

// A Huesmith palette file listing the colours (256: no terminator).
std::string huesmith_text(const std::vector<Rgb> &colours) {
    std::string text;
    for (const Rgb &c : colours)
        text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
    return text;
}

// The squared distance, which orders colours as the true one does without a root: (0, 0, 0) to (3,
// 4, 0) gives 25. The largest value is 3 * 255 * 255 = 195075, well within an int.
int distance(const Rgb &a, const Rgb &b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

class PalFormatsBatch : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test's body from running, so a program that was not built
    // gives one clear message.
    void SetUp() override { ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built"; }
};

TEST_F(PalFormatsBatch, EveryFixtureForcesASampleAsTheSameColoursInAHuesmithPalette) {
    // The shell's command -v exits with a status other than 0 when the tool is not found; the test
    // is then skipped, not failed.
    if (std::system("command -v compare >/dev/null") != 0) GTEST_SKIP() << "no ImageMagick";
    TempFolder folder;
    const std::string image = SAMPLES + "photo1.pcx";
    // Every run names its output F1.pcx, so each format gets a folder of its own to keep the files
    // apart.
    for (const char *dir : {"pal", "gpl", "jasc", "act", "txt", "hex"})
        mkdir(folder.file(dir).c_str(), 0755);
    ASSERT_EQ(batch(folder, "force -o pal -p '" + FIXTURES + "harbour.pal' '" + image + "'").status,
              0);
    const struct {
        const char *dir, *fixture;
    } cases[] = {{"gpl", "harbour.gpl"},
                 {"jasc", "harbour_jasc.pal"},
                 {"act", "harbour16.act"},
                 {"txt", "harbour.txt"},
                 {"hex", "harbour.hex"}};
    const std::vector<int> reference = pixels_of(read_file(folder.file("pal/F1.pcx")));
    for (const auto &c : cases) {
        const BatchRun run = batch(folder, std::string("force -o ") + c.dir + " -p '" + FIXTURES +
                                               c.fixture + "' '" + image + "'");
        ASSERT_EQ(run.status, 0) << c.fixture << ": " << run.err;
        // compare writes the number of differing pixels to its error stream, which is why that
        // stream is sent to a file; null: throws the difference picture away.
        const std::string command = std::string("compare -metric AE '") + folder.file(c.dir) +
                                    "/F1.pcx' '" + folder.file("pal/F1.pcx") + "' null: 2>" +
                                    folder.file("ae");
        EXPECT_EQ(std::system(command.c_str()), 0) << c.fixture << ": ImageMagick sees differences";
        EXPECT_EQ(text_of(read_file(folder.file("ae"))), "0") << c.fixture;
        // Stricter than ImageMagick's comparison, which sees colours: two entries of the same
        // colour would look equal there, while here the index itself must match.
        EXPECT_EQ(pixels_of(read_file(folder.file(c.dir) + "/F1.pcx")), reference) << c.fixture;
    }
}

TEST_F(PalFormatsBatch, MalformedPalettesAreRefusedByLineWithNothingWritten) {
    std::string over_count = "JASC-PAL\r\n0100\r\n300\r\n";
    for (int i = 0; i < 300; i++)
        over_count += "1 2 3\r\n";
    const struct {
        const char *name;
        Bytes bytes;
        const char *reason;
    } cases[] = {
        {"count.pal", bytes_of(over_count), "Bad palette file, line 3: more than 256 colours"},
        {"short.gpl", bytes_of("GIMP Palette\n1 2 3\n12 34\n"),
         "Bad palette file, line 3: missing component"},
        {"over.gpl", bytes_of("GIMP Palette\n1 256 3\n"),
         "Bad palette file, line 2: value above 255"},
        {"letters.hex", bytes_of("GG0000\n"), "Bad palette file, line 1: not a hex colour"},
        {"odd.act", Bytes(770, 9), "Bad palette file: not 768 or 772 bytes"},
        {"header.gpl", bytes_of("GIMP Palette\n"), "Bad palette file: no colours"},
    };
    for (const auto &c : cases) {
        for (const char *operation : {"force", "augment"}) {
            // A new folder for each run, so the listing afterwards can show that the palette is
            // still the one file there.
            TempFolder folder;
            write_file(folder.file(c.name), c.bytes);
            const BatchRun run = batch(folder, std::string(operation) + " -p " + c.name + " '" +
                                                   SAMPLES + "photo1.pcx'");
            EXPECT_EQ(run.status, 2) << c.name;
            // The whole error text is compared, so a second message or a usage text would fail the
            // test.
            EXPECT_EQ(run.err, std::string("huesmith-batch: ") + c.name + ": " + c.reason + "\n");
            EXPECT_EQ(listing(folder), std::string(c.name) + "\n") << "nothing written";
        }
    }
}

TEST_F(PalFormatsBatch, MagentaIsTheFifthColourOfAGimpPaletteAndEndsAHuesmithPalette) {
    TempFolder folder;
    // The fifth line, index 4, is the colour that ends a Huesmith palette. The same lines
    // therefore give six colours under a GIMP header but just the first four without it.
    const std::string lines = "0 0 0\n64 64 64\n128 128 128\n192 192 192\n255 0 255\n252 252 252\n";
    write_text(folder.file("m.gpl"), "GIMP Palette\n" + lines);
    write_text(folder.file("m.pal"), lines);
    // Three pixels: magenta, white and black. The magenta is 252 0 252, the value that 255 0 255
    // has once its two low bits are cleared.
    write_file(folder.file("in.pcx"),
               pcx(literals({0, 1, 2}), {{252, 0, 252}, {252, 252, 252}, {0, 0, 0}}));
    mkdir(folder.file("gpl").c_str(), 0755);
    mkdir(folder.file("pal").c_str(), 0755);
    ASSERT_EQ(batch(folder, "force -o gpl -p m.gpl in.pcx").status, 0);
    // The file ends at its fifth line, leaving the greys 0, 64, 128 and 192. By squared distance
    // magenta is 44064 from grey 192 and 47136 from grey 128, so it goes to index 3, as white
    // does.
    ASSERT_EQ(batch(folder, "force -o pal -p m.pal in.pcx").status, 0);
    EXPECT_EQ(pixels_of(read_file(folder.file("gpl/F1.pcx"))), (std::vector<int>{4, 5, 0}));
    // The output shows the entry with its low bits cleared: 255 becomes 252.
    EXPECT_EQ(palette_of(read_file(folder.file("gpl/F1.pcx")))[4], (Rgb{252, 0, 252}));
    // Four greys: magenta and white go to the lightest of them.
    EXPECT_EQ(pixels_of(read_file(folder.file("pal/F1.pcx"))), (std::vector<int>{3, 3, 0}));
}

// A palette of 256 colours: photo1's own, so that every colour of photo1 has
// its exact entry. With entries reserved, photo1 forced to it must use none
// of them and give the pixels that the same palette gives with those entries
// replaced by colours nearer to none of photo1's colours than its nearest
// entry that is not reserved.
TEST_F(PalFormatsBatch, ReservedEntriesAreNeverUsedAndActAsUnreachableColours) {
    TempFolder folder;
    const std::string image = SAMPLES + "photo1.pcx";
    std::vector<Rgb> palette = palette_of(read_file(image));
    // Force without -q clears the two low bits of the default palette. Doing the same here lets
    // the palette read from the output be compared directly with this one, and it keeps 255 0 255,
    // the end marker, out of the text file.
    for (Rgb &c : palette)
        c = {uint8_t(c.r & 0xFC), uint8_t(c.g & 0xFC), uint8_t(c.b & 0xFC)};
    write_text(folder.file("p.pal"), huesmith_text(palette));
    mkdir(folder.file("plain").c_str(), 0755);
    // The run without reserved entries shows which entries photo1 uses when it is free to choose.
    ASSERT_EQ(batch(folder, "force -o plain -p p.pal '" + image + "'").status, 0);
    const std::vector<int> plain = pixels_of(read_file(folder.file("plain/F1.pcx")));
    const struct {
        const char *list;
        int first, last;
    } cases[] = {{"0", 0, 0}, {"240-255", 240, 255}};
    for (const auto &c : cases) {
        const auto reserved = [&](int p) { return p >= c.first && p <= c.last; };
        // The test proves something only if the reserved entries would otherwise be used.
        ASSERT_GT(std::count_if(plain.begin(), plain.end(), reserved), 0)
            << c.list << ": photo1 uses none of these entries, the case shows nothing";
        // The unreachable stand-in: farther from every colour than the
        // colour's nearest entry that is not reserved.
        std::vector<int> nearest(256, 1 << 30);
        // For a colour whose own entry is not reserved the result is 0. For a reserved one it is
        // the distance to the best entry left.
        for (int k = 0; k < 256; k++)
            for (int j = 0; j < 256; j++)
                if (!reserved(j))
                    nearest[k] = std::min(nearest[k], distance(palette[k], palette[j]));
        Rgb far = {0, 0, 0};
        bool found = false;
        // Tries the 64 * 64 * 64 colours whose components are multiples of 4 and stops at the
        // first that fits: v = 4161 is 4096 + 64 + 1 and gives (4, 4, 4). Multiples of 4 pass
        // through Force unchanged and can never form the end marker.
        for (int v = 0; v < 64 * 64 * 64 && !found; v++) {
            far = {uint8_t(v / 4096 * 4), uint8_t(v / 64 % 64 * 4), uint8_t(v % 64 * 4)};
            found = true;
            for (int k = 0; k < 256 && found; k++)
                found = distance(far, palette[k]) > nearest[k];
        }
        ASSERT_TRUE(found) << c.list;
        std::vector<Rgb> stand_in = palette;
        // All reserved places get the same colour and the other entries keep their index, so the
        // pixel indices of the two runs can be compared one to one.
        for (int j = c.first; j <= c.last; j++)
            stand_in[j] = far;
        write_text(folder.file("q.pal"), huesmith_text(stand_in));
        const std::string out = std::string("r") + c.list, ref = std::string("q") + c.list;
        mkdir(folder.file(out).c_str(), 0755);
        mkdir(folder.file(ref).c_str(), 0755);
        const BatchRun run =
            batch(folder, "force -o " + out + " -p p.pal --reserve " + c.list + " '" + image + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        // The reference run has no --reserve: its palette alone has to keep the image off those
        // entries.
        ASSERT_EQ(batch(folder, "force -o " + ref + " -p q.pal '" + image + "'").status, 0);
        const Bytes forced = read_file(folder.file(out + "/F1.pcx"));
        const std::vector<int> pixels = pixels_of(forced);
        EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), reserved), 0) << c.list;
        EXPECT_EQ(pixels, pixels_of(read_file(folder.file(ref + "/F1.pcx")))) << c.list;
        // Reserving changes which entries the image may use, not what the output's palette holds.
        EXPECT_EQ(palette_of(forced), palette) << c.list << ": reserved entries unchanged";
    }
}

// The default palette: photo1's first 40 colours as a GIMP palette, so that
// photo1's pixels of those colours match their entries exactly.
TEST_F(PalFormatsBatch, AugmentKeepsTheImagesOffReservedEntriesAndWritesThemUnchanged) {
    TempFolder folder;
    const std::string image = SAMPLES + "photo1.pcx";
    std::vector<Rgb> colours = palette_of(read_file(image));
    colours.resize(40);
    // Without -q the low bits are cleared on reading, so the colours must have them cleared here
    // to be compared with the output below.
    for (Rgb &c : colours)
        c = {uint8_t(c.r & 0xFC), uint8_t(c.g & 0xFC), uint8_t(c.b & 0xFC)};
    write_text(folder.file("first40.gpl"), "GIMP Palette\nName: photo1\n" + huesmith_text(colours));
    // Says the same as the --reserve list 3,10-12 given below; the two must be changed together.
    const auto reserved = [](int p) { return p == 3 || (p >= 10 && p <= 12); };
    mkdir(folder.file("plain").c_str(), 0755);
    ASSERT_EQ(batch(folder, "augment -o plain -p first40.gpl '" + image + "'").status, 0);
    const std::vector<int> plain = pixels_of(read_file(folder.file("plain/A1.pcx")));
    // Guards against a case without meaning: without --reserve, photo1 has to use at least one of
    // these entries.
    ASSERT_GT(std::count_if(plain.begin(), plain.end(), reserved), 0) << "the case shows nothing";
    // No -o is given, so A1.pcx and A1.pal go to the folder the command runs in. The earlier run's
    // files are in plain.
    const BatchRun run = batch(folder, "augment -p first40.gpl --reserve 3,10-12 '" + image + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes augmented = read_file(folder.file("A1.pcx"));
    const std::vector<int> pixels = pixels_of(augmented);
    EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), reserved), 0);
    const std::vector<Rgb> written = palette_of(augmented);
    // The palette file lists every entry in its place: line j + 1 is entry j.
    std::vector<std::string> lines;
    std::string line;
    // Cuts the text after each newline and keeps the newline, so a piece equals what huesmith_text
    // gives for one colour. Text behind the last newline would be dropped.
    for (char c : text_of(read_file(folder.file("A1.pal"))))
        c == '\n' ? (lines.push_back(line + c), line.clear()) : line.push_back(c);
    // The highest index read below is 12, so at least 13 lines are needed; the fatal check
    // prevents a read past the end.
    ASSERT_GT(lines.size(), 12u);
    for (int j : {3, 10, 11, 12}) {
        EXPECT_EQ(written[j], colours[j]) << j;
        EXPECT_EQ(lines[static_cast<size_t>(j)], huesmith_text({colours[j]})) << j;
    }
}

TEST_F(PalFormatsBatch, ReserveListsThatCannotBeTakenAreUsageErrors) {
    const std::string image = " '" + SAMPLES + "photo1.pcx'";
    const std::string palette = " -p '" + FIXTURES + "harbour.gpl'";
    // A single range and two ranges that together cover 0 to 255 are refused alike. 256 is one
    // past the last index, and 9-3 runs backwards. The message repeats the list as it was given.
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"force" + palette + " --reserve 0-255" + image, "LIST reserves every entry: 0-255"},
        {"augment" + palette + " --reserve 0-99,100-255" + image,
         "LIST reserves every entry: 0-99,100-255"},
        {"force" + palette + " --reserve 256" + image,
         "LIST must be indices from 0 to 255 such as 0,16-31,255: 256"},
        {"force" + palette + " --reserve 9-3" + image,
         "LIST must be indices from 0 to 255 such as 0,16-31,255: 9-3"},
        {"force" + palette + image + " --reserve", "option needs a value: --reserve"},
        {"squeeze -n 8 --reserve 0 --key-index 0" + image, "--key-index is also reserved"},
        {"force" + palette + " --reserved 0" + image, "unknown option: --reserved"},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        const BatchRun run = batch(folder, c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        // rfind with position 0 can match only at the start, so this checks that the error text
        // begins with the message; more may follow it.
        EXPECT_EQ(run.err.rfind("huesmith-batch: " + c.message + "\n", 0), 0u) << run.err;
        EXPECT_EQ(listing(folder), "") << c.arguments;
    }
}

TEST_F(PalFormatsBatch, ForceWithEveryColourReservedIsRefused) {
    TempFolder folder;
    const std::string path = FIXTURES + "harbour.gpl";
    // The list is valid by itself, since it leaves 16 to 255 free. It is refused because the
    // default palette has no colour outside it, so the message names the palette file and not the
    // option.
    const BatchRun run =
        batch(folder, "force -p '" + path + "' --reserve 0-15 '" + SAMPLES + "photo1.pcx'");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "huesmith-batch: " + path + ": every colour of the default palette is reserved\n");
    EXPECT_EQ(listing(folder), "");
}

} // namespace

namespace {

// -P picks the palette file's format by its extension (or --palette-format):
// each format written by Blend, given back to Force as its default palette,
// forces the samples to exactly the pixels and colours the Huesmith palette
// file gives (the output palettes differ only behind the colours: the
// Huesmith file's terminator stands there).
TEST_F(PalFormatsBatch, PaletteFilesWrittenInEveryFormatReadBackAsTheSameColours) {
    TempFolder folder;
    const std::string images = "'" + SAMPLES + "photo1.pcx' '" + SAMPLES + "photo2.pcx'";
    ASSERT_EQ(batch(folder, "blend -n 64 -P own.pal " + images).status, 0);
    const std::string own = text_of(read_file(folder.file("own.pal")));
    ASSERT_EQ(batch(folder, "force -p own.pal -o . " + images).status, 0);
    // Read into memory now, because the cases below delete and rewrite F1.pcx.
    const Bytes forced = read_file(folder.file("F1.pcx"));
    const std::vector<int> expected = pixels_of(forced);
    const std::vector<Rgb> colours = palette_of(forced);
    // The file has one line for each colour, so counting newlines gives the number of colours
    // written.
    const int listed = static_cast<int>(std::count(own.begin(), own.end(), '\n'));
    // An empty format leaves the choice to the extension; a given one overrides it, as for g.txt,
    // which is a GIMP palette. A null first line means that the start of the file is not checked.
    const struct {
        const char *name, *format, *first_line;
    } cases[] = {
        {"x.gpl", "", "GIMP Palette"},
        {"x.act", "", nullptr},
        {"x.hex", "", nullptr},
        {"x.txt", "", "; paint.net Palette File"},
        {"x.jasc", "", "JASC-PAL"},
        {"j.pal", "--palette-format jasc", "JASC-PAL"},
        {"g.txt", "--palette-format=gpl", "GIMP Palette"},
        {"o.gpl", "--palette-format pal", nullptr},
        {"x.raw", "", nullptr},
        {"x.lmp", "", nullptr},
        {"v.pal", "--palette-format vga", nullptr},
        {"r.pal", "--palette-format riff", "RIFF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string args = std::string("blend -n 64 -P ") + c.name + " " + c.format + " ";
        ASSERT_EQ(batch(folder, args + images).status, 0);
        const std::string text = text_of(read_file(folder.file(c.name)));
        if (c.first_line) {
            EXPECT_EQ(text.rfind(c.first_line, 0), 0u) << text.substr(0, 40);
        }
        if (std::string(c.format) == "--palette-format pal") {
            // With the format forced to pal, the extension .gpl must make no difference to the
            // bytes.
            EXPECT_EQ(text, own);
        }
        if (std::string(c.name) == "x.act") {
            EXPECT_EQ(text.size(), 772u);
        }
        if (std::string(c.name) == "x.raw" || std::string(c.name) == "v.pal") {
            // These formats are bare colours of three bytes each, with no header and no filling up
            // to 256 entries.
            EXPECT_EQ(text.size(), 3u * static_cast<size_t>(listed));
        }
        // A Huesmith text named .gpl is read as GIMP and refused: it is only
        // read back when it is in its own format.
        if (std::string(c.name) == "o.gpl") continue;
        // Removed so that a Force that wrote nothing could not pass with the file of the case
        // before.
        std::remove(folder.file("F1.pcx").c_str());
        ASSERT_EQ(batch(folder, std::string("force -p ") + c.name + " -o . " + images).status, 0);
        const Bytes got = read_file(folder.file("F1.pcx"));
        EXPECT_EQ(pixels_of(got), expected);
        const std::vector<Rgb> got_colours = palette_of(got);
        // Stops at the number of listed colours, because the entries behind them may differ
        // between formats. A distance of 0 means that the colours are equal.
        for (int i = 0; i < listed; i++)
            EXPECT_EQ(distance(got_colours[i], colours[i]), 0) << "entry " << i;
    }
}

TEST_F(PalFormatsBatch, PaletteFormatsThatCannotBeWrittenAreUsageErrors) {
    TempFolder folder;
    const std::string image = "'" + SAMPLES + "photo1.pcx'";
    // The message is looked for anywhere in the error text, so the cases give just its telling
    // part. x.pal is not created: the options must be refused whether or not the palette exists.
    const struct {
        const char *args, *says;
    } cases[] = {
        {"squeeze -n 16 --palette-format pcx ", "FORMAT must be"},
        {"squeeze -n 16 --palette-format bmp ", "FORMAT must be"},
        {"force -p x.pal --palette-format gpl ", "--palette-format is not taken here"},
        {"squeeze -n 16 --palette-bits 6 ", "--palette-bits is not taken here"},
        {"force -p x.pal --palette-bits 7 ", "BITS must be 6 or 8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        const BatchRun run = batch(folder, c.args + image);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(listing(folder), "");
    }
}

// Files that give no colour: refused before any work, whatever the operation.
TEST_F(PalFormatsBatch, PalettesThatGiveNoColourAreRefusedWithNothingWritten) {
    Bytes riff_empty = bytes_of("RIFF");
    // The bytes are inserted one by one because a text literal turned into a string would end at
    // its first zero byte.
    riff_empty.insert(riff_empty.end(), {16,  0,   0, 0, 'P', 'A', 'L', ' ', 'd', 'a',
                                         't', 'a', 4, 0, 0,   0,   0,   3,   0,   0});
    const struct {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"empty.pal", {}},
        {"words.pal", bytes_of("a palette of sunsets\n")},
        {"marker.pal", bytes_of("255 0 255\n10 20 30\n")}, // the end marker first
        {"zero.pal", riff_empty},
        {"header.gpl", bytes_of("GIMP Palette\nName: none\n")},
    };
    for (const auto &c : cases) {
        for (const char *operation : {"force", "augment"}) {
            // With -q and without it, because the refusal must not depend on the mode that reads
            // the palette.
            for (const char *mode : {"", "-q "}) {
                TempFolder folder;
                write_file(folder.file(c.name), c.bytes);
                const BatchRun run = batch(folder, std::string(operation) + " " + mode + "-v -p " +
                                                       c.name + " '" + SAMPLES + "photo1.pcx'");
                EXPECT_EQ(run.status, 2) << operation << " " << mode << c.name;
                // The command runs with -v, yet the error text must be this one line: nothing
                // about progress may come before the refusal.
                EXPECT_EQ(run.err, std::string("huesmith-batch: ") + c.name +
                                       ": Bad palette file: no colours\n");
                EXPECT_EQ(listing(folder), std::string(c.name) + "\n") << "nothing written";
            }
        }
    }
}

// The palettes of games: a DOS palette of 6 bits, a Quake palette of 8 and a
// RIFF palette give their colours to Force; -q keeps all 8 bits.
TEST_F(PalFormatsBatch, RawAndRiffPalettesGiveForceTheirColours) {
    Bytes dos(768), quake(768);
    std::vector<Rgb> six(256), eight(256);
    for (int i = 0; i < 256; i++) {
        // All three components stay from 0 to 63, so the file can be taken as a 6-bit palette.
        const uint8_t v[3] = {uint8_t(i % 64), uint8_t(63 - i % 64), uint8_t(i / 4)};
        for (int c = 0; c < 3; c++) {
            dos[3 * i + c] = v[c];
            // A grey ramp from 255 down to 0. Its values above 63 rule out 6 bits.
            quake[3 * i + c] = uint8_t(255 - i);
        }
        // Widens 6 bits to 8 by putting the two top bits into the low places, so that the range is
        // filled: 63 gives 252 + 3 = 255 and 16 gives 64 + 1 = 65.
        six[i] = {uint8_t(v[0] * 4 + v[0] / 16), uint8_t(v[1] * 4 + v[1] / 16),
                  uint8_t(v[2] * 4 + v[2] / 16)};
        eight[i] = {uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i)};
    }
    Bytes riff_two = bytes_of("RIFF");
    riff_two.insert(riff_two.end(), {24, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a', 12, 0,
                                     0,  0, 0, 3, 2,   0,   255, 0,   255, 0,   17,  34,  51, 0});
    // What Force without -q does to each colour, so 255 is expected as 252 and 65 as 64.
    const auto cleared = [](std::vector<Rgb> colours) {
        for (Rgb &c : colours)
            c = {uint8_t(c.r & 0xFC), uint8_t(c.g & 0xFC), uint8_t(c.b & 0xFC)};
        return colours;
    };
    // Magenta comes first on purpose: in a RIFF palette it is a colour like the others and does
    // not end the list.
    const std::vector<Rgb> two = {{255, 0, 255}, {17, 34, 51}};
    // The same dos bytes are expected in three forms: widened and cleared, widened with all bits
    // kept, and taken unchanged when --palette-bits 8 says that they are already 8 bits.
    const struct {
        const char *name;
        Bytes bytes;
        const char *options;
        std::vector<Rgb> colours; // the output palette's first entries
    } cases[] = {
        {"dos.pal", dos, "", cleared(six)},
        {"dos.pal", dos, "-q ", six},
        {"dos.pal", dos, "-q --palette-bits 8 ",
         std::vector<Rgb>(reinterpret_cast<const Rgb *>(dos.data()),
                          reinterpret_cast<const Rgb *>(dos.data()) + 256)},
        {"quake.lmp", quake, "-q ", eight},
        {"quake.pal", quake, "", cleared(eight)},
        {"colours.pal", riff_two, "-q ", two},
        {"colours.pal", riff_two, "", cleared(two)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.options) + c.name);
        TempFolder folder;
        write_file(folder.file(c.name), c.bytes);
        const BatchRun run = batch(folder, std::string("force ") + c.options + "-o . -p " + c.name +
                                               " '" + SAMPLES + "photo1.pcx'");
        ASSERT_EQ(run.status, 0) << run.err;
        const Bytes forced = read_file(folder.file("F1.pcx"));
        const std::vector<Rgb> palette = palette_of(forced);
        // Compares as many entries as the case lists, so for the RIFF palette the first two and
        // nothing behind them.
        EXPECT_TRUE(std::equal(c.colours.begin(), c.colours.end(), palette.begin()));
        // More than one colour is used: the image is not turned black.
        std::vector<int> pixels = pixels_of(forced);
        // std::unique removes just neighbouring duplicates, so the pixels are sorted first; what
        // remains is the number of different indices.
        std::sort(pixels.begin(), pixels.end());
        EXPECT_GT(std::unique(pixels.begin(), pixels.end()) - pixels.begin(), 1);
    }
    // A DOS palette whose values reach 64 is taken as 8 bits, or refused as 6.
    TempFolder folder;
    // One value above 63 is enough. With 6 bits demanded by the option the file must be refused,
    // not silently read as 8 bits.
    dos[0] = 64;
    write_file(folder.file("dos.pal"), dos);
    const BatchRun run =
        batch(folder, "force --palette-bits 6 -p dos.pal '" + SAMPLES + "photo1.pcx'");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "huesmith-batch: dos.pal: Bad palette file: value above 63\n");
    EXPECT_EQ(listing(folder), "dos.pal\n");
}

} // namespace
