// What the image codecs' tests share: a temporary folder per test, files in
// and out, fixtures made by Pillow (tests/support/codec_oracle.py) and
// ImageMagick, and their decodings to compare with the codecs' own.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "formats/indexed.hpp"
#include "tests/support/shell.hpp"

namespace fmt_test {

using Bytes = std::vector<uint8_t>;

inline const std::string ORACLE = std::string(HS_SOURCE_DIR) + "/tests/support/codec_oracle.py";

using test_shell::PYTHON;
using test_shell::shell;
using test_shell::shell_output;

inline Bytes read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder for one test, removed with everything in it afterwards.
class CodecTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/hs_codecs_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // The fixture KIND of codec_oracle.py, made by Pillow; its path.
    std::string pillow_fixture(const std::string &kind, const std::string &name) {
        const std::string file = path(name);
        EXPECT_EQ(shell(PYTHON + " " + ORACLE + " make " + kind + " '" + file + "'"), 0) << kind;
        return file;
    }
    // A fixture made by ImageMagick: convert ARGS FILE (ARGS ending in a
    // format's prefix such as "PNG8:" runs into the file's name); its path.
    std::string magick_fixture(const std::string &args, const std::string &name) {
        const std::string file = path(name);
        const std::string glue = !args.empty() && args.back() == ':' ? "" : " ";
        EXPECT_EQ(shell("convert " + args + glue + "'" + file + "'"), 0) << args;
        return file;
    }

  private:
    std::string dir_;
};

// Pillow's decoding of a file's first frame (codec_oracle.py dump).
struct PillowImage {
    int32_t width = 0, height = 0;
    std::string mode; // "P" (indices and a palette) or "L" (grey levels)
    int transparent = -1;
    std::vector<FmtRgb8> palette;
    Bytes pixels;
};

inline Bytes from_hex(const std::string &hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline PillowImage pillow_decode(const std::string &file) {
    std::istringstream in(shell_output(PYTHON + " " + ORACLE + " dump '" + file + "'"));
    PillowImage image;
    std::string palette, pixels;
    in >> image.width >> image.height >> image.mode >> image.transparent;
    in.ignore(1);
    std::getline(in, palette);
    std::getline(in, pixels);
    const Bytes rgb = from_hex(palette);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        image.palette.push_back({.r = rgb[i], .g = rgb[i + 1], .b = rgb[i + 2]});
    image.pixels = from_hex(pixels);
    return image;
}

// ImageMagick's decoding of a file (or of "file[frame]") to 8-bit RGB, alpha
// left out, the image alone (not placed on its page).
inline Bytes magick_rgb(const std::string &file) {
    const std::string raw = file.substr(0, file.find('[')) + ".rgb";
    EXPECT_EQ(shell("convert '" + file + "' -alpha off +repage -depth 8 'rgb:" + raw + "'"), 0);
    Bytes rgb = read_bytes(raw);
    std::remove(raw.c_str());
    return rgb;
}

// The image's pixels as RGB through its palette.
inline Bytes to_rgb(const FmtIndexedImage &image) {
    Bytes rgb;
    for (uint8_t index : image.pixels) {
        const FmtRgb8 c = image.palette[index];
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
    return rgb;
}

// The image is what Pillow decoded: the same size and transparent index, the
// same indices with Pillow's palette beginning with the image's (Pillow pads
// some palettes to 256), or for a greyscale file the same levels.
inline void expect_as_pillow(const FmtIndexedImage &image, const PillowImage &pillow) {
    ASSERT_EQ(image.width, pillow.width);
    ASSERT_EQ(image.height, pillow.height);
    EXPECT_EQ(image.transparent, pillow.transparent);
    if (pillow.mode == "L") {
        Bytes levels;
        for (uint8_t index : image.pixels)
            levels.push_back(image.palette[index].r);
        EXPECT_EQ(levels, pillow.pixels);
        return;
    }
    ASSERT_EQ(pillow.mode, "P");
    EXPECT_EQ(image.pixels, pillow.pixels);
    ASSERT_GE(pillow.palette.size(), image.palette.size());
    EXPECT_TRUE(std::equal(image.palette.begin(), image.palette.end(), pillow.palette.begin()));
}

// A small image of the given palette length with every index used.
inline FmtIndexedImage test_image(int32_t width, int32_t height, int colours,
                                  int16_t transparent = -1) {
    FmtIndexedImage image = {
        .width = width, .height = height, .pixels = {}, .palette = {}, .transparent = transparent};
    for (int i = 0; i < colours; i++)
        image.palette.push_back({.r = static_cast<uint8_t>(i * 41 + 7),
                                 .g = static_cast<uint8_t>(255 - i * 13),
                                 .b = static_cast<uint8_t>(i * i)});
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            image.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 3 + x * y) % colours));
    return image;
}

} // namespace fmt_test
