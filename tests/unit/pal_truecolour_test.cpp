// Truecolour images through the batch command, as a user runs it: an RGBA
// sprite with half-transparent edges through each operation (Pillow reads
// the outputs), the alpha cut, the default mode on a truecolour image of
// few colours against the same image stored indexed, damaged files refused
// by name with nothing written, and strips and small images as palettes.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/support/shell.hpp"
#include "tests/unit/batch_command.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using namespace test_shell;

// The fixtures, made by Pillow in the folder given.
constexpr const char *MAKE = R"(import sys
from PIL import Image
d = sys.argv[1]
KEYS = [(255, 0, 255), (250, 0, 250), (20, 30, 40), (200, 180, 20), (10, 200, 30), (0, 0, 0),
        (255, 255, 255), (90, 60, 30), (30, 60, 90), (128, 128, 128), (17, 17, 17)]
def sprite(w, h, shift):
    # Eleven opaque colours inside, edges of alpha from 40 to 220 around them,
    # fully transparent corners of black.
    im = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    for y in range(h):
        for x in range(w):
            edge = min(x, y, w - 1 - x, h - 1 - y)
            if edge >= 3:
                im.putpixel((x, y), KEYS[(x + y * 3 + shift) % len(KEYS)] + (255,))
            elif edge >= 1:
                im.putpixel((x, y), (200, 100, 50, [40, 96, 127, 128, 160, 220][(x + y) % 6]))
    return im
sprite(24, 20, 0).save(d + "/sprite.png")
sprite(24, 20, 5).save(d + "/sprite2.png")
# 200 colours, first seen in a scattered order, as RGB and as an indexed
# image whose palette lists them in the order of their first pixel.
rgb = Image.new("RGB", (25, 16))
colours = [((i * 37) % 256, (i * 91 + 5) % 256, (i * 53 + 11) % 256) for i in range(200)]
order = [(x * 7 + y * 3) % 200 for y in range(16) for x in range(25)]
rgb.putdata([colours[i] for i in order])
rgb.save(d + "/c200.png")
rgb.save(d + "/c200.bmp")
seen = []
for i in order:
    if i not in seen:
        seen.append(i)
ind = Image.new("P", (25, 16))
ind.putpalette([c for i in seen for c in colours[i]])
ind.putdata([seen.index(i) for i in order])
ind.save(d + "/i200.png", bits=8)
ind.save(d + "/i200.bmp")
# Palettes: strips and a small image, and images that are not palettes.
def strip(w, h, cols, mode="RGB"):
    im = Image.new(mode, (w, h))
    im.putdata([cols[i % len(cols)] for i in range(w * h)])
    return im
s16 = [((i * 16) % 256, (255 - i * 15) % 256, (i * 40) % 256) for i in range(15)] + [(255, 0, 255)]
strip(16, 1, s16).save(d + "/row16.png")
strip(1, 16, s16).save(d + "/column16.bmp")
strip(16, 1, [c + (i * 16,) for i, c in enumerate(s16)], "RGBA").save(d + "/row16a.png")
grid = [(i, 255 - i, (i * 7) % 256) for i in range(256)]
strip(16, 16, grid).save(d + "/grid256.png")
strip(1, 400, s16[:5]).save(d + "/long5.png")
strip(300, 1, [(i % 256, i // 256 * 100, 3) for i in range(300)]).save(d + "/wide300.png")
strip(20, 20, s16).save(d + "/square400.png")
# A palette image of 30 by 20 pixels whose entries have partial alpha.
pa = Image.new("P", (30, 20))
pa.putpalette([c for col in s16[:6] for c in col])
pa.putdata([(x + y) % 6 for y in range(20) for x in range(30)])
pa.save(d + "/partial.png", transparency=bytes([0, 128, 255, 60]))
# Frames of many colours each (more than 256), some with transparent pixels.
import random
rng = random.Random(5)
for n in range(6):
    im = Image.new("RGBA", (48, 40))
    im.putdata([(rng.randrange(256), rng.randrange(256), (x * 5 + n * 40) % 256,
                 0 if n % 2 and x < 6 else 255) for y in range(40) for x in range(48)])
    im.save(d + "/frame%d.png" % n)
)";

// Pillow's reading of an output against its RGBA input at the cut: the
// output's mode and transparent index, then how many pixels are wrongly
// transparent or opaque, how many opaque ones show another colour than the
// input's, and how many show a colour farther than their nearest entry of
// the output palette (the transparent entry left out).
constexpr const char *CHECK = R"(import sys
from PIL import Image
out = Image.open(sys.argv[1]); src = Image.open(sys.argv[2]).convert("RGBA"); cut = int(sys.argv[3])
t = out.info.get("transparency")
if isinstance(t, bytes): t = t.index(0) if 0 in t else None
pal = out.getpalette()
entries = [tuple(pal[i:i + 3]) for i in range(0, len(pal), 3)]
d = lambda a, b: sum((p - q) ** 2 for p, q in zip(a, b))
clear = exact = near = 0
for y in range(src.height):
    for x in range(src.width):
        r, g, b, a = src.getpixel((x, y)); i = out.getpixel((x, y))
        if (a < cut) != (i == t): clear += 1
        if a < cut: continue
        if entries[i] != (r, g, b): exact += 1
        best = min(d((r, g, b), e) for k, e in enumerate(entries) if k != t)
        if d((r, g, b), entries[i]) > best: near += 1
print(out.mode, -1 if t is None else t, clear, exact, near)
)";

// An image's palette and pixels as Pillow reads them, one line each.
constexpr const char *DUMP = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.mode, im.getpalette())
print(list(im.getdata()))
)";

// One line of numbers from check.py. The starting values are ones the script cannot print: it
// gives -1 for no transparent index and counts from 0 up. If the script fails and prints nothing,
// the reads leave them as they are, so a test's comparison with 0 or -1 fails instead of passing
// by chance.
struct Checked {
    std::string mode;
    int transparent = -2, wrong_clear = -1, wrong_exact = -1, wrong_nearest = -1;
};

// Each test gets its own fixture object, so the images are made anew for each and a test may add
// or damage files in the folder without touching another.
class Truecolour : public ::testing::Test {
  protected:
    // Inputs, scripts and the palette live here; outputs mostly go to a separate folder per run,
    // since -k gives them the names of their inputs.
    TempFolder folder;

    // The order matters: the skip comes first because nothing below works without Pillow, and the
    // scripts must be on disk before make.py is run. A skip or a failed ASSERT here keeps the
    // test's body from running.
    void SetUp() override {
        if (shell(PYTHON + " -c 'import PIL' 2>/dev/null") != 0)
            GTEST_SKIP() << "Pillow is not installed";
        ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
        write_text(folder.file("make.py"), MAKE);
        write_text(folder.file("check.py"), CHECK);
        write_text(folder.file("dump.py"), DUMP);
        ASSERT_EQ(shell(PYTHON + " '" + folder.file("make.py") + "' '" + folder.path + "'"), 0);
        // Five of these seven are colours of the sprite's inside and 200 100 50 is the colour of
        // its edges; 0 255 255 is not in the sprite. Six of the sprite's eleven inner colours,
        // such as 250 0 250, are missing, so force has to replace them while augment has to add
        // them.
        write_text(folder.file("game.gpl"), "GIMP Palette\nName: game\n#\n0 255 255\n255 0 255\n"
                                            "0 0 0\n255 255 255\n200 180 20\n10 200 30\n"
                                            "200 100 50\n");
    }

    // The output is a full path, but the input is a name inside the fixture's folder. The cut must
    // be the one the run used, because the script decides from it which input pixels ought to be
    // transparent.
    Checked check(const std::string &output, const std::string &input, int cut) {
        std::istringstream in(shell_output(PYTHON + " '" + folder.file("check.py") + "' '" +
                                           output + "' '" + folder.file(input) + "' " +
                                           std::to_string(cut)));
        Checked c;
        in >> c.mode >> c.transparent >> c.wrong_clear >> c.wrong_exact >> c.wrong_nearest;
        return c;
    }

    // Gives the mode and palette on the first line and the pixel indexes on the second, so
    // comparing two dumps as text compares the order of the palette too, not just the colours
    // seen.
    std::string dump(const std::string &path) {
        return shell_output(PYTHON + " '" + folder.file("dump.py") + "' '" + path + "'");
    }
};

// The sprite's outer ring is black with alpha 0 and its inside also has opaque black, so an output
// that told them apart by colour alone would be counted as wrongly transparent or opaque.
TEST_F(Truecolour, AnRgbaSpriteComesOutIndexedWithItsTransparencyThroughEveryOperation) {
    struct Case {
        const char *arguments;
        const char *output;
        // Pixels with an alpha below this count as transparent. The edges have alphas 40, 96, 127,
        // 128, 160 and 220: a cut of 128 keeps the last three, 200 keeps only 220, and 97 drops 96
        // but keeps 127.
        int cut;
        bool exact;   // every opaque pixel keeps its colour
        bool nearest; // every opaque pixel shows its nearest entry
    };
    // The exact cases have room for every colour: eleven inside and one on the edges make 12, and
    // a transparent entry makes 13, within 16. The second sprite only shifts the same colours, so
    // a blend to 32 fits as well. Exactness is not asked of -q, nor of force, whose palette lacks
    // some of the colours.
    const Case cases[] = {
        {"squeeze -n 16 sprite.png", "sprite.png", 128, true, true},
        {"squeeze -q -n 16 sprite.png", "sprite.png", 128, false, true},
        {"blend -n 32 sprite.png sprite2.png", "sprite2.png", 128, true, true},
        {"blend -q -n 32 sprite.png sprite2.png", "sprite2.png", 128, false, true},
        {"augment -p game.gpl sprite.png", "sprite.png", 128, true, true},
        {"augment -q -p game.gpl sprite.png", "sprite.png", 128, false, true},
        {"force -p game.gpl sprite.png", "sprite.png", 128, false, true},
        {"force -q -p game.gpl sprite.png", "sprite.png", 128, false, true},
        {"force -j 3 -p game.gpl sprite.png sprite2.png", "sprite2.png", 128, false, true},
        {"squeeze --alpha-cut 200 -n 16 sprite.png", "sprite.png", 200, true, true},
        {"force --alpha-cut 97 -q -p game.gpl sprite.png", "sprite.png", 97, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        // A fresh folder for each case, so that an output left by an earlier one cannot be taken
        // for this one's.
        TempFolder out;
        const BatchRun run = batch(folder, std::string(c.arguments) + " -k -o '" + out.path + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        // With -k the output has its input's name, so one field names both files. Where two images
        // are given, the second is the one checked.
        const Checked got = check(out.file(c.output), c.output, c.cut);
        EXPECT_EQ(got.mode, "P");
        // Both -1 (no transparent index) and -2 (nothing read) fail here.
        EXPECT_GE(got.transparent, 0);
        // Counts errors both ways: pixels under the cut that are not at the transparent index, and
        // pixels at or over it that are.
        EXPECT_EQ(got.wrong_clear, 0);
        if (c.exact) {
            EXPECT_EQ(got.wrong_exact, 0);
        }
        if (c.nearest) {
            EXPECT_EQ(got.wrong_nearest, 0);
        }
    }
    // A cut of 0 makes every pixel opaque: no transparency is written.
    TempFolder out;
    // No alpha is below 0, so even the fully transparent ring must come out as its stored black.
    // That black is already among the inner colours, so the image still has 12 colours and all of
    // them fit.
    const BatchRun run =
        batch(folder, "squeeze --alpha-cut 0 -n 256 -k -o '" + out.path + "' sprite.png");
    ASSERT_EQ(run.status, 0) << run.err;
    const Checked got = check(out.file("sprite.png"), "sprite.png", 0);
    // This must be the -1 the script prints for no transparency; a failed script would leave -2.
    EXPECT_EQ(got.transparent, -1);
    EXPECT_EQ(got.wrong_clear, 0);
    EXPECT_EQ(got.wrong_exact, 0);
}

TEST_F(Truecolour, AnAlphaCutOutsideItsRangeIsAUsageError) {
    // One past each end of the range, no number at all, a number with something after it, and
    // nothing.
    for (const char *value : {"256", "-1", "x", "12a", ""}) {
        SCOPED_TRACE(value);
        // The quotes keep the empty value as an argument of its own; without them the shell would
        // drop it and the image's name would be taken as the value.
        const BatchRun run =
            batch(folder, std::string("squeeze -n 16 --alpha-cut '") + value + "' sprite.png");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("N must be a number from 0 to 255"), std::string::npos) << run.err;
        // No -o is given, so an output would be looked for beside the input, under the name a
        // squeeze gives without -k.
        EXPECT_FALSE(exists(folder.file("S1.png")));
    }
}

// The indexed twin lists its palette in the order in which the colours first appear in the pixels.
// The outputs can therefore be equal only if the truecolour image's colours are taken in that same
// order.
TEST_F(Truecolour, TheDefaultModeGivesWhatTheSameImageStoredIndexedGives) {
    struct Case {
        const char *operation;
        const char *truecolour, *indexed;
    };
    // Both files of a pair have the same extension, because the output's name and format are
    // compared as well. The image has far more than 64 colours, so the squeeze has to choose among
    // them.
    for (const Case &c : {Case{"squeeze -n 64", "c200.png", "i200.png"},
                          Case{"squeeze -n 64", "c200.bmp", "i200.bmp"},
                          Case{"augment -p game.gpl", "c200.png", "i200.png"},
                          Case{"force -p game.gpl", "c200.bmp", "i200.bmp"}}) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.truecolour);
        TempFolder a, b;
        BatchRun run =
            batch(folder, std::string(c.operation) + " -o '" + a.path + "' " + c.truecolour);
        ASSERT_EQ(run.status, 0) << run.err;
        run = batch(folder, std::string(c.operation) + " -o '" + b.path + "' " + c.indexed);
        ASSERT_EQ(run.status, 0) << run.err;
        // Without -k the outputs are named by the operation's letter and a number, with the
        // extension of the input: squeeze on c200.bmp gives S1.bmp.
        const std::string name = std::string(c.operation[0] == 's'   ? "S1"
                                             : c.operation[0] == 'a' ? "A1"
                                                                     : "F1") +
                                 (std::string(c.truecolour).ends_with(".png") ? ".png" : ".bmp");
        const std::string mine = dump(a.file(name));
        // Also guards the comparison below: two failed dumps would both be empty and so equal.
        ASSERT_EQ(mine.substr(0, 2), "P ") << mine;
        EXPECT_EQ(mine, dump(b.file(name)));
        // Stricter than the dumps, which leave out whatever Pillow does not report; the dumps come
        // first because they show what differs.
        EXPECT_EQ(read_file(a.file(name)), read_file(b.file(name)));
    }
}

TEST_F(Truecolour, DamagedAndUnsupportedFilesAreRefusedByNameWithNothingWritten) {
    const Bytes png = read_file(folder.file("c200.png"));
    const Bytes bmp = read_file(folder.file("c200.bmp"));
    // The signature and the header chunk take 33 bytes of a PNG, so 60 bytes keep the image's size
    // and break off in what follows.
    write_file(folder.file("cut.png"), Bytes(png.begin(), png.begin() + 60));
    // The headers take 54 bytes and each row of 25 pixels takes 75, padded to 76, so the whole
    // file is 54 + 16 * 76 = 1270 bytes. At 400 the headers are intact and the pixels end early.
    write_file(folder.file("cut.bmp"), Bytes(bmp.begin(), bmp.begin() + 400));
    Bytes fields = bmp;
    // The low byte of the header's compression field; the depth stays at 24 bits, so the
    // combination is what gets refused.
    fields[30] = 3; // bit fields on 24 bits
    write_file(folder.file("fields24.bmp"), fields);
    // Starts again from the good file, so that each damaged file has a single fault and its
    // message can have only one cause.
    Bytes deep = bmp;
    deep[28] = 48; // 48 bits per pixel
    write_file(folder.file("deep.bmp"), deep);
    struct Case {
        const char *name, *reason;
    };
    for (const Case &c :
         {Case{"cut.png", "PNG: "},
          Case{"cut.bmp", "BMP: the pixel data runs past the end of the file"},
          Case{"fields24.bmp", "BMP: a truecolour compression other than none or bit fields"},
          Case{"deep.bmp", "BMP: not 1, 4, 8, 16, 24 or 32 bits per pixel"}}) {
        for (const char *operation : {"squeeze -n 16", "squeeze -q -n 16", "force -p game.gpl"}) {
            SCOPED_TRACE(std::string(operation) + " " + c.name);
            TempFolder out;
            // Taken before the run and compared after it, so that a partly written or temporary
            // file left behind would show too.
            const std::string before = snapshot(out);
            const BatchRun run =
                batch(folder, std::string(operation) + " -o '" + out.path + "' " + c.name);
            EXPECT_EQ(run.status, 2) << run.err;
            // The name must stand directly before the reason, as in "cut.png: PNG: "; for the PNG
            // only the start of the reason is checked.
            EXPECT_NE(run.err.find(std::string(c.name) + ": " + c.reason), std::string::npos)
                << run.err;
            EXPECT_EQ(snapshot(out), before);
        }
    }
}

// Six frames for four threads, so some thread has to take more than one. The odd frames have six
// transparent columns at the left, which brings transparency into the comparison.
TEST_F(Truecolour, ThreadsAndOneImageAtATimeGiveTheBytesOfOneThread) {
    const std::string frames = "frame0.png frame1.png frame2.png frame3.png frame4.png frame5.png";
    for (const char *operation : {"force -p game.gpl", "augment -p game.gpl",
                                  "augment -q -p game.gpl", "blend -n 100", "blend -q -n 100"}) {
        SCOPED_TRACE(operation);
        TempFolder one, many;
        BatchRun run =
            batch(folder, std::string(operation) + " -j 1 -k -o '" + one.path + "' " + frames);
        ASSERT_EQ(run.status, 0) << run.err;
        run = batch(folder, std::string(operation) + " -j 4 -k -o '" + many.path + "' " + frames);
        ASSERT_EQ(run.status, 0) << run.err;
        for (int n = 0; n < 6; n++) {
            const std::string name = "frame" + std::to_string(n) + ".png";
            const Bytes bytes = read_file(one.file(name));
            // A missing file reads as empty, so without this two missing outputs would count as
            // equal.
            ASSERT_FALSE(bytes.empty()) << name;
            EXPECT_EQ(read_file(many.file(name)), bytes) << name;
        }
    }
}

TEST_F(Truecolour, AStripOrASmallImageIsAPaletteOfItsColoursInOrder) {
    // The strips' colours as Pillow lists them, each new one once.
    const std::string s16 = shell_output(
        PYTHON + " -c \"print([c for i in range(15) for c in ((i * 16) % 256, (255 - i * 15) % "
                 "256, (i * 40) % 256)] + [255, 0, 255])\"");
    const std::string grid = shell_output(
        PYTHON + " -c \"print([c for i in range(256) for c in (i, 255 - i, (i * 7) % 256)])\"");
    const std::string five = shell_output(
        PYTHON + " -c \"print([c for i in range(5) for c in ((i * 16) % 256, (255 - i * 15) % "
                 "256, (i * 40) % 256)])\"");
    // A palette image keeps giving its palette, partial alpha or not.
    const std::string six = shell_output(
        PYTHON + " -c \"print([c for i in range(6) for c in ((i * 16) % 256, (255 - i * 15) % "
                 "256, (i * 40) % 256)])\"");
    // The second field is the expected palette line in the first loop and the expected reason for
    // refusal in the second.
    struct Case {
        const char *palette;
        std::string colours;
    };
    // row16a.png has alphas from 0 to 240 yet must give all 16 colours, so alpha does not drop an
    // entry. long5.png repeats five colours over 400 pixels and must give each once.
    for (const Case &c :
         {Case{"row16.png", s16}, Case{"column16.bmp", s16}, Case{"row16a.png", s16},
          Case{"grid256.png", grid}, Case{"long5.png", five}, Case{"partial.png", six}}) {
        SCOPED_TRACE(c.palette);
        TempFolder out;
        const BatchRun run = batch(folder, std::string("force -q -p ") + c.palette + " -o '" +
                                               out.path + "' i200.png");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string got = dump(out.file("F1.png"));
        // Compares the first line with its newline. The whole palette must be there in order,
        // including entries that no pixel of the image uses. If the dump has no newline, the sum
        // wraps to 0 and the empty text fails the comparison.
        EXPECT_EQ(got.substr(0, got.find('\n') + 1), "P " + c.colours);
    }
    // Too many colours for a palette, or no strip: refused with a reason.
    for (const Case &c : {Case{"wide300.png", "Bad palette file: strip of 257+ colours"},
                          Case{"square400.png", "Bad palette file: not a palette strip"}}) {
        // The wide strip has 300 different colours, since pixel 256 is 0, 100, 3 where pixel 0 is
        // 0, 0, 3. The square has only 16 colours and is refused for its 20 by 20 shape, although
        // the 16 by 16 grid above is accepted.
        SCOPED_TRACE(c.palette);
        TempFolder out;
        const std::string before = snapshot(out);
        const BatchRun run =
            batch(folder, std::string("force -p ") + c.palette + " -o '" + out.path + "' i200.png");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(std::string(c.palette) + ": " + c.colours), std::string::npos)
            << run.err;
        EXPECT_EQ(snapshot(out), before);
    }
}

} // namespace
