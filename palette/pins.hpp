// Pinned entries of the output palette, as the command line names them: the
// key colour and the key's index, colours fixed at indices, and the range of
// entries the operation's own colours go to. The parsers here read the texts;
// palette/keys puts the pins into a run.
//
// Uses: palette/reserve (the reserved entries the checks compare with).
#pragma once
#include <cstdint>

#include "palette/reserve.hpp"

constexpr int PAL_PIN_ENTRIES = 256;
constexpr int16_t PAL_PIN_NONE = -1; // no index

// One colour fixed at an index of the output palette.
struct PalFixedColour {
    int16_t index;
    uint8_t rgb[3];
};

// What the pins of one run ask for; all zero asks for nothing.
struct PalPins {
    int16_t key_colour_given; // 1: --key-colour
    uint8_t key_colour[3];    // its colour
    int16_t key_index_given;  // 1: --key-index
    int16_t key_index;        // its index
    int16_t fixed_count;      // --fixed's colours, in the order given
    PalFixedColour fixed[PAL_PIN_ENTRIES];
    int16_t range_given;             // 1: --range; else every entry is in the range
    int16_t range_first, range_last; // its ends
};

// The first and last entry of the range (0 and 255 without one).
int pal_range_first(const PalPins &pins);
int pal_range_last(const PalPins &pins);

// Whether any pin is asked for (key colour, key index, fixed colour, range).
int pal_pins_any(const PalPins &pins);

// Reads a colour "#RRGGBB" (hex digits of either case) or "R,G,B" (decimal
// 0 to 255, no blanks) into rgb. Returns 1, or 0 with rgb unchanged.
int pal_parse_pin_colour(const char *text, uint8_t rgb[3]);

// Reads an index, decimal 0 to 255. Returns it, or -1 for any other text.
int pal_parse_pin_index(const char *text);

// Reads "I=#RRGGBB[,I=#RRGGBB...]" and appends the colours to pins (in the
// order given; pal_check_pins finds an index given twice). Returns 1, or 0
// with pins' fixed colours unchanged for a malformed item, an index above
// 255 or more than 256 colours in all.
int pal_parse_fixed_list(const char *text, PalPins *pins);

// Reads "A-B" (0 <= A <= B <= 255) into the range. Returns 1, or 0 with
// the range unchanged.
int pal_parse_range(const char *text, PalPins *pins);

// Whether the pins agree with each other and with the reserved entries: no
// fixed colour or given key index outside the range, no index pinned twice
// (two fixed colours, a fixed colour and the key, a pin and a reserved
// entry), and a range that leaves at least one entry beside its pins and
// reserved entries. Returns 1, or 0 with *problem a line that says what is
// wrong (static text).
int pal_check_pins(const PalPins &pins, const PalReserved &reserved, const char **problem);

// ---------------------------------------------------------------------------
// What a run keeps for its pins (palette/keys): records of the engine.
// ---------------------------------------------------------------------------

constexpr int PAL_PIN_SLOTS = 40; // the engine's image slots

// Every loaded slot's palette indices as the merge met them.
struct PalSlotColours {
    int64_t count[PAL_PIN_SLOTS][256];    // pixels per palette index
    uint8_t exact[PAL_PIN_SLOTS][256][3]; // the colour as the file gives it, all 8 bits (a
                                          // PCX's the low two bits clear, as it merges)
    uint8_t vga[PAL_PIN_SLOTS][256][3];   // the colour as the merge lists it (low bits clear)
};

// One run's pins as palette/keys set them between the load and the output.
struct PalPinRun {
    int16_t active;                            // 1: the run's palette is laid out around pins
    int16_t exact;                             // 1: the merged colours are the exact ones
    int16_t quality;                           // 1: the best-quality mode
    int16_t key_count;                         // the key entries
    uint8_t key_entry[PAL_PIN_ENTRIES];        // 1: the entry is a key entry
    uint8_t key_rgb[PAL_PIN_ENTRIES][3];       // a key entry's colour
    int16_t pinned_source[PAL_PIN_SLOTS][256]; // the output index a source is pinned to, or -1
    uint8_t pinned[PAL_PIN_ENTRIES];           // 1: the entry holds a pin (fixed or key)
    uint8_t blocked[PAL_PIN_ENTRIES];          // 1: no colour may go to the entry
    uint8_t usable[PAL_PIN_ENTRIES];           // 1: colours may go to the entry (after layout)
    int16_t asked;                             // the length asked for, given back at the end
    int16_t room;                              // Squeeze, Blend: the colours the operation chooses
    PalReserved given_reserved;                // the reserved entries as given
};
