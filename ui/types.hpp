// The records of the resource format, plain types without code: the stored
// header and record sizes, the object type codes, flags and frame values,
// and the in-memory text and object records. The resource module (ui/resource)
// reads and converts them; the built-in resources (data/) are written in them.
//
// The stored format (little-endian): a 14-byte header, then a payload of
// `size` bytes holding strings, 12-byte text records, 24-byte object records
// and a tree index of 32-bit offsets. In memory the records below hold real
// references (pointers) instead of the stored 32-bit offsets, so they are
// wider than the stored ones.
//
// Uses: ui/resource_format (the stored sizes).
#pragma once
#include <cstdint>

#include "ui/resource_format.hpp"

// Object type codes; any code not listed draws as a box.
constexpr uint8_t OBJ_TYPE_BOX = 20;
constexpr uint8_t OBJ_TYPE_CLEAR_BOX = 25;
constexpr uint8_t OBJ_TYPE_CHAR_BOX = 27;
constexpr uint8_t OBJ_TYPE_STRING = 28;
constexpr uint8_t OBJ_TYPE_FORMATTED_TEXT = 29;
constexpr uint8_t OBJ_TYPE_EDIT_TEXT = 30;
constexpr uint8_t OBJ_TYPE_SCROLL_EDIT_TEXT = 31;
constexpr uint8_t OBJ_TYPE_TITLE = 32;

// Object flag bits.
constexpr uint8_t OBJ_FLAG_DEFAULT = 0x01;
constexpr uint8_t OBJ_FLAG_EXIT = 0x02;
constexpr uint8_t OBJ_FLAG_CHECKED = 0x04;
constexpr uint8_t OBJ_FLAG_LAST = 0x08;
constexpr uint8_t OBJ_FLAG_HIDDEN = 0x10;
constexpr uint8_t OBJ_FLAG_SELECTED = 0x20;
constexpr uint8_t OBJ_FLAG_DISABLED = 0x40;
constexpr uint8_t OBJ_FLAG_FRAMED = 0x80;

// Frame values.
constexpr int8_t OBJ_FRAME_INSIDE = 1;
constexpr int8_t OBJ_FRAME_OUTSIDE = -1;

// Validation characters of text records.
constexpr uint16_t TEXT_VALID_DIGITS = '9';
constexpr uint16_t TEXT_VALID_HEX = 'A';
constexpr uint16_t TEXT_VALID_ANY = 'X';

struct ResourceHeader {
    uint16_t size;          // payload length, header not counted
    uint16_t text_offset;   // first text record
    uint16_t object_offset; // first object record
    uint16_t index_offset;  // tree index
    int16_t text_count;
    int16_t object_count;
    int16_t tree_count;
};

// A text record: the text buffer an edit field edits, and its template, in
// which each '_' is one character place and what precedes the first '_' is a label.
struct TextSpec {
    char *text;
    char *templ;
    uint16_t valid; // '9' digits, 'A' hexadecimal, anything else accepts all
    int16_t length; // buffer size, NUL included (read by the scrolling field)
};

// An object record. Indices count from the tree's root; -1 is none.
struct TreeObject {
    int16_t next; // next sibling; for the last child its parent; -1 for the root
    int16_t head; // first child
    int16_t tail; // last child (read only for a root)
    uint8_t type;
    uint8_t flags;
    uint8_t colours; // bits 0-3 text colour, bits 4-7 frame colour
    uint8_t font;
    int8_t frame;
    uint8_t fill;
    union {
        uint32_t value; // types up to 27: inline (char box: up to three characters)
        char *string;   // types 28 and 32
        TextSpec *text; // types 29, 30, 31
    } spec;
    int16_t x, y, w, h;
};

// A tree is addressed by its root record.
using ObjectTree = TreeObject *;
