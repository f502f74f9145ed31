// What the tests of the palette files share: the formats of other tools,
// a palette whose bytes use all eight bits, and a read palette's colours.
#pragma once
#include <vector>

#include "formats/palformats.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace pal_test {

inline constexpr int ALL_FORMATS[] = {FMT_PALETTE_JASC, FMT_PALETTE_GIMP,     FMT_PALETTE_ACT,
                                      FMT_PALETTE_HEX,  FMT_PALETTE_PAINTNET, FMT_PALETTE_RAW,
                                      FMT_PALETTE_LMP,  FMT_PALETTE_RIFF};

// A palette of count colours whose bytes use all eight bits.
inline std::vector<Rgb> odd_colours(int count) {
    std::vector<Rgb> colours(static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
        colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t((i * 37 + 3) & 0xFF)};
    return colours;
}

inline std::vector<Rgb> colours_of(const FmtColours &read) {
    std::vector<Rgb> colours;
    for (int i = 0; i < read.count; i++)
        colours.push_back({read.colour[i][0], read.colour[i][1], read.colour[i][2]});
    return colours;
}

} // namespace pal_test
