// The application resource as tables: strings by payload offset, then the
// object records of the menu bar and the about box.
#include "data/app_resource.hpp"

#include "data/resource_table.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr ResourceHeader HEADER = {748, 212, 212, 740, 0, 22, 2};

// Payload offsets of the strings.
enum : uint16_t {
    S_EMPTY = 0,
    S_ABOUT_ITEM = 1,
    S_SYMBOL_TITLE = 13,
    S_SQUEEZE = 17,
    S_BLEND = 28,
    S_QUIT = 37,
    S_FILE = 45,
    S_FORCE = 52,
    S_AUGMENT = 60,
    S_NAME = 70,
    S_DATE = 79,
    S_LINE_1 = 88,
    S_LINE_2 = 115,
    S_LINE_3 = 147,
    S_LINE_4 = 172,
    S_THANK_YOU = 201,
};

constexpr std::array<ResStringRow, 19> STRINGS = {{
    {S_EMPTY, ""},
    {S_ABOUT_ITEM, "  Huesmith "},
    {S_SYMBOL_TITLE, " \x0e\x0f"}, // a blank and the two halves of the symbol
    {S_SQUEEZE, "  Squeeze "},
    {S_BLEND, "  Blend "},
    {S_QUIT, "  Quit"},
    {44, ""},
    {S_FILE, " File"},
    {51, ""},
    {S_FORCE, "  Force"},
    {S_AUGMENT, "  Augment"},
    {S_NAME, "Huesmith"},
    {S_DATE, "01/01/00"},
    {S_LINE_1, "Squeeze - Reduce a palette"},
    {S_LINE_2, "Blend - Derive a common palette"},
    {S_LINE_3, "Force - Fit to a palette"},
    {S_LINE_4, "Augment - Increase a palette"},
    {S_THANK_YOU, "Thank You"},
    {211, ""},
}};

constexpr uint8_t BOX = OBJ_TYPE_BOX, CLEAR = OBJ_TYPE_CLEAR_BOX;
constexpr uint8_t STRING = OBJ_TYPE_STRING, TITLE = OBJ_TYPE_TITLE;
constexpr uint8_t F = OBJ_FLAG_FRAMED, X = OBJ_FLAG_EXIT, D = OBJ_FLAG_DEFAULT, L = OBJ_FLAG_LAST;
constexpr int16_t SCREEN_WIDE = -768; // replaced by the screen width when the bar is shown

// next, head, tail, type, flags, colours, font, frame, fill, spec, x, y, w, h
constexpr std::array<ResObjectRow, 22> OBJECTS = {{
    // Tree 0, the menu bar.
    {-1, 1, 5, CLEAR, 0, 0x00, 0, 0, 0, 0, 0, 0, SCREEN_WIDE, 200},     // root
    {5, 2, 2, BOX, 0, 0x00, 0, 0, 0, 0, 0, 0, SCREEN_WIDE, 10},         // the bar
    {1, 3, 4, CLEAR, 0, 0x00, 0, 0, 0, 0, 16, 0, 80, 11},               // title box
    {4, -1, -1, TITLE, 0, 0x01, 0, 0, 0, S_SYMBOL_TITLE, 0, 0, 32, 11}, // first title
    {2, -1, -1, TITLE, 0, 0x01, 0, 0, 0, S_FILE, 32, 0, 48, 11},        // second title
    {0, 6, 8, CLEAR, 0, 0x00, 0, 0, 0, 0, 0, 11, SCREEN_WIDE, 152},     // drop-down area
    {8, 7, 7, BOX, F, 0x10, 0, -1, 0, 0, 16, 0, 88, 8},                 // first menu
    {6, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_ABOUT_ITEM, 0, 0, 88, 8},   //   about box
    {5, 9, 13, BOX, F, 0x10, 0, -1, 0, 0, 48, 0, 80, 40},               // second menu
    {10, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_SQUEEZE, 0, 0, 80, 8},     //   Squeeze
    {11, -1, 8, STRING, 0, 0x11, 0, 0, 0, S_BLEND, 0, 8, 80, 8},        //   Blend
    {12, -1, -1, STRING, 0, 0x01, 0, 0, 0, S_FORCE, 0, 16, 80, 8},      //   Force
    {13, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_QUIT, 0, 32, 80, 8},       //   Quit
    {8, -1, -1, STRING, L, 0x01, 0, 0, 0, S_AUGMENT, 0, 24, 80, 8},     //   Augment
    // Tree 1, the about box.
    {-1, 1, 7, BOX, F, 0x10, 0, 1, 0, 0, 2, 30, 284, 160},        // root
    {2, -1, -1, STRING, 0, 0x03, 1, 0, 0, S_NAME, 96, 8, 72, 16}, // program name
    {3, -1, -1, STRING, 0, 0x02, 0, 0, 0, S_DATE, 96, 32, 64, 8}, // date
    {4, -1, -1, STRING, 0, 0x01, 0, 0, 0, S_LINE_1, 15, 58, 216, 8},
    {5, -1, -1, STRING, 0, 0x01, 0, 0, 0, S_LINE_2, 15, 77, 256, 8},
    {6, -1, -1, STRING, 0, 0x01, 0, 0, 0, S_LINE_3, 15, 98, 200, 8},
    {7, -1, -1, STRING, 0, 0x01, 0, 0, 0, S_LINE_4, 16, 118, 232, 8},
    {0, -1, -1, STRING, F | X | D | L, 0x11, 0, 1, 0, S_THANK_YOU, 89, 140, 88, 12}, // button
}};

constexpr std::array<int, 2> ROOTS = {0, 14};

static_assert(res_table_strings_packed(STRINGS, HEADER.text_offset));
static_assert(HEADER.index_offset == HEADER.object_offset + RES_OBJECT_RECORD_SIZE * 22);
static_assert(HEADER.size == HEADER.index_offset + 4 * 2);

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// Writable: the trees refer to its strings as text that may be written.
static constinit std::array<uint8_t, APP_RESOURCE_BLOCK_SIZE> app_block =
    res_table_build<APP_RESOURCE_BLOCK_SIZE>(HEADER, STRINGS, std::array<ResTextRow, 0>{}, OBJECTS,
                                             ROOTS);

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

uint8_t *app_resource_block() {
    return app_block.data();
}
