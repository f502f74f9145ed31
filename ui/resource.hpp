// Resources: object trees, text records and strings in one block, stored with
// offsets and turned into references when the block is installed or loaded.
//
// The stored format (little-endian): a 14-byte header, then a payload of
// `size` bytes holding strings, 12-byte text records, 24-byte object records
// and a tree index of 32-bit offsets. In memory the records below hold real
// references (pointers) instead of the stored 32-bit offsets, so they are
// wider than the stored ones: installing reads the stored records and builds
// the in-memory text records, object records and tree index beside the block.
// The stored block itself is never changed; the references to strings point
// into its payload, which therefore must stay alive and (for the buffers that
// the dialogs write into) writable.
//
// Uses: ui/resource_format (the stored layout), ui/alert (the message for a
// file that cannot be loaded), app/startup (ending the program after that message).
#pragma once
#include <cstddef>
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

// Kinds of res_get_address.
constexpr int RES_TREE = 0;
constexpr int RES_OBJECT = 1;
constexpr int RES_TEXT = 2;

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

// ---------------------------------------------------------------------------
// The resource module: one current resource
// ---------------------------------------------------------------------------

// Checks that a stored resource (header and payload, `length` bytes in all) is
// sound: the payload is at least `size` bytes, every offset and count lies in
// the payload, every string ends before the payload does, every text-field
// object refers to a text record, every tree index entry is the offset of an
// object record, every tree ends with a record marked last, and its links stay
// inside the tree and form a tree. The text buffer of every edit field (from
// its text to the end of the payload, cut to the stored length when that is
// above 0) holds the template's places and the present text, each with the
// terminator; a scrolling field's stored length lies inside the payload.
// Returns 1 if so, 0 otherwise. Reads nothing outside the given bytes.
int res_check(const uint8_t *block, size_t length);

// Makes the resource at `block` (header and payload) current. The payload is
// taken in place, not copied, and stays the caller's. Returns 1, or 0 (and
// nothing changes) when the block is not sound. Installing the same block
// again makes it current again without converting it a second time, so trees
// fetched before keep their addresses and their run-time changes.
int res_install(uint8_t *block);
// Loads a resource file and makes it current (the module owns its payload).
// A file that cannot be opened or is not a sound resource shows the alert
// "[1][Can't open resource!][Bummer]" and ends the program; returns 1 otherwise.
int res_load_file(const char *path);
// As res_load_file, but returns 0 instead of alerting and ending.
int res_read_file(const char *path);
// As res_read_file, from the `length` bytes at `bytes` (a block and anything
// after it): the block is copied into memory the module owns, which res_free
// releases. Returns 0, and nothing changes, when it is not sound or the
// memory cannot be had.
int res_read_memory(const uint8_t *bytes, size_t length);
// Turns the current resource's stored offsets into references. Returns 1. The
// install and load calls do this; a second call for the same payload changes nothing.
int res_relocate();
// Fetches by kind: RES_TREE stores the tree's address (ObjectTree) into *out;
// RES_OBJECT copies object record `index` (counted over the whole resource)
// into *out (a TreeObject); RES_TEXT copies text record `index` (a TextSpec).
// Returns 0 and leaves *out untouched for a negative index, an index not below
// the count of its kind, any other kind, or no current resource.
int res_get_address(int kind, int index, void *out);
// The bytes from `text` to the end of the payload that holds it, for a text
// inside the payload of a resource installed or loaded (and not freed); -1
// for any other memory. The dialog loop never edits a text past that end.
long res_text_room(const char *text);
// Frees the current payload if it was loaded from a file or memory (its trees must not be
// used afterwards, and lookups then fail); does nothing for an installed block.
void res_free();
