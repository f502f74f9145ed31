// The menu bar's resource as tables: strings by payload offset, then the
// object records of the bar with its four menus.
#include "data/menu_resource.hpp"

#include "data/resource_table.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr ResourceHeader HEADER = {1447, 531, 531, 1443, 0, 38, 1};

// Payload offsets of the strings.
enum : uint16_t {
    // Even an empty string takes one byte for its terminator, so the next string starts at 1. Each
    // later offset is the previous one plus the text's length plus 1: the 11 characters at 1 put
    // the next string at 13.
    S_EMPTY = 0,
    S_ABOUT_ITEM = 1,
    S_SYMBOL_TITLE = 13,
    S_SQUEEZE = 17,
    S_BLEND = 28,
    S_QUIT = 37,
    S_FILE = 44,
    S_FORCE = 50,
    S_AUGMENT = 58,
    S_EDIT = 68,
    S_OPTIONS = 74,
    S_UNDO = 83,
    // From here on every text is padded to 22 characters, so the offsets rise in steps of 23: 94,
    // 117, 140 and so on up to 508. At 8 pixels a character, 22 characters fill the 176 pixel
    // width of the fourth menu.
    S_BEST = 94,
    S_DITHER_NONE = 117,
    S_DITHER_FS = 140,
    S_DITHER_ATKINSON = 163,
    S_DITHER_SIERRA_LITE = 186,
    S_DITHER_BAYER2 = 209,
    S_DITHER_BAYER4 = 232,
    S_DITHER_BAYER8 = 255,
    S_DITHER_POSITIONAL = 278,
    S_KEEP_NAMES = 301,
    S_FORMAT_INPUT = 324,
    S_FORMAT_PCX = 347,
    S_FORMAT_PNG = 370,
    S_FORMAT_GIF = 393,
    S_FORMAT_BMP = 416,
    S_FORMAT_LBM = 439,
    S_DISTANCE_RGB = 462,
    S_DISTANCE_OKLAB = 485,
    S_DISTANCE_CIEDE2000 = 508,
};

// Rows must stay in offset order, because the packing check below walks them once from 0.
// Lengthening a text moves every later offset and the header's offsets with it. A row missing from
// the 31 is filled with zeros, and its offset of 0 then fails that check.
constexpr std::array<ResStringRow, 31> STRINGS = {{
    {S_EMPTY, ""},
    {S_ABOUT_ITEM, "  Huesmith "},
    {S_SYMBOL_TITLE, " \x0e\x0f"},
    {S_SQUEEZE, "  Squeeze "},
    {S_BLEND, "  Blend "},
    {S_QUIT, "  Quit"},
    {S_FILE, " File"},
    {S_FORCE, "  Force"},
    {S_AUGMENT, "  Augment"},
    {S_EDIT, " Edit"},
    {S_OPTIONS, " Options"},
    {S_UNDO, "  Undo   u"},
    {S_BEST, "  Best quality       x"},
    {S_DITHER_NONE, "  Dither none        0"},
    {S_DITHER_FS, "  Dither fs          1"},
    {S_DITHER_ATKINSON, "  Dither atkinson    2"},
    {S_DITHER_SIERRA_LITE, "  Dither sierra-lite 3"},
    {S_DITHER_BAYER2, "  Dither bayer2      4"},
    {S_DITHER_BAYER4, "  Dither bayer4      5"},
    {S_DITHER_BAYER8, "  Dither bayer8      6"},
    {S_DITHER_POSITIONAL, "  Dither positional  7"},
    {S_KEEP_NAMES, "  Keep names         k"},
    {S_FORMAT_INPUT, "  Format as input    i"},
    {S_FORMAT_PCX, "  Format PCX         p"},
    {S_FORMAT_PNG, "  Format PNG         n"},
    {S_FORMAT_GIF, "  Format GIF         g"},
    {S_FORMAT_BMP, "  Format BMP         m"},
    {S_FORMAT_LBM, "  Format LBM         l"},
    {S_DISTANCE_RGB, "  Distance rgb       r"},
    {S_DISTANCE_OKLAB, "  Distance oklab     o"},
    {S_DISTANCE_CIEDE2000, "  Distance ciede2000 c"},
}};

constexpr uint8_t BOX = OBJ_TYPE_BOX, CLEAR = OBJ_TYPE_CLEAR_BOX;
constexpr uint8_t STRING = OBJ_TYPE_STRING, TITLE = OBJ_TYPE_TITLE;
// F goes on the four menu boxes. L belongs on the highest-numbered record alone, here 37, so a
// record added at the end has to take it over.
constexpr uint8_t F = OBJ_FLAG_FRAMED, L = OBJ_FLAG_LAST;
// The builder stores this as a 16-bit two's complement value, 0xFD00, low byte first. The root,
// the bar and the drop-down area all carry it.
constexpr int16_t SCREEN_WIDE = -768; // replaced by the screen width when the bar is shown

// next, head, tail, type, flags, colours, font, frame, fill, spec, x, y, w, h
constexpr std::array<ResObjectRow, 38> OBJECTS = {{
    {-1, 1, 5, CLEAR, 0, 0x00, 0, 0, 0, 0, 0, 0, SCREEN_WIDE, 200},     // root
    {5, 2, 2, BOX, 0, 0x00, 0, 0, 0, 0, 0, 0, SCREEN_WIDE, 10},         // the bar
    {1, 3, 15, CLEAR, 0, 0x00, 0, 0, 0, 0, 16, 0, 200, 11},             // title box
    {4, -1, -1, TITLE, 0, 0x01, 0, 0, 0, S_SYMBOL_TITLE, 0, 0, 32, 11}, // first title
    {14, -1, -1, TITLE, 0, 0x01, 0, 0, 0, S_FILE, 32, 0, 48, 11},       // second title
    {0, 6, 18, CLEAR, 0, 0x00, 0, 0, 0, 0, 0, 11, SCREEN_WIDE, 152},    // drop-down area
    {8, 7, 7, BOX, F, 0x10, 0, -1, 0, 0, 16, 0, 88, 8},                 // first menu
    {6, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_ABOUT_ITEM, 0, 0, 88, 8},   //   about box
    {16, 9, 13, BOX, F, 0x10, 0, -1, 0, 0, 48, 0, 80, 40},              // second menu
    {10, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_SQUEEZE, 0, 0, 80, 8},     //   Squeeze
    {11, -1, 8, STRING, 0, 0x11, 0, 0, 0, S_BLEND, 0, 8, 80, 8},        //   Blend
    {12, -1, -1, STRING, 0, 0x01, 0, 0, 0, S_FORCE, 0, 16, 80, 8},      //   Force
    {13, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_QUIT, 0, 32, 80, 8},       //   Quit
    {8, -1, -1, STRING, 0, 0x01, 0, 0, 0, S_AUGMENT, 0, 24, 80, 8},     //   Augment
    {15, -1, -1, TITLE, 0, 0x01, 0, 0, 0, S_EDIT, 80, 0, 48, 11},       // third title
    {2, -1, -1, TITLE, 0, 0x01, 0, 0, 0, S_OPTIONS, 128, 0, 72, 11},    // fourth title
    {18, 17, 17, BOX, F, 0x10, 0, -1, 0, 0, 96, 0, 80, 8},              // third menu
    {16, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_UNDO, 0, 0, 80, 8},        //   Undo
    {5, 19, 37, BOX, F, 0x10, 0, -1, 0, 0, 136, 0, 176, 152},           // fourth menu
    {20, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_BEST, 0, 0, 176, 8},
    {21, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_DITHER_NONE, 0, 8, 176, 8},
    {22, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_DITHER_FS, 0, 16, 176, 8},
    {23, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_DITHER_ATKINSON, 0, 24, 176, 8},
    {24, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_DITHER_SIERRA_LITE, 0, 32, 176, 8},
    {25, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_DITHER_BAYER2, 0, 40, 176, 8},
    {26, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_DITHER_BAYER4, 0, 48, 176, 8},
    {27, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_DITHER_BAYER8, 0, 56, 176, 8},
    {28, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_DITHER_POSITIONAL, 0, 64, 176, 8},
    {29, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_KEEP_NAMES, 0, 72, 176, 8},
    {30, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_FORMAT_INPUT, 0, 80, 176, 8},
    {31, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_FORMAT_PCX, 0, 88, 176, 8},
    {32, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_FORMAT_PNG, 0, 96, 176, 8},
    {33, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_FORMAT_GIF, 0, 104, 176, 8},
    {34, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_FORMAT_BMP, 0, 112, 176, 8},
    {35, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_FORMAT_LBM, 0, 120, 176, 8},
    {36, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_DISTANCE_RGB, 0, 128, 176, 8},
    {37, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_DISTANCE_OKLAB, 0, 136, 176, 8},
    {18, -1, -1, STRING, L, 0x11, 0, 0, 0, S_DISTANCE_CIEDE2000, 0, 144, 176, 8},
}};

// Object numbers, not offsets: the builder turns root 0 into the payload offset 531 + 24 * 0 = 531
// and stores that in the index.
constexpr std::array<int, 1> ROOTS = {0};

// The last text starts at 508 and takes 23 bytes, which gives 531. There are no text records, so
// the objects start at that same offset.
static_assert(res_table_strings_packed(STRINGS, HEADER.text_offset));
// 531 + 24 * 38 = 1443. Adding an object changes the index offset, the total size and the count of
// 38 wherever it is written.
static_assert(HEADER.index_offset == HEADER.object_offset + RES_OBJECT_RECORD_SIZE * 38);
// One root takes a 4 byte index entry: 1443 + 4 = 1447. APP_MENU_PAYLOAD_SIZE has to follow this
// size; if it is smaller, the builder writes past its array and the compile-time evaluation fails.
static_assert(HEADER.size == HEADER.index_offset + 4 * 1);
// The APP_MENU_ constants are plain row numbers, so a row inserted above them would make them name
// the wrong item; comparing the string offsets catches that. The next, head and tail links are not
// checked here and must be renumbered by hand.
static_assert(OBJECTS[APP_MENU_UNDO].spec == S_UNDO);
static_assert(OBJECTS[APP_MENU_BEST_QUALITY].spec == S_BEST);
// Only the first dither row is checked; the rest must follow in order, as row 20 + n shows key n.
// Sierra-lite, for example, is row 23 with key 3.
static_assert(OBJECTS[APP_MENU_DITHER_FIRST].spec == S_DITHER_NONE);
static_assert(OBJECTS[APP_MENU_KEEP_NAMES].spec == S_KEEP_NAMES);
static_assert(OBJECTS[APP_MENU_FORMAT_FIRST].spec == S_FORMAT_INPUT);
// 29 + 6 = 35: the format rows must run right up to the distance rows, with nothing between them.
static_assert(APP_MENU_FORMAT_FIRST + APP_MENU_FORMAT_COUNT == APP_MENU_DISTANCE_FIRST);
static_assert(OBJECTS[APP_MENU_DISTANCE_FIRST].spec == S_DISTANCE_RGB);
// 35 + 3 = 38: the distance rows end the table. An item added after them must also become the tail
// of box 18 and link back to it.
static_assert(APP_MENU_DISTANCE_FIRST + APP_MENU_DISTANCE_COUNT == 38);

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// Writable: the tree refers to its strings as text that may be written.
static constinit std::array<uint8_t, APP_MENU_BLOCK_SIZE> menu_block =
    res_table_build<APP_MENU_BLOCK_SIZE>(HEADER, STRINGS, std::array<ResTextRow, 0>{}, OBJECTS,
                                         ROOTS);

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

uint8_t *app_menu_block() {
    // Every call returns the same static array, which the caller must not free. Whatever is
    // written through the pointer is still there on the next call.
    return menu_block.data();
}
