// The fields of a 256-colour PCX file as the palette engine reads and writes
// it: the header, the run-length codes of the pixel data, and the palette at
// the end of the file behind its marker byte.
//
// Uses: nothing from other modules.
#pragma once
#include <cstdint>

// The header: 128 bytes, copied unchanged to the output.
constexpr int PAL_PCX_HEADER_SIZE = 128;
constexpr int PAL_PCX_MANUFACTURER_AT = 0; // byte: PAL_PCX_MANUFACTURER
constexpr int PAL_PCX_VERSION_AT = 1;      // byte: not looked at
constexpr int PAL_PCX_ENCODING_AT = 2;     // byte: PAL_PCX_ENCODING_RLE
constexpr int PAL_PCX_BITS_AT = 3;         // byte: bits per pixel and plane
constexpr int PAL_PCX_X_MIN_AT = 4;        // 16-bit little-endian window, inclusive
constexpr int PAL_PCX_Y_MIN_AT = 6;
constexpr int PAL_PCX_X_MAX_AT = 8;
constexpr int PAL_PCX_Y_MAX_AT = 10;
constexpr int PAL_PCX_H_DPI_AT = 12; // 16-bit resolution
constexpr int PAL_PCX_V_DPI_AT = 14;
constexpr int PAL_PCX_PLANES_AT = 65;       // byte: colour planes
constexpr int PAL_PCX_LINE_BYTES_AT = 66;   // 16-bit bytes per line and plane (even)
constexpr int PAL_PCX_PALETTE_INFO_AT = 68; // 16-bit: 1 for colour

constexpr uint8_t PAL_PCX_MANUFACTURER = 10;
constexpr uint8_t PAL_PCX_VERSION_5 = 5; // the version of files with a 256-colour palette
constexpr uint8_t PAL_PCX_ENCODING_RLE = 1;
constexpr uint8_t PAL_PCX_BITS_8 = 8;
constexpr uint8_t PAL_PCX_PLANES_1 = 1;
constexpr uint16_t PAL_PCX_PALETTE_COLOUR = 1;

// The pixel data, one stream from the end of the header: a byte below
// PAL_PCX_RUN_FLAG is one pixel of that index; a byte with both flag bits set
// repeats the index in the byte after it (code & PAL_PCX_COUNT_MASK) times.
constexpr uint8_t PAL_PCX_RUN_FLAG = 0xC0;
constexpr uint8_t PAL_PCX_COUNT_MASK = 0x3F;
constexpr int PAL_PCX_MAX_RUN = PAL_PCX_COUNT_MASK; // the longest run one code holds
constexpr uint8_t PAL_PCX_RUN_OF_ONE = PAL_PCX_RUN_FLAG | 1;

// The palette tail: the marker byte, then 256 entries of red, green, blue.
constexpr uint8_t PAL_PCX_PALETTE_MARKER = 12;
constexpr int PAL_PCX_PALETTE_SIZE = 768;
constexpr int PAL_PCX_TAIL_SIZE = 1 + PAL_PCX_PALETTE_SIZE; // marker and palette

// The smallest file the layout holds: header, one data byte, marker, palette.
constexpr int PAL_PCX_MIN_SIZE = PAL_PCX_HEADER_SIZE + 1 + PAL_PCX_TAIL_SIZE;

// Colour components are kept at 6-bit precision: the two low bits cleared.
constexpr uint8_t PAL_COMPONENT_MASK = 0xFC;
constexpr uint8_t PAL_COMPONENT_LOW_BITS = 0x03;
constexpr int PAL_COMPONENT_SHIFT = 2; // component >> 2: its 6-bit value
