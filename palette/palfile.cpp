// Palette files.
#include "palette/palfile.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/palformats.hpp"
#include "formats/pcx.hpp"
#include "palette/messages.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Public functions: writing
// ---------------------------------------------------------------------------

int pal_palette_file_name(char *out, int size, const char *image_path) {
    const int length = static_cast<int>(std::strlen(image_path));
    // The new name is as long as the path, so length + 1 bytes are needed with the terminating
    // NUL; a path of 11 characters needs a size of at least 12.
    if (length < 3 || length >= size) {
        // A refused name leaves an empty string where there is room for one, so out can still be
        // read as text.
        if (size > 0) out[0] = '\0';
        return 0;
    }
    std::memcpy(out, image_path, static_cast<size_t>(length - 3));
    // The four bytes are the three letters and the terminating NUL.
    std::memcpy(out + length - 3, "pal", 4);
    return 1;
}

char *pal_format_palette(const PalEngine &engine, int32_t *size) {
    return fmt_format_palette_text(engine.merged.colour, engine.merged.length, size);
}

int pal_write_palette_to(const PalEngine &engine, const char *path, PalFailure *failure) {
    int32_t size = 0;
    char *text = pal_format_palette(engine, &size);
    // No buffer exists on this path, so there is nothing to free; the comma expression makes the
    // result 0 whatever pal_fail returns.
    if (!text) return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    const int ok =
        fmt_write_file(path, reinterpret_cast<uint8_t *>(text), size, nullptr, 0, failure);
    // The text belongs to this function and is freed whether or not the write succeeded.
    std::free(text);
    return ok;
}

// ---------------------------------------------------------------------------
// Public functions: reading
// ---------------------------------------------------------------------------

void pal_parse_palette_text(PalEngine &engine, const uint8_t *bytes, int32_t size) {
    // Entries are written straight into the engine and the length becomes stale;
    // pal_finish_default_palette or pal_count_default_palette has to follow.
    fmt_parse_palette_text(bytes, size, engine.default_palette.colour);
}

int pal_finish_default_palette(PalEngine &engine) {
    // Counting comes before masking, because clearing the low bits would turn the marker (255, 0,
    // 255) into (252, 0, 252) and the end would no longer be found.
    const int length = pal_count_default_palette(engine);
    for (int i = 0; i < length; i++)
        for (uint8_t &byte : engine.default_palette.colour[i])
            byte &= FMT_COMPONENT_MASK;
    return length;
}

int pal_count_default_palette(PalEngine &engine) {
    const int length = fmt_terminated_length(engine.default_palette.colour);
    engine.default_palette.length = static_cast<int16_t>(length);
    return length;
}

int pal_carry_palette(PalEngine &engine, int quality) {
    // The merged list can be longer than a palette file holds, so the carried length is capped.
    const int length = engine.merged.length < FMT_PALETTE_MAX_COLOURS ? engine.merged.length
                                                                      : FMT_PALETTE_MAX_COLOURS;
    uint8_t colours[FMT_PALETTE_MAX_COLOURS][3];
    // The colours are saved on the stack first, since pal_reset starts the engine afresh and the
    // merged palette is the source of everything below.
    std::memcpy(colours, engine.merged.colour, sizeof colours);
    pal_reset(engine);
    DefaultPalette &palette = engine.default_palette;
    for (int i = 0; i < length; i++)
        for (int k = 0; k < 3; k++)
            palette.colour[i][k] =
                quality ? colours[i][k] : static_cast<uint8_t>(colours[i][k] & FMT_COMPONENT_MASK);
    // A full palette of 256 has no entry left for the marker; a shorter one gets it directly
    // behind its last colour, at index length.
    if (length < FMT_PALETTE_MAX_COLOURS)
        std::memcpy(palette.colour[length], PAL_END_MARKER, sizeof PAL_END_MARKER);
    palette.length = static_cast<int16_t>(length);
    // As a palette file of any format but PCX gives them: all 8 bits.
    std::memcpy(palette.exact, colours, sizeof(uint8_t[3]) * static_cast<size_t>(length));
    // Both lengths are set from the count itself, not by searching for the marker, so a carried
    // colour (255, 0, 255) does not cut the palette short.
    palette.exact_length = static_cast<int16_t>(length);
    return length;
}

int pal_read_default_palette(PalEngine &engine, const char *path, PalFailure *failure) {
    PalBuffer bytes;
    int32_t size = 0;
    if (!fmt_read_file(path, &bytes, &size, failure)) return 0;
    const size_t length = std::strlen(path);
    // The test for an empty path keeps the index from falling before the string. The comparison is
    // case-sensitive: "a.pcx" is read by its tail, "A.PCX" as text.
    if (length > 0 && path[length - 1] == 'x') {
        // Without this test the start of the tail would lie before the buffer.
        if (size < FMT_PCX_PALETTE_SIZE) {
            pal_fail(failure, PAL_FAILURE_REFUSED, path, FMT_MSG_NOT_256_COLOURS);
            return 0;
        }
        std::memcpy(engine.default_palette.colour, bytes.get() + size - FMT_PCX_PALETTE_SIZE,
                    FMT_PCX_PALETTE_SIZE);
    } else {
        pal_parse_palette_text(engine, bytes.get(), size);
    }
    // The returned length is ignored on purpose: a palette of no colours is still a successful
    // read.
    pal_finish_default_palette(engine);
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions: every palette format
// ---------------------------------------------------------------------------

int pal_decode_default_palette(PalEngine &engine, const char *name, const uint8_t *bytes,
                               int32_t size, int flags, FmtFormatError *error) {
    FmtColours read;
    // The scratch palette starts with the present entries, so those the file does not supply
    // survive the copy back. The engine is written only after the read succeeded, which leaves it
    // unchanged on failure.
    std::memcpy(read.colour, engine.default_palette.colour, sizeof read.colour);
    if (!fmt_read_palette(name, bytes, size, &read, error, flags)) return 0;
    std::memcpy(engine.default_palette.colour, read.colour, sizeof read.colour);
    // The exact colours are taken before the masking below and so keep all 8 bits.
    std::memcpy(engine.default_palette.exact, read.colour, sizeof read.colour);
    engine.default_palette.exact_length = read.count;
    engine.default_palette.length = read.count;
    if (!(flags & FMT_READ_KEEP_LOW_BITS))
        for (int i = 0; i < read.count; i++)
            for (uint8_t &byte : engine.default_palette.colour[i])
                byte &= FMT_COMPONENT_MASK;
    return 1;
}

int pal_read_default_palette_file(PalEngine &engine, const char *path, int flags,
                                  PalFailure *failure, int32_t *line) {
    if (line) *line = 0;
    PalBuffer bytes;
    int32_t size = 0;
    if (!fmt_read_file(path, &bytes, &size, failure)) return 0;
    FmtFormatError error = {};
    if (pal_decode_default_palette(engine, path, bytes.get(), size, flags, &error)) return 1;
    if (line) *line = error.line;
    char reason[PAL_FAILURE_REASON_SIZE];
    // This one refusal keeps its bare text; the others get the wording and line number of
    // fmt_describe_error. The problem is tested for null before strcmp reads it.
    if (error.problem && std::strcmp(error.problem, FMT_MSG_NOT_256_COLOURS) == 0)
        std::snprintf(reason, sizeof reason, "%s", FMT_MSG_NOT_256_COLOURS);
    else
        fmt_describe_error(reason, sizeof reason, error);
    pal_fail(failure, PAL_FAILURE_REFUSED, path, reason);
    return 0;
}

int pal_write_merged_palette(const PalEngine &engine, const char *path, int format,
                             PalFailure *failure) {
    // The text writer takes the whole merged list, so this branch stands before the cap of 256.
    if (format == FMT_PALETTE_HUESMITH) return pal_write_palette_to(engine, path, failure);
    const int count = engine.merged.length < FMT_PALETTE_MAX_COLOURS ? engine.merged.length
                                                                     : FMT_PALETTE_MAX_COLOURS;
    char title[FMT_PALETTE_TITLE_MAX + 1];
    fmt_palette_title_of(title, sizeof title, path);
    FmtEncoded encoded;
    // Encoding happens in memory before the file is touched, so a format that cannot be written
    // leaves an existing file alone.
    if (!fmt_encode_colours(format, engine.merged.colour, count, title, &encoded))
        return pal_fail(failure, PAL_FAILURE_REFUSED, path, FMT_MSG_FORMAT_NOT_WRITTEN), 0;
    return fmt_write_file(path, encoded.bytes, encoded.size, nullptr, 0, failure);
}
