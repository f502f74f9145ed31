// Palette files.
#include "palette/palfile.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "palette/messages.hpp"
#include "palette/pcx.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int PAL_PIECE_SIZE = 14; // the reader's line buffer, terminator included
constexpr const char *PAL_TERMINATOR_LINE = "255 0 255";
constexpr int PAL_LINE_MAX = 12; // "252 252 252\n"

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Copies the next piece as fgets would into piece: up to 13 bytes, ending
// after a line feed. Returns the position behind it.
static int32_t pal_next_piece(const uint8_t *bytes, int32_t size, int32_t at, char *piece) {
    int n = 0;
    while (at < size && n < PAL_PIECE_SIZE - 1) {
        const char c = static_cast<char>(bytes[at++]);
        piece[n++] = c;
        if (c == '\n') break;
    }
    piece[n] = '\0';
    return at;
}

// The low 8 bits of the number at text, as atoi reads it.
static uint8_t pal_number(const char *text) {
    return static_cast<uint8_t>(std::strtol(text, nullptr, 10) & 0xFF);
}

// ---------------------------------------------------------------------------
// Public functions: writing
// ---------------------------------------------------------------------------

int pal_palette_file_name(char *out, int size, const char *image_path) {
    const int length = static_cast<int>(std::strlen(image_path));
    if (length < 3 || length >= size) {
        if (size > 0) out[0] = '\0';
        return 0;
    }
    std::memcpy(out, image_path, static_cast<size_t>(length - 3));
    std::memcpy(out + length - 3, "pal", 4);
    return 1;
}

char *pal_format_palette(const PalEngine &engine, int32_t *size) {
    const int length = engine.merged.length;
    char *text = static_cast<char *>(std::malloc(static_cast<size_t>(length) * PAL_LINE_MAX + 16));
    if (!text) {
        errno = ENOMEM;
        *size = 0;
        return nullptr;
    }
    int32_t at = 0;
    for (int i = 0; i < length; i++) {
        const uint8_t *c = engine.merged.colour[i];
        at += std::sprintf(text + at, "%d %d %d\n", c[0], c[1], c[2]);
    }
    if (length <= 255) at += std::sprintf(text + at, "%s", PAL_TERMINATOR_LINE);
    *size = at;
    return text;
}

int pal_write_palette_to(const PalEngine &engine, const char *path, PalFailure *failure) {
    int32_t size = 0;
    char *text = pal_format_palette(engine, &size);
    if (!text) return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    const int ok =
        pal_write_file(path, reinterpret_cast<uint8_t *>(text), size, nullptr, 0, failure);
    std::free(text);
    return ok;
}

// ---------------------------------------------------------------------------
// Public functions: reading
// ---------------------------------------------------------------------------

void pal_parse_palette_text(PalEngine &engine, const uint8_t *bytes, int32_t size) {
    char piece[PAL_PIECE_SIZE];
    int filled = 0;
    int32_t at = 0;
    while (at < size && filled < 256) {
        at = pal_next_piece(bytes, size, at, piece);
        if (!std::isdigit(static_cast<unsigned char>(piece[0]))) continue;
        const char *first_blank = std::strchr(piece, ' ');
        const char *second_blank = first_blank ? std::strchr(first_blank + 1, ' ') : nullptr;
        if (!second_blank) continue;
        uint8_t *entry = engine.default_palette.colour[filled++];
        entry[0] = pal_number(piece);
        entry[1] = pal_number(first_blank + 1);
        entry[2] = pal_number(second_blank + 1);
    }
}

int pal_finish_default_palette(PalEngine &engine) {
    const int length = pal_count_default_palette(engine);
    for (int i = 0; i < length; i++)
        for (uint8_t &byte : engine.default_palette.colour[i])
            byte &= PAL_COMPONENT_MASK;
    return length;
}

int pal_count_default_palette(PalEngine &engine) {
    int length = 0;
    while (length < 256 &&
           std::memcmp(engine.default_palette.colour[length], PAL_END_MARKER, 3) != 0)
        length++;
    engine.default_palette.length = static_cast<int16_t>(length);
    return length;
}

int pal_read_default_palette(PalEngine &engine, const char *path, PalFailure *failure) {
    PalBuffer bytes;
    int32_t size = 0;
    if (!pal_read_file(path, &bytes, &size, failure)) return 0;
    const size_t length = std::strlen(path);
    if (length > 0 && path[length - 1] == 'x') {
        if (size < PAL_PCX_PALETTE_SIZE) {
            pal_fail(failure, PAL_FAILURE_REFUSED, path, PAL_MSG_NOT_256_COLOURS);
            return 0;
        }
        std::memcpy(engine.default_palette.colour, bytes.get() + size - PAL_PCX_PALETTE_SIZE,
                    PAL_PCX_PALETTE_SIZE);
    } else {
        pal_parse_palette_text(engine, bytes.get(), size);
    }
    pal_finish_default_palette(engine);
    return 1;
}
