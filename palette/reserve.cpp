// Reserved entries of the default palette.
#include "palette/reserve.hpp"

#include <cstring>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr char PAL_RESERVE_SEPARATOR = ',';
constexpr char PAL_RESERVE_RANGE = '-';
constexpr int PAL_RESERVE_LAST = PAL_RESERVE_ENTRIES - 1;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Reads a decimal index at *text and moves *text behind it. -1 when there is
// no digit or the number is above 255.
static int pal_take_index(const char **text) {
    const char *at = *text;
    int value = 0;
    while (*at >= '0' && *at <= '9') {
        value = value * 10 + (*at - '0');
        if (value > PAL_RESERVE_LAST) return -1;
        at++;
    }
    if (at == *text) return -1;
    *text = at;
    return value;
}

// Reads one item, an index or a range, at *text and sets its flags.
static int pal_take_item(const char **text, PalReserved *out) {
    const int first = pal_take_index(text);
    if (first < 0) return 0;
    int last = first;
    if (**text == PAL_RESERVE_RANGE) {
        (*text)++;
        last = pal_take_index(text);
        if (last < first) return 0;
    }
    for (int i = first; i <= last; i++)
        out->entry[i] = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_parse_reserve_list(const char *text, PalReserved *out) {
    std::memset(out->entry, 0, sizeof out->entry);
    for (;;) {
        if (!pal_take_item(&text, out)) break;
        if (*text == '\0') return 1;
        if (*text++ != PAL_RESERVE_SEPARATOR) break;
    }
    std::memset(out->entry, 0, sizeof out->entry);
    return 0;
}

int pal_count_reserved(const PalReserved &reserved) {
    int count = 0;
    for (uint8_t flag : reserved.entry)
        count += flag != 0;
    return count;
}
