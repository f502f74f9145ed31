// Outputs of truecolour images made from each pixel's own colour, as a user
// runs them: Force of a smooth RGB gradient dithered to a small palette
// against the same gradient reduced to 256 colours first (Pillow makes both
// and measures the blurred error), and Force without dither, whose every
// pixel must be at its nearest entry of the output palette.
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

// A smooth gradient of 12288 colours, the same reduced to 256 colours by
// Pillow and stored indexed, a photo-like image of noise over a gradient,
// and a 16-colour palette.
constexpr const char *MAKE = R"(import sys, random
from PIL import Image
d = sys.argv[1]
w, h = 128, 96
im = Image.new("RGB", (w, h))
im.putdata([(x * 255 // (w - 1), y * 255 // (h - 1), (x + 2 * y) * 255 // (w + 2 * h - 3))
            for y in range(h) for x in range(w)])
im.save(d + "/grad.png")
im.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(d + "/grad256.png")
rng = random.Random(7)
photo = Image.new("RGB", (80, 60))
photo.putdata([tuple(max(0, min(255, v + rng.randrange(-40, 41))) for v in
                     (x * 3, y * 4, 255 - x * 2)) for y in range(60) for x in range(80)])
photo.save(d + "/photo.png")
photo.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(d + "/photo256.png")
with open(d + "/p16.gpl", "w") as f:
    f.write("GIMP Palette\nName: p16\n#\n")
    for i in range(16):
        r, g, b = (i & 1) * 255, ((i >> 1) & 1) * 255, ((i >> 2) & 1) * 255
        if i >= 8: r, g, b = r // 2 + 64, g // 2 + 64, b // 2 + 64
        f.write("%d %d %d c%d\n" % (r, g, b, i))
)";

// The mean squared error between the source and each output, both blurred
// (what the eye sees of a dither), one number a line.
constexpr const char *BLURRED = R"(import sys
from PIL import Image, ImageFilter
src = Image.open(sys.argv[1]).convert("RGB").filter(ImageFilter.GaussianBlur(2))
for name in sys.argv[2:]:
    out = Image.open(name).convert("RGB").filter(ImageFilter.GaussianBlur(2))
    e = sum(sum((p - q) ** 2 for p, q in zip(a, b)) for a, b in zip(src.getdata(), out.getdata()))
    print(e / (src.width * src.height))
)";

// The pixels whose output colour is farther from their own colour than the
// nearest entry of the output palette, and the output's mode.
constexpr const char *NEAREST = R"(import sys
from PIL import Image
out = Image.open(sys.argv[1]); src = Image.open(sys.argv[2]).convert("RGB")
pal = out.getpalette()
entries = [tuple(pal[i:i + 3]) for i in range(0, len(pal), 3)][:int(sys.argv[3])]
d = lambda a, b: sum((p - q) ** 2 for p, q in zip(a, b))
rgb = out.convert("RGB")
wrong = 0
for a, b in zip(src.getdata(), rgb.getdata()):
    if d(a, b) > min(d(a, e) for e in entries): wrong += 1
print(out.mode, wrong)
)";

class TruecolourDither : public ::testing::Test {
  protected:
    TempFolder folder;

    void SetUp() override {
        if (shell(PYTHON + " -c 'import PIL' 2>/dev/null") != 0)
            GTEST_SKIP() << "Pillow is not installed";
        ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
        write_text(folder.file("make.py"), MAKE);
        write_text(folder.file("blurred.py"), BLURRED);
        write_text(folder.file("nearest.py"), NEAREST);
        ASSERT_EQ(shell(std::string(PYTHON)
                            .append(quoted(folder.file("make.py")))
                            .append(quoted(folder.path))),
                  0);
    }

    static std::string quoted(const std::string &path) {
        return std::string(" '").append(path).append("'");
    }

    std::string script(const std::string &name, const std::string &arguments) {
        return shell_output(
            std::string(PYTHON).append(quoted(folder.file(name))).append(" ").append(arguments));
    }
};

TEST_F(TruecolourDither, EveryDitherOfAGradientIsCloserThanDitheringItsReductionWas) {
    for (const char *kind : {"fs", "atkinson", "sierra-lite", "bayer4", "positional"}) {
        SCOPED_TRACE(kind);
        TempFolder direct, reduced;
        const std::string options =
            std::string("force -p p16.gpl --dither=").append(kind).append(" -k -o '");
        BatchRun run = batch(folder, options + direct.path + "' grad.png");
        ASSERT_EQ(run.status, 0) << run.err;
        run = batch(folder, options + reduced.path + "' grad256.png");
        ASSERT_EQ(run.status, 0) << run.err;
        std::istringstream errors(script("blurred.py", quoted(folder.file("grad.png")) +
                                                           quoted(direct.file("grad.png")) +
                                                           quoted(reduced.file("grad256.png"))));
        double mine = -1, theirs = -1;
        errors >> mine >> theirs;
        ASSERT_GE(mine, 0.0);
        ASSERT_GT(theirs, 0.0);
        EXPECT_LT(mine, theirs);
    }
}

TEST_F(TruecolourDither, ForceWithoutDitherPutsEveryPixelAtItsNearestEntry) {
    for (const char *options : {"", "-q", "--jobs 3"}) {
        for (const char *image : {"grad.png", "photo.png"}) {
            SCOPED_TRACE(std::string(options) + " " + image);
            TempFolder out;
            const BatchRun run = batch(folder, std::string("force -p p16.gpl ")
                                                   .append(options)
                                                   .append(" -k -o '")
                                                   .append(out.path)
                                                   .append("' ")
                                                   .append(image));
            ASSERT_EQ(run.status, 0) << run.err;
            std::istringstream checked(
                script("nearest.py", quoted(out.file(image)) + quoted(folder.file(image)) + " 16"));
            std::string mode;
            int wrong = -1;
            checked >> mode >> wrong;
            EXPECT_EQ(mode, "P");
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(TruecolourDither, BestQualitySqueezeAndBlendChooseAndMapFromEveryPixel) {
    for (const char *operation : {"squeeze -q -n 16", "squeeze -q -n 64", "blend -q -n 16"}) {
        SCOPED_TRACE(operation);
        const bool blend = operation[0] == 'b';
        const std::string name = blend ? "B1.png" : "S1.png";
        TempFolder direct, reduced;
        BatchRun run = batch(folder, std::string(operation)
                                         .append(" -o '")
                                         .append(direct.path)
                                         .append(blend ? "' photo.png grad.png" : "' photo.png"));
        ASSERT_EQ(run.status, 0) << run.err;
        run = batch(folder, std::string(operation)
                                .append(" -o '")
                                .append(reduced.path)
                                .append(blend ? "' photo256.png grad256.png" : "' photo256.png"));
        ASSERT_EQ(run.status, 0) << run.err;
        // Every pixel at its nearest entry of the chosen palette.
        std::istringstream checked(script(
            "nearest.py", quoted(direct.file(name)) + quoted(folder.file("photo.png")) + " 256"));
        std::string mode;
        int wrong = -1;
        checked >> mode >> wrong;
        EXPECT_EQ(mode, "P");
        EXPECT_EQ(wrong, 0);
        // Closer to the photo than the same choice from its 256-colour form.
        std::istringstream errors(script("blurred.py", quoted(folder.file("photo.png")) +
                                                           quoted(direct.file(name)) +
                                                           quoted(reduced.file(name))));
        double mine = -1, theirs = -1;
        errors >> mine >> theirs;
        ASSERT_GE(mine, 0.0);
        EXPECT_LT(mine, theirs);
    }
}

} // namespace
