// Pinned entries of the output palette: the texts that name them.
#include "palette/pins.hpp"

#include <cstring>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr char PIN_HEX_MARK = '#';
constexpr int PIN_HEX_DIGITS = 6;
constexpr char PIN_SEPARATOR = ',';
constexpr char PIN_EQUALS = '=';
constexpr char PIN_RANGE = '-';
// Serves as both the highest palette index and the highest colour component, because
// pin_take_number reads either one with the same limit.
constexpr int PIN_LAST = PAL_PIN_ENTRIES - 1;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int pin_hex_value(char c) {
    // The terminating zero gives -1 like any other character that is not a digit, and pin_take_hex
    // relies on that to stop at the end of a short text.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A decimal number from 0 to 255 at *text, moving *text behind it; -1 when
// there is no digit or the number is above 255.
static int pin_take_number(const char **text) {
    const char *at = *text;
    int value = 0;
    while (*at >= '0' && *at <= '9') {
        value = value * 10 + (*at - '0');
        // Testing after each digit keeps value at 2559 or less (255 * 10 + 9), so a long string of
        // digits cannot overflow the int. Leading zeros pass: "0255" goes 0, 2, 25, 255.
        if (value > PIN_LAST) return -1;
        at++;
    }
    if (at == *text) return -1;
    *text = at;
    return value;
}

// "#RRGGBB" at *text, moving *text behind it.
static int pin_take_hex(const char **text, uint8_t rgb[3]) {
    const char *at = *text;
    if (*at++ != PIN_HEX_MARK) return 0;
    uint8_t got[3];
    for (int i = 0; i < PIN_HEX_DIGITS; i += 2) {
        const int high = pin_hex_value(at[i]);
        // The second digit is read only when the first was one, so a text that ends early is never
        // read past its terminating zero.
        const int low = high < 0 ? -1 : pin_hex_value(at[i + 1]);
        if (low < 0) return 0;
        // "1A" gives 1 * 16 + 10 = 26.
        got[i / 2] = static_cast<uint8_t>(high * 16 + low);
    }
    std::memcpy(rgb, got, 3);
    *text = at + PIN_HEX_DIGITS;
    return 1;
}

// "R,G,B" making the whole text.
static int pin_take_decimal(const char *text, uint8_t rgb[3]) {
    uint8_t got[3];
    for (int c = 0; c < 3; c++) {
        const int value = pin_take_number(&text);
        if (value < 0) return 0;
        got[c] = static_cast<uint8_t>(value);
        // Only the first two numbers need a comma behind them. After the third, text stays where
        // the number ended, for the end check below.
        if (c < 2 && *text++ != PIN_SEPARATOR) return 0;
    }
    if (*text != '\0') return 0;
    std::memcpy(rgb, got, 3);
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_pins_any(const PalPins &pins) {
    return pins.key_colour_given || pins.key_index_given || pins.fixed_count > 0 ||
           pins.range_given;
}

int pal_range_first(const PalPins &pins) {
    // The stored ends count only when range_given is set, so an all-zero PalPins means 0 to 255
    // and not the single entry 0.
    return pins.range_given ? pins.range_first : 0;
}

int pal_range_last(const PalPins &pins) {
    return pins.range_given ? pins.range_last : PIN_LAST;
}

int pal_parse_pin_colour(const char *text, uint8_t rgb[3]) {
    if (text[0] == PIN_HEX_MARK) {
        const char *at = text;
        uint8_t got[3];
        // pin_take_hex stops behind six digits, so a seventh, as in "#1122334", is caught by the
        // test for the end.
        if (!pin_take_hex(&at, got) || *at != '\0') return 0;
        std::memcpy(rgb, got, 3);
        return 1;
    }
    return pin_take_decimal(text, rgb);
}

int pal_parse_pin_index(const char *text) {
    const int value = pin_take_number(&text);
    return value >= 0 && *text == '\0' ? value : -1;
}

int pal_parse_fixed_list(const char *text, PalPins *pins) {
    // Items gather here first, so a fault in a late item leaves pins as it was.
    PalFixedColour taken[PAL_PIN_ENTRIES];
    int count = 0;
    for (;;) {
        const int index = pin_take_number(&text);
        // The count is tested before the store below, so a 257th item is refused and does not
        // write past taken.
        if (index < 0 || count == PAL_PIN_ENTRIES || *text++ != PIN_EQUALS) return 0;
        PalFixedColour &fixed = taken[count++];
        fixed.index = static_cast<int16_t>(index);
        if (!pin_take_hex(&text, fixed.rgb)) return 0;
        // The text may end only behind a colour. After a trailing comma the loop goes round again
        // and fails for want of a digit.
        if (*text == '\0') break;
        if (*text++ != PIN_SEPARATOR) return 0;
    }
    // Colours from earlier calls count too: 200 held and 57 new make 257, which is refused before
    // the copy.
    if (pins->fixed_count + count > PAL_PIN_ENTRIES) return 0;
    std::memcpy(pins->fixed + pins->fixed_count, taken, sizeof(PalFixedColour) * count);
    pins->fixed_count = static_cast<int16_t>(pins->fixed_count + count);
    return 1;
}

int pal_parse_range(const char *text, PalPins *pins) {
    const int first = pin_take_number(&text);
    if (first < 0 || *text++ != PIN_RANGE) return 0;
    const int last = pin_take_number(&text);
    // first is at least 0 here, so last < first also catches the -1 of a missing or too large
    // number.
    if (last < first || *text != '\0') return 0;
    pins->range_given = 1;
    pins->range_first = static_cast<int16_t>(first);
    pins->range_last = static_cast<int16_t>(last);
    return 1;
}

int pal_check_pins(const PalPins &pins, const PalReserved &reserved, const char **problem) {
    const auto inside = [&](int index) {
        return index >= pal_range_first(pins) && index <= pal_range_last(pins);
    };
    bool pinned[PAL_PIN_ENTRIES] = {};
    for (int k = 0; k < pins.fixed_count; k++) {
        const int index = pins.fixed[k].index;
        // The range test comes first because index is then used as a subscript. Each return stores
        // the message and yields 0 through the comma operator.
        if (!inside(index)) return *problem = "a --fixed index lies outside --range", 0;
        if (pinned[index]) return *problem = "two --fixed colours at one index", 0;
        if (reserved.entry[index]) return *problem = "a --fixed index is also reserved", 0;
        pinned[index] = true;
    }
    // A given key index takes precedence. A key colour without one claims entry 0, which must pass
    // the same three tests.
    if (pins.key_index_given) {
        if (!inside(pins.key_index)) return *problem = "--key-index lies outside --range", 0;
        if (pinned[pins.key_index])
            return *problem = "--key-index is also the index of a --fixed colour", 0;
        if (reserved.entry[pins.key_index]) return *problem = "--key-index is also reserved", 0;
        pinned[pins.key_index] = true;
    } else if (pins.key_colour_given) {
        if (!inside(0))
            return *problem = "the key's index 0 lies outside --range (give --key-index)", 0;
        if (pinned[0])
            return *problem = "the key's index 0 is also the index of a --fixed colour", 0;
        if (reserved.entry[0]) return *problem = "the key's index 0 is also reserved", 0;
        pinned[0] = true;
    }
    // Counts the entries left for the operation's own colours. With range 10-12, fixed colours at
    // 10 and 11 and entry 12 reserved, room is 0 and the pins are refused.
    int room = 0;
    for (int j = pal_range_first(pins); j <= pal_range_last(pins); j++)
        room += !pinned[j] && !reserved.entry[j];
    if (room == 0) return *problem = "--range is no larger than the entries pinned in it", 0;
    return 1;
}
