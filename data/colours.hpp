// The 16 default colours of the colour table, as 8-bit red, green, blue
// triplets, in the order of the table's first 16 entries. Entries 0 and 1 are
// what the table holds before the first mode change; every mode change
// rewrites them (black and white in mode 0, white and black otherwise).
#pragma once
#include <cstdint>

constexpr int GFX_DEFAULT_COLOUR_COUNT = 16;

inline constexpr uint8_t GFX_DEFAULT_RGB[GFX_DEFAULT_COLOUR_COUNT][3] = {
    {255, 255, 255}, // 0 white
    {0, 0, 0},       // 1 black
    {255, 0, 0},     // 2 red
    {0, 255, 0},     // 3 green
    {0, 0, 255},     // 4 blue
    {0, 255, 255},   // 5 cyan
    {255, 255, 0},   // 6 yellow
    {255, 0, 255},   // 7 magenta
    {127, 127, 127}, // 8 grey
    {63, 63, 63},    // 9 dark grey
    {255, 127, 127}, // 10 light red
    {127, 255, 127}, // 11 light green
    {127, 127, 255}, // 12 light blue
    {127, 255, 255}, // 13 light cyan
    {255, 255, 127}, // 14 light yellow
    {255, 127, 255}, // 15 light magenta
};
