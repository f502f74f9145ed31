// Indexed files made and read by Pillow (tests/support/pillow_indexed.py),
// for tests that give the batch command files of another program's and check
// its outputs by another program's reading. Header only.
//
// Uses: tests/support/shell (running the interpreter).
#pragma once
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/shell.hpp"

namespace test_pillow {

inline const std::string PILLOW_INDEXED =
    std::string(HS_SOURCE_DIR) + "/tests/support/pillow_indexed.py";

// A palette entry's red, green and blue.
using PillowColour = std::tuple<int, int, int>;

// An indexed image: its size, transparent index (-1 for none), palette in
// order and one index a pixel, row by row.
struct PillowIndexed {
    int width = 0, height = 0, transparent = -1;
    std::vector<PillowColour> palette;
    std::vector<int> pixels;
    // The colour of pixel p.
    PillowColour at(size_t p) const { return palette[size_t(pixels[p])]; }
};

// Pillow's reading of the indexed file at path, through the interpreter
// python; an empty image (no pixels) when Pillow cannot read it as indexed.
inline PillowIndexed pillow_read_indexed(const std::string &python, const std::string &path) {
    std::stringstream text(
        test_shell::shell_output(python + " '" + PILLOW_INDEXED + "' dump '" + path + "'"));
    PillowIndexed image;
    int count = 0;
    text >> image.width >> image.height >> count >> image.transparent;
    for (int i = 0; i < count; i++) {
        int r = 0, g = 0, b = 0;
        text >> r >> g >> b;
        image.palette.emplace_back(r, g, b);
    }
    for (int v; text >> v;)
        image.pixels.push_back(v);
    return image;
}

// Writes the image to path through Pillow, in the format the name ends in
// (a PNG at 8 bits, a GIF unoptimised), with its transparent index where it
// has one. Returns the interpreter's exit status: 0 when the file is written.
inline int pillow_write_indexed(const std::string &python, const std::string &path,
                                const PillowIndexed &image) {
    std::string values;
    for (const auto &[r, g, b] : image.palette)
        values += std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ",";
    for (int v : image.pixels)
        values += std::to_string(v) + ",";
    values.pop_back();
    std::string command = python + " '" + PILLOW_INDEXED + "' make '" + path + "' " +
                          std::to_string(image.width) + " " + std::to_string(image.height) + " " +
                          std::to_string(image.palette.size()) + " " + values;
    if (image.transparent >= 0) command += " " + std::to_string(image.transparent);
    return test_shell::shell(command);
}

} // namespace test_pillow
