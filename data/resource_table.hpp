// Building a stored resource block at compile time from readable tables:
// strings with their payload offsets, text records and object records that
// name payload offsets, and the numbers of the trees' root objects.
//
// Uses: ui/types (the meaning of the fields), ui/resource_format (record
// sizes and field offsets).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "ui/resource_format.hpp"
#include "ui/types.hpp"

// One string of the payload; `repeat` copies of it follow each other.
struct ResStringRow {
    uint16_t offset; // where the first copy starts
    const char *text;
    int repeat = 1;
};

// One stored text record: the payload offsets of text and template.
struct ResTextRow {
    uint16_t text, templ, valid;
    int16_t length;
};

// One stored object record; `spec` is the stored value (a payload offset for
// types above 27, else the inline value).
struct ResObjectRow {
    int16_t next, head, tail;
    uint8_t type, flags, colours, font;
    int8_t frame;
    uint8_t fill;
    uint32_t spec;
    int16_t x, y, w, h;
};

constexpr std::size_t res_table_length(const char *text) {
    std::size_t n = 0;
    while (text[n])
        n++;
    return n;
}

// Writes the stored form of the tables into `block` (header and payload).
// Strings go where their rows say; records and index follow the header's offsets.
template <std::size_t N, std::size_t S, std::size_t T, std::size_t O, std::size_t R>
constexpr std::array<uint8_t, N>
res_table_build(const ResourceHeader &h, const std::array<ResStringRow, S> &strings,
                const std::array<ResTextRow, T> &texts, const std::array<ResObjectRow, O> &objects,
                const std::array<int, R> &roots) {
    std::array<uint8_t, N> block{};
    auto put16 = [&block](std::size_t at, unsigned value) {
        block[at] = static_cast<uint8_t>(value & 0xFF);
        block[at + 1] = static_cast<uint8_t>(value >> 8 & 0xFF);
    };
    auto put32 = [&](std::size_t at, uint32_t value) {
        put16(at, value & 0xFFFF);
        put16(at + 2, value >> 16);
    };
    put16(RES_AT_SIZE, h.size);
    put16(RES_AT_TEXT_OFFSET, h.text_offset);
    put16(RES_AT_OBJECT_OFFSET, h.object_offset);
    put16(RES_AT_INDEX_OFFSET, h.index_offset);
    put16(RES_AT_TEXT_COUNT, static_cast<uint16_t>(h.text_count));
    put16(RES_AT_OBJECT_COUNT, static_cast<uint16_t>(h.object_count));
    put16(RES_AT_TREE_COUNT, static_cast<uint16_t>(h.tree_count));
    const std::size_t b = RES_HEADER_SIZE;
    for (const ResStringRow &row : strings) {
        const std::size_t n = res_table_length(row.text) + 1;
        for (int k = 0; k < row.repeat; k++)
            for (std::size_t i = 0; i < n; i++)
                block[b + row.offset + n * k + i] = static_cast<uint8_t>(row.text[i]);
    }
    for (std::size_t i = 0; i < T; i++) {
        const std::size_t at = b + h.text_offset + RES_TEXT_RECORD_SIZE * i;
        put32(at + RES_TEXT_AT_TEXT, texts[i].text);
        put32(at + RES_TEXT_AT_TEMPLATE, texts[i].templ);
        put16(at + RES_TEXT_AT_VALID, texts[i].valid);
        put16(at + RES_TEXT_AT_LENGTH, static_cast<uint16_t>(texts[i].length));
    }
    for (std::size_t i = 0; i < O; i++) {
        const ResObjectRow &o = objects[i];
        const std::size_t at = b + h.object_offset + RES_OBJECT_RECORD_SIZE * i;
        put16(at + RES_OBJ_AT_NEXT, static_cast<uint16_t>(o.next));
        put16(at + RES_OBJ_AT_HEAD, static_cast<uint16_t>(o.head));
        put16(at + RES_OBJ_AT_TAIL, static_cast<uint16_t>(o.tail));
        block[at + RES_OBJ_AT_TYPE] = o.type, block[at + RES_OBJ_AT_FLAGS] = o.flags;
        block[at + RES_OBJ_AT_COLOURS] = o.colours, block[at + RES_OBJ_AT_FONT] = o.font;
        block[at + RES_OBJ_AT_FRAME] = static_cast<uint8_t>(o.frame);
        block[at + RES_OBJ_AT_FILL] = o.fill;
        put32(at + RES_OBJ_AT_SPEC, o.spec);
        put16(at + RES_OBJ_AT_X, static_cast<uint16_t>(o.x));
        put16(at + RES_OBJ_AT_Y, static_cast<uint16_t>(o.y));
        put16(at + RES_OBJ_AT_W, static_cast<uint16_t>(o.w));
        put16(at + RES_OBJ_AT_H, static_cast<uint16_t>(o.h));
    }
    for (std::size_t k = 0; k < R; k++)
        put32(b + h.index_offset + RES_INDEX_ENTRY_SIZE * k,
              h.object_offset + RES_OBJECT_RECORD_SIZE * roots[k]);
    return block;
}

// The strings follow each other without gaps and end where the text records start.
template <std::size_t S>
constexpr bool res_table_strings_packed(const std::array<ResStringRow, S> &strings, uint16_t end) {
    std::size_t at = 0;
    for (const ResStringRow &row : strings) {
        if (row.offset != at) return false;
        at += (res_table_length(row.text) + 1) * row.repeat;
    }
    return at == end;
}
