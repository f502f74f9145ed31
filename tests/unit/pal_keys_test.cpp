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

#include "tests/unit/batch_command.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

const std::string PYTHON = "/usr/bin/python3";

// Pillow's reading of an indexed file: size, palette, indices, transparent index.
constexpr const char *DUMP = "import sys\n"
                             "from PIL import Image\n"
                             "im = Image.open(sys.argv[1])\n"
                             "assert im.mode == 'P', im.mode\n"
                             "pal = im.getpalette()\n"
                             "t = im.info.get('transparency', -1)\n"
                             "if isinstance(t, bytes): t = t.index(0) if 0 in t else -1\n"
                             "print(im.width, im.height, len(pal) // 3, t)\n"
                             "print(' '.join(map(str, pal)))\n"
                             "print(' '.join(map(str, im.getdata())))\n";

// Writes an indexed file: name w h n "palette,pixels" [transparent index].
constexpr const char *MAKE = "import sys\n"
                             "from PIL import Image\n"
                             "w, h, n = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])\n"
                             "vals = list(map(int, sys.argv[5].split(',')))\n"
                             "im = Image.new('P', (w, h))\n"
                             "im.putpalette(vals[:3 * n], 'RGB')\n"
                             "im.putdata(vals[3 * n:])\n"
                             "kw = {}\n"
                             "if len(sys.argv) > 6: kw['transparency'] = int(sys.argv[6])\n"
                             "if sys.argv[1].endswith('.png'): kw['bits'] = 8\n"
                             "if sys.argv[1].endswith('.gif'): kw['optimize'] = False\n"
                             "im.save(sys.argv[1], **kw)\n";

using Colour = std::tuple<int, int, int>;

struct Picture {
    int width = 0, height = 0, transparent = -1;
    std::vector<Colour> palette;
    std::vector<int> pixels;
    Colour at(size_t p) const { return palette[size_t(pixels[p])]; }
};

int shell(const std::string &command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string shell_output(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        out.append(chunk, n);
    pclose(pipe);
    return out;
}

// The 11-colour sprite of game art: magenta (255, 0, 255) for its key,
// (254, 0, 254) beside it (one VGA colour with it), colours with low bits set.
const std::vector<Colour> SPRITE = {{255, 0, 255}, {17, 33, 201},  {250, 250, 250}, {1, 2, 3},
                                    {128, 64, 32}, {99, 199, 255}, {254, 0, 254},   {70, 140, 210},
                                    {33, 66, 99},  {200, 10, 90},  {5, 250, 130}};

class Keys : public ::testing::Test {
  protected:
    TempFolder folder;

    void SetUp() override {
        if (shell(PYTHON + " -c 'import PIL' 2>/dev/null") != 0)
            GTEST_SKIP() << "Pillow is not installed";
        ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
        write_text(folder.file("dump.py"), DUMP);
        write_text(folder.file("make.py"), MAKE);
    }

    // Pillow's reading of the file at path.
    Picture read(const std::string &path) {
        std::stringstream text(
            shell_output(PYTHON + " '" + folder.file("dump.py") + "' '" + path + "'"));
        Picture picture;
        int count = 0;
        text >> picture.width >> picture.height >> count >> picture.transparent;
        for (int i = 0; i < count; i++) {
            int r = 0, g = 0, b = 0;
            text >> r >> g >> b;
            picture.palette.emplace_back(r, g, b);
        }
        for (int v; text >> v;)
            picture.pixels.push_back(v);
        return picture;
    }

    // A sprite of the colours (w by h, pixel p of colour p % n, or as given).
    Picture make(const std::string &name, const std::vector<Colour> &colours, int transparent = -1,
                 std::vector<int> pixels = {}, int width = 11, int height = 6) {
        Picture picture;
        picture.width = width, picture.height = height, picture.palette = colours;
        picture.transparent = transparent;
        if (pixels.empty())
            for (int p = 0; p < width * height; p++)
                pixels.push_back(p % int(colours.size()));
        picture.pixels = pixels;
        std::string values;
        for (const auto &[r, g, b] : colours)
            values += std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ",";
        for (int v : pixels)
            values += std::to_string(v) + ",";
        values.pop_back();
        std::string command = PYTHON + " '" + folder.file("make.py") + "' '" + folder.file(name) +
                              "' " + std::to_string(width) + " " + std::to_string(height) + " " +
                              std::to_string(colours.size()) + " " + values;
        if (transparent >= 0) command += " " + std::to_string(transparent);
        EXPECT_EQ(shell(command), 0) << name;
        return picture;
    }

    BatchRun run(const std::string &arguments) { return batch(folder, arguments); }
};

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
    const Picture sprite = make("sprite.png", SPRITE);
    write_gimp(folder, "game.gpl", SPRITE);
    for (const char *arguments : {"squeeze -n 16", "squeeze -q -n 256", "squeeze -q -n 11",
                                  "blend -n 32", "force -p game.gpl", "force -q -p game.gpl",
                                  "augment -p game.gpl", "augment -q -p game.gpl"}) {
        SCOPED_TRACE(arguments);
        TempFolder out;
        const std::string words = arguments;
        const std::string extra = words.starts_with("blend") ? " sprite.png" : "";
        const std::string file = words.starts_with("force") ? "" : " -P p.gpl";
        const BatchRun result = run(words + file + " -o '" + out.path + "' sprite.png" + extra);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string first = std::string(1, char(std::toupper(arguments[0]))) + "1.png";
        const std::string name = std::string(arguments).starts_with("force") ? "F1.png" : first;
        const Picture got = read(out.file(name));
        ASSERT_EQ(got.pixels.size(), sprite.pixels.size());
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
    EXPECT_EQ(std::vector<Colour>(got.palette.begin(), got.palette.begin() + 3), given);
    EXPECT_EQ(std::set<int>(got.pixels.begin(), got.pixels.end()), (std::set<int>{0, 1, 2}));
}

} // namespace
