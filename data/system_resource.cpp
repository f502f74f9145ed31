// The system resource as tables: strings by payload offset, the three text
// records, then the object records of the file selector, the alert box and
// the input dialog.
#include "data/system_resource.hpp"

#include "data/resource_table.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr ResourceHeader HEADER = {2542, 1006, 1042, 2530, 3, 62, 3};

// Payload offsets of the strings.
enum : uint16_t {
    S_SLOTS = 0, // 31 name slots of 19 bytes each
    S_EXT_C = 589,
    S_EXT_H = 593,
    S_EXT_TXT = 597,
    S_EXT_DOC = 601,
    S_EXT_PCX = 605,
    S_ALERT_LINE_2 = 609, // lines 2 to 5 follow each other, 33 bytes each
    S_ALERT_LINE_3 = 642,
    S_ALERT_LINE_4 = 675,
    S_ALERT_LINE_5 = 708,
    S_ALERT_BUTTON_2 = 741,
    S_ALERT_BUTTON_3 = 748,
    S_INPUT_TITLE = 755,
    S_INPUT_RETURN = 761,
    S_ALERT_ICON = 768,
    S_ALERT_LINE_1 = 774,
    S_ALERT_BUTTON_1 = 807,
    S_FILESEL_TITLE = 814,
    S_PATH_TEXT = 828,
    S_PATH_TEMPLATE = 867,
    S_SELECT = 906,
    S_CANCEL = 913,
    S_NAME_TEXT = 920,
    S_NAME_TEMPLATE = 945,
    S_ALL_FILES = 970,
    S_FIRST_SLOT = 972,
    S_INPUT_TEXT = 991,
    S_INPUT_TEMPLATE = 995,
};
constexpr int SLOT_BYTES = 19;

constexpr char X18[] = "xxxxxxxxxxxxxxxxxx";
constexpr char X32[] = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
constexpr char U38[] = "______________________________________";
constexpr char U24[] = "________________________";

constexpr std::array<ResStringRow, 25> STRINGS = {{
    {S_SLOTS, X18, 31},
    {S_EXT_C, "C  "},
    {S_EXT_H, "H  "},
    {S_EXT_TXT, "TXT"},
    {S_EXT_DOC, "DOC"},
    {S_EXT_PCX, "PCX"},
    {S_ALERT_LINE_2, X32, 4},
    {S_ALERT_BUTTON_2, "BUTTON"},
    {S_ALERT_BUTTON_3, "BUTTON"},
    {S_INPUT_TITLE, "Input"},
    {S_INPUT_RETURN, "Return"},
    {S_ALERT_ICON, "Which"},
    {S_ALERT_LINE_1, X32},
    {S_ALERT_BUTTON_1, "BUTTON"},
    {S_FILESEL_TITLE, "Select a file"},
    {S_PATH_TEXT, U38},
    {S_PATH_TEMPLATE, U38},
    {S_SELECT, "Select"},
    {S_CANCEL, "Cancel"},
    {S_NAME_TEXT, U24},
    {S_NAME_TEMPLATE, U24},
    {S_ALL_FILES, "*"},
    {S_FIRST_SLOT, X18},
    {S_INPUT_TEXT, "___"},
    {S_INPUT_TEMPLATE, "Input: ___"},
}};

constexpr std::array<ResTextRow, 3> TEXTS = {{
    {S_PATH_TEXT, S_PATH_TEMPLATE, TEXT_VALID_ANY, 256}, // file selector path field
    {S_NAME_TEXT, S_NAME_TEMPLATE, TEXT_VALID_ANY, 128}, // file selector name field
    {S_INPUT_TEXT, S_INPUT_TEMPLATE, 'x', 0},            // input dialog field
}};
constexpr uint32_t text_record(int n) {
    return HEADER.text_offset + RES_TEXT_RECORD_SIZE * n;
}

constexpr uint8_t BOX = OBJ_TYPE_BOX, CLEAR = OBJ_TYPE_CLEAR_BOX, CHARS = OBJ_TYPE_CHAR_BOX;
constexpr uint8_t STRING = OBJ_TYPE_STRING, EDIT = OBJ_TYPE_EDIT_TEXT,
                  SCROLL = OBJ_TYPE_SCROLL_EDIT_TEXT;
constexpr uint8_t F = OBJ_FLAG_FRAMED, X = OBJ_FLAG_EXIT, D = OBJ_FLAG_DEFAULT, L = OBJ_FLAG_LAST;
constexpr uint32_t ARROW_UP = 1, ARROW_RIGHT = 3, ARROW_LEFT = 4; // glyphs of the 8x8 font

constexpr int FILESEL_OBJECTS = 48, ALERT_OBJECTS = 10, INPUT_OBJECTS = 4;
constexpr int SLOT_FIRST = 6, SLOT_LAST = 37, SLOTS_PER_COLUMN = 16;

// next, head, tail, type, flags, colours, font, frame, fill, spec, x, y, w, h
// Tree 0, the file selector, without its name slots (objects 6 to 37).
constexpr ResObjectRow FILESEL_HEAD[] = {
    {-1, 1, 47, BOX, F, 0x10, 0, 1, 0, 0, 2, 30, 320, 200},                 // 0 dialog
    {2, -1, -1, STRING, 0, 0x13, 0, 0, 0, S_FILESEL_TITLE, 101, 2, 104, 8}, // 1 title
    {3, -1, -1, SCROLL, 0, 0x01, 0, 0, 0, text_record(0), 8, 12, 304, 8},   // 2 path
    {4, -1, -1, CHARS, F | X, 0x11, 0, 1, 0, ARROW_UP, 12, 24, 24, 16},     // 3 parent
    {5, -1, -1, SCROLL, 0, 0x01, 0, 0, 0, text_record(1), 60, 32, 192, 8},  // 4 name
    {38, 6, 37, CLEAR, F, 0x10, 0, 1, 0, 0, 0, 44, 320, 136},               // 5 list
};
constexpr ResObjectRow FILESEL_TAIL[] = {
    {39, -1, -1, STRING, F | X | D, 0x11, 0, 1, 3, S_SELECT, 76, 184, 66, 12}, // 38 accept
    {40, -1, -1, STRING, F | X, 0x11, 0, 1, 2, S_CANCEL, 184, 184, 66, 12},    // 39 cancel
    {41, -1, -1, STRING, X, 0x11, 0, 0, 0, S_ALL_FILES, 60, 22, 24, 8},        // 40 filters
    {42, -1, -1, STRING, X, 0x11, 0, 0, 0, S_EXT_C, 92, 22, 24, 8},
    {43, -1, -1, STRING, X, 0x11, 0, 0, 0, S_EXT_H, 124, 22, 24, 8},
    {44, -1, -1, STRING, X, 0x11, 0, 0, 0, S_EXT_TXT, 156, 22, 24, 8},
    {45, -1, -1, STRING, X, 0x11, 0, 0, 0, S_EXT_DOC, 188, 22, 24, 8},
    {46, -1, -1, STRING, X, 0x11, 0, 0, 0, S_EXT_PCX, 220, 22, 24, 8},
    {47, -1, -1, CHARS, F | X, 0x11, 0, 1, 0, ARROW_LEFT, 8, 184, 16, 12},       // 46 back
    {0, -1, -1, CHARS, F | X | L, 0x11, 0, 1, 0, ARROW_RIGHT, 296, 184, 16, 12}, // 47 forward
};

// Tree 1, the alert box.
constexpr ResObjectRow ALERT[ALERT_OBJECTS] = {
    {-1, 1, 9, BOX, F, 0x10, 0, 1, 0, 0, 2, 30, 272, 104},                // 0 alert
    {2, -1, -1, STRING, 0, 0x12, 1, 0, 0, S_ALERT_ICON, 112, 4, 40, 16},  // 1 icon word
    {3, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_ALERT_LINE_1, 8, 24, 256, 8}, // 2 line 1
    {4, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_ALERT_LINE_2, 8, 36, 256, 8}, // 3 line 2
    {5, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_ALERT_LINE_3, 8, 48, 256, 8}, // 4 line 3
    {6, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_ALERT_LINE_4, 8, 60, 256, 8}, // 5 line 4
    {7, -1, -1, STRING, 0, 0x11, 0, 0, 0, S_ALERT_LINE_5, 8, 72, 256, 8}, // 6 line 5
    {8, -1, -1, STRING, F | X | D, 0x11, 0, 1, 0, S_ALERT_BUTTON_1, 8, 88, 66, 12},
    {9, -1, -1, STRING, F | X, 0x11, 0, 1, 0, S_ALERT_BUTTON_2, 104, 88, 66, 12},
    {0, -1, -1, STRING, F | X | L, 0x11, 0, 1, 0, S_ALERT_BUTTON_3, 192, 88, 66, 12},
};

// Tree 2, the input dialog.
constexpr ResObjectRow INPUT[INPUT_OBJECTS] = {
    {-1, 1, 3, BOX, F, 0x10, 0, 1, 0, 0, 2, 30, 108, 68},                          // 0 dialog
    {2, -1, -1, EDIT, 0, 0x01, 0, 0, 0, text_record(2), 16, 32, 80, 8},            // 1 field
    {3, -1, -1, STRING, F | X | D, 0x11, 0, 1, 0, S_INPUT_RETURN, 16, 48, 66, 12}, // 2 button
    {0, -1, -1, STRING, L, 0x02, 1, 0, 0, S_INPUT_TITLE, 28, 6, 48, 16},           // 3 title
};

// Name slot s (object 6 + s) of the list: 16 rows per column, columns 160 apart;
// slot 0 has its own buffer, slots 1 to 31 use the run of buffers at offset 0.
constexpr ResObjectRow filesel_slot(int index) {
    const int s = index - SLOT_FIRST;
    const uint32_t buffer = s == 0 ? S_FIRST_SLOT : S_SLOTS + SLOT_BYTES * (s - 1);
    const int16_t next = static_cast<int16_t>(index == SLOT_LAST ? 5 : index + 1);
    return {next,
            -1,
            -1,
            STRING,
            X,
            0x11,
            0,
            0,
            0,
            buffer,
            static_cast<int16_t>(8 + 160 * (s / SLOTS_PER_COLUMN)),
            static_cast<int16_t>(4 + 8 * (s % SLOTS_PER_COLUMN)),
            144,
            8};
}

constexpr std::array<ResObjectRow, 62> system_objects() {
    std::array<ResObjectRow, 62> all{};
    std::size_t n = 0;
    for (const ResObjectRow &row : FILESEL_HEAD)
        all[n++] = row;
    for (int i = SLOT_FIRST; i <= SLOT_LAST; i++)
        all[n++] = filesel_slot(i);
    for (const ResObjectRow &row : FILESEL_TAIL)
        all[n++] = row;
    for (const ResObjectRow &row : ALERT)
        all[n++] = row;
    for (const ResObjectRow &row : INPUT)
        all[n++] = row;
    return all;
}

constexpr std::array<int, 3> ROOTS = {0, FILESEL_OBJECTS, FILESEL_OBJECTS + ALERT_OBJECTS};

static_assert(res_table_strings_packed(STRINGS, HEADER.text_offset));
static_assert(HEADER.object_offset == HEADER.text_offset + RES_TEXT_RECORD_SIZE * 3);
static_assert(HEADER.index_offset == HEADER.object_offset + RES_OBJECT_RECORD_SIZE * 62);
static_assert(HEADER.size == HEADER.index_offset + 4 * 3);
static_assert(S_ALERT_LINE_5 == S_ALERT_LINE_2 + 3 * 33);
static_assert(FILESEL_OBJECTS + ALERT_OBJECTS + INPUT_OBJECTS == 62);

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// Writable: the dialogs fill its string buffers at run time.
static constinit std::array<uint8_t, RES_SYSTEM_BLOCK_SIZE> system_block =
    res_table_build<RES_SYSTEM_BLOCK_SIZE>(HEADER, STRINGS, TEXTS, system_objects(), ROOTS);

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

uint8_t *res_system_block() {
    return system_block.data();
}
