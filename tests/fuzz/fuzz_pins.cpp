// Fuzz target "pins": the texts of --key-colour, --fixed and --range, against
// a model written apart from the parsers: a colour is '#' and six hex digits
// or three decimal numbers worth at most 255 joined by commas; a fixed list
// is items INDEX=#RRGGBB joined by commas; a range is two numbers joined by
// one '-', the first not above the last. Then the checks between the pins.
//
// Input: the text (a NUL byte ends it). Promises: each parser takes exactly
// the texts the model takes and gives the model's values; a refused text
// leaves what it would set as it was; the checks never crash and give a
// line whenever they refuse.
#include <cstring>
#include <string>
#include <vector>

#include "palette/pins.hpp"
#include "palette/reserve.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

// The value of decimal digits worth at most 255, or -1.
int model_number(const std::string &digits) {
    if (digits.empty()) return -1;
    for (char c : digits)
        if (c < '0' || c > '9') return -1;
    size_t first = 0;
    while (first + 1 < digits.size() && digits[first] == '0')
        first++;
    if (digits.size() - first > 3) return -1;
    const int value = std::stoi(digits.substr(first));
    return value <= 255 ? value : -1;
}

int model_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" exactly.
bool model_hex_colour(const std::string &text, uint8_t *rgb) {
    if (text.size() != 7 || text[0] != '#') return false;
    for (int c = 0; c < 3; c++) {
        const int high = model_hex(text[1 + 2 * c]), low = model_hex(text[2 + 2 * c]);
        if (high < 0 || low < 0) return false;
        rgb[c] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

std::vector<std::string> model_split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool model_colour(const std::string &text, uint8_t *rgb) {
    if (!text.empty() && text[0] == '#') return model_hex_colour(text, rgb);
    const std::vector<std::string> parts = model_split(text, ',');
    if (parts.size() != 3) return false;
    for (int c = 0; c < 3; c++) {
        const int value = model_number(parts[static_cast<size_t>(c)]);
        if (value < 0) return false;
        rgb[c] = static_cast<uint8_t>(value);
    }
    return true;
}

bool model_fixed(const std::string &text, std::vector<PalFixedColour> *out) {
    for (const std::string &item : model_split(text, ',')) {
        const size_t equals = item.find('=');
        if (equals == std::string::npos) return false;
        PalFixedColour fixed = {};
        const int index = model_number(item.substr(0, equals));
        if (index < 0 || !model_hex_colour(item.substr(equals + 1), fixed.rgb)) return false;
        fixed.index = static_cast<int16_t>(index);
        out->push_back(fixed);
    }
    return true;
}

bool model_range(const std::string &text, int *first, int *last) {
    const std::vector<std::string> parts = model_split(text, '-');
    if (parts.size() != 2) return false;
    *first = model_number(parts[0]);
    *last = model_number(parts[1]);
    return *first >= 0 && *last >= *first;
}

} // namespace

HS_FUZZ_TARGET(pins) {
    const std::string text(reinterpret_cast<const char *>(data),
                           strnlen(reinterpret_cast<const char *>(data), size));
    uint8_t want[3] = {}, got[3] = {9, 9, 9};
    const bool colour = model_colour(text, want);
    if (pal_parse_pin_colour(text.c_str(), got) != (colour ? 1 : 0))
        fuzz_fail("the colour parser and the model disagree");
    const uint8_t unchanged[3] = {9, 9, 9};
    if (std::memcmp(got, colour ? want : unchanged, 3) != 0) fuzz_fail("the colour differs");

    std::vector<PalFixedColour> fixed;
    // The list is added to one colour there already: 255 more at most.
    const bool listed = model_fixed(text, &fixed) && fixed.size() + 1 <= PAL_PIN_ENTRIES;
    PalPins pins = {};
    pins.fixed_count = 1;
    pins.fixed[0] = {.index = 3, .rgb = {1, 2, 3}};
    if (pal_parse_fixed_list(text.c_str(), &pins) != (listed ? 1 : 0))
        fuzz_fail("the fixed list's parser and the model disagree");
    const size_t count = listed ? fixed.size() + 1 : 1;
    if (pins.fixed_count != static_cast<int16_t>(count)) fuzz_fail("the fixed count differs");
    for (size_t k = 1; k < count; k++)
        if (pins.fixed[k].index != fixed[k - 1].index ||
            std::memcmp(pins.fixed[k].rgb, fixed[k - 1].rgb, 3) != 0)
            fuzz_fail("a fixed colour differs");

    int first = 0, last = 0;
    const bool ranged = model_range(text, &first, &last);
    if (pal_parse_range(text.c_str(), &pins) != (ranged ? 1 : 0))
        fuzz_fail("the range's parser and the model disagree");
    if (pal_range_first(pins) != (ranged ? first : 0) ||
        pal_range_last(pins) != (ranged ? last : 255))
        fuzz_fail("the range differs");

    PalReserved reserved = {};
    pal_parse_reserve_list(text.c_str(), &reserved);
    const char *problem = nullptr;
    if (!pal_check_pins(pins, reserved, &problem) && (!problem || !*problem))
        fuzz_fail("a refusal without a line");
    return 0;
}
