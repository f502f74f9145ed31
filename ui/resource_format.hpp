// The stored resource format: the sizes of the header and of the records and
// the byte offset of every field inside them. The loader (ui/resource) reads
// blocks by these names and the table builder (data/resource_table) writes
// them, so the two cannot drift apart. All values are little-endian; every
// offset stored in a block counts from the first byte of its payload.
//
// Uses: nothing.
#pragma once

// The header: seven 16-bit values, then the payload.
constexpr int RES_HEADER_SIZE = 14;
constexpr int RES_AT_SIZE = 0;          // unsigned: payload bytes, header not counted
constexpr int RES_AT_TEXT_OFFSET = 2;   // unsigned: first text record
constexpr int RES_AT_OBJECT_OFFSET = 4; // unsigned: first object record
constexpr int RES_AT_INDEX_OFFSET = 6;  // unsigned: tree index
constexpr int RES_AT_TEXT_COUNT = 8;    // signed
constexpr int RES_AT_OBJECT_COUNT = 10; // signed
constexpr int RES_AT_TREE_COUNT = 12;   // signed

// A text record.
constexpr int RES_TEXT_RECORD_SIZE = 12;
constexpr int RES_TEXT_AT_TEXT = 0;     // 32-bit offset of the text buffer
constexpr int RES_TEXT_AT_TEMPLATE = 4; // 32-bit offset of the template
constexpr int RES_TEXT_AT_VALID = 8;    // unsigned 16: validation character
constexpr int RES_TEXT_AT_LENGTH = 10;  // signed 16: buffer size, NUL included

// An object record.
constexpr int RES_OBJECT_RECORD_SIZE = 24;
constexpr int RES_OBJ_AT_NEXT = 0; // signed 16-bit links, indices from the root
constexpr int RES_OBJ_AT_HEAD = 2;
constexpr int RES_OBJ_AT_TAIL = 4;
constexpr int RES_OBJ_AT_TYPE = 6; // bytes
constexpr int RES_OBJ_AT_FLAGS = 7;
constexpr int RES_OBJ_AT_COLOURS = 8;
constexpr int RES_OBJ_AT_FONT = 9;
constexpr int RES_OBJ_AT_FRAME = 10; // signed
constexpr int RES_OBJ_AT_FILL = 11;
constexpr int RES_OBJ_AT_SPEC = 12; // 32 bits: inline value or payload offset
constexpr int RES_OBJ_AT_X = 16;    // signed 16-bit geometry
constexpr int RES_OBJ_AT_Y = 18;
constexpr int RES_OBJ_AT_W = 20;
constexpr int RES_OBJ_AT_H = 22;

// The tree index: one 32-bit offset of a root object record per tree.
constexpr int RES_INDEX_ENTRY_SIZE = 4;
