// The built-in cursor forms, drawn as rows of characters and turned into
// plane words at compile time: '.' transparent, 'A' plane A only (the
// outline), 'B' plane B only (the body), 'X' both planes. Every form has
// colour_a 0 (the background colour of the mode) and colour_b 1.
#include "data/cursors.hpp"

// ---------------------------------------------------------------------------
// Internal helpers (compile time)
// ---------------------------------------------------------------------------

using CursorRows = const char *const[GFX_CURSOR_SIZE];

// Not constexpr: reaching it stops the compilation on a malformed row.
void cursors_row_is_malformed();

static consteval int cursors_bit(char cell, char plane) {
    if (cell == '.') return 0;
    if (cell == 'X' || cell == plane) return 1;
    if (cell != 'A' && cell != 'B') cursors_row_is_malformed();
    return 0;
}

static consteval uint16_t cursors_word(const char *row, char plane) {
    unsigned word = 0;
    for (int c = 0; c < GFX_CURSOR_SIZE; c++) {
        if (row[c] == '\0') cursors_row_is_malformed();
        word = (word << 1) | static_cast<unsigned>(cursors_bit(row[c], plane));
    }
    if (row[GFX_CURSOR_SIZE] != '\0') cursors_row_is_malformed();
    return static_cast<uint16_t>(word);
}

static consteval CursorForm cursors_form(int hot_x, int hot_y, CursorRows &rows) {
    CursorForm form{static_cast<int16_t>(hot_x), static_cast<int16_t>(hot_y), 0, 1, {}, {}};
    for (int r = 0; r < GFX_CURSOR_SIZE; r++) {
        form.plane_a[r] = cursors_word(rows[r], 'A');
        form.plane_b[r] = cursors_word(rows[r], 'B');
    }
    return form;
}

// ---------------------------------------------------------------------------
// The forms
// ---------------------------------------------------------------------------

// Arrow pointing up-left; plane A is its whole silhouette, plane B the body.
static constexpr CursorRows ARROW = {
    "AA..............", "AXA.............", "AXXA............", "AXXXA...........",
    "AXXXXA..........", "AXXXXXA.........", "AXXXXXXA........", "AXXXXXXXA.......",
    "AXXXXXXXXA......", "AXXXXXAAAAA.....", "AXXAXXA.........", "AXA.AXXA........",
    "AA..AXXA........", "A....AXXA.......", ".....AXXA.......", "......AAA.......",
};

// Text beam: an I with serifs.
static constexpr CursorRows TEXT = {
    "..ABBBA..ABBBA..", "...AABBAABBAA...", ".....ABBBBA.....", "......ABBA......",
    "......ABBA......", "......ABBA......", "......ABBA......", "......ABBA......",
    "......ABBA......", "......ABBA......", "......ABBA......", "......ABBA......",
    "......ABBA......", ".....ABBBBA.....", "...AABBAABBAA...", "..ABBBA..ABBBA..",
};

// Busy symbol.
static constexpr CursorRows BUSY = {
    "...ABA...AAAAAA.", "...ABA..AABBBBAA", "...AAA..ABBAAABA", "AAA.ABBABBAAAABA",
    "BBAAABBABAAAABAA", "AAABBAABBAAABABA", "..ABBABBABABABA.", "..AAABBABBBAAA..",
    ".AABBBABABABBAA.", "AABBAABBBBBBBBA.", "ABBAAAABABBAAAAA", "ABAAAABABBABBBBA",
    "ABAAABAABBABBAAA", "ABAABABAABABABBA", "AABBABA.AAABABAA", ".AAAAA....AAAAA.",
};

// Pointing hand: the index finger up, its tip at the top-left corner.
static constexpr CursorRows HAND_POINT = {
    "AAAA............", "ABBA............", "ABBA............", "ABBA............",
    "ABBAAAAAAAAAA...", "ABBABBABBABBA...", "ABBABBABBABBA...", "ABBBBBBBBBBBA...",
    "ABBBBBBBBBBBA...", "ABBBBBBBBBBBA...", "ABBBBBBBBBBBA...", ".ABBBBBBBBBBA...",
    "..ABBBBBBBBA....", "...ABBBBBBBA....", "...ABBBBBBBA....", "...AAAAAAAAA....",
};

// Flat open hand: four fingers up, the thumb out to the left.
static constexpr CursorRows HAND_FLAT = {
    "....AA.AA.AA.AA.", "...ABBABBABBABBA", "...ABBABBABBABBA", "...ABBABBABBABBA",
    "...ABBABBABBABBA", "...ABBABBABBABBA", "AA.ABBABBABBABBA", "ABAABBBBBBBBBBBA",
    "ABBABBBBBBBBBBBA", "ABBBBBBBBBBBBBBA", ".ABBBBBBBBBBBBBA", "..ABBBBBBBBBBBBA",
    "...ABBBBBBBBBBA.", "....ABBBBBBBBA..", "....ABBBBBBBBA..", "....AAAAAAAAAA..",
};

// Thin cross-hair: one pixel strokes, outlined.
static constexpr CursorRows CROSS_THIN = {
    "......AAA.......", "......ABA.......", "......ABA.......", "......ABA.......",
    "......ABA.......", "......ABA.......", "AAAAAAABAAAAAAA.", "ABBBBBBBBBBBBBA.",
    "AAAAAAABAAAAAAA.", "......ABA.......", "......ABA.......", "......ABA.......",
    "......ABA.......", "......ABA.......", "......AAA.......", "................",
};

// Thick cross-hair: three pixel strokes, outlined.
static constexpr CursorRows CROSS_THICK = {
    ".....AAAAA......", ".....ABBBA......", ".....ABBBA......", ".....ABBBA......",
    ".....ABBBA......", "AAAAAABBBAAAAAA.", "ABBBBBBBBBBBBBA.", "ABBBBBBBBBBBBBA.",
    "ABBBBBBBBBBBBBA.", "AAAAAABBBAAAAAA.", ".....ABBBA......", ".....ABBBA......",
    ".....ABBBA......", ".....ABBBA......", ".....AAAAA......", "................",
};

// Outlined hollow cross: the border of a broad cross, its inside transparent.
static constexpr CursorRows CROSS_OUTLINE = {
    "....AAAAAAA.....", "....ABBBBBA.....", "....AB...BA.....", "....AB...BA.....",
    "AAAAAB...BAAAAA.", "ABBBBB...BBBBBA.", "AB...........BA.", "AB...........BA.",
    "AB...........BA.", "ABBBBB...BBBBBA.", "AAAAAB...BAAAAA.", "....AB...BA.....",
    "....AB...BA.....", "....ABBBBBA.....", "....AAAAAAA.....", "................",
};

constexpr CursorForm gfx_cursor_forms[GFX_CURSOR_FORM_COUNT] = {
    cursors_form(1, 1, ARROW),       cursors_form(7, 7, TEXT),
    cursors_form(8, 8, BUSY),        cursors_form(0, 0, HAND_POINT),
    cursors_form(8, 8, HAND_FLAT),   cursors_form(7, 7, CROSS_THIN),
    cursors_form(7, 7, CROSS_THICK), cursors_form(7, 7, CROSS_OUTLINE),
};
