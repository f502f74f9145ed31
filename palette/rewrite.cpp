// PCX rewriting and output files.
#include "palette/rewrite.hpp"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "formats/pcx.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// Output bytes encoded between two writes: a piece that stays in the cache
// and is used again for every piece of every image.
constexpr int64_t PAL_WRITE_PIECE_SIZE = 64 * 1024;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The re-encoding map of a slot: each palette index through its remap entry.
static void pal_output_map(const PalEngine &engine, int slot, FmtPcxRecodeMap *map) {
    const int16_t *remap = engine.images.slot[slot].remap;
    uint8_t index[256];
    for (int v = 0; v < 256; v++) {
        const int e = remap[v] < 256 ? remap[v] : pal_output_index(engine, remap[v]);
        index[v] = static_cast<uint8_t>(e);
    }
    fmt_pcx_recode_map(index, map);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void pal_output_name(char *out, const char *label, int index) {
    out[0] = label[0];
    out[1] = static_cast<char>(index < 9 ? '1' + index : 56 + index);
    std::memcpy(out + 2, FMT_PCX_EXTENSION, std::strlen(FMT_PCX_EXTENSION) + 1);
}

int pal_output_index(const PalEngine &engine, int merged) {
    if (merged < 256) return merged < 0 ? 0 : merged;
    if (merged >= PAL_MAX_COLOURS) return 0;
    const uint8_t *c = engine.merged.colour[merged];
    int best = 0;
    int32_t best_distance = INT32_MAX;
    for (int j = 0; j < 256; j++) {
        const uint8_t *p = engine.merged.colour[j];
        const int dr = p[0] - c[0], dg = p[1] - c[1], db = p[2] - c[2];
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < best_distance) best_distance = d, best = j;
    }
    return best;
}

int64_t pal_rewritten_size(const PalEngine &engine, int index) {
    const ImageSlot &slot = engine.images.slot[index];
    FmtPcxRecodeMap map;
    pal_output_map(engine, index, &map);
    int64_t stop = FMT_PCX_HEADER_SIZE;
    const int64_t data = fmt_pcx_recode<false>(
        slot.buffer.get(), &stop, slot.size - FMT_PCX_TAIL_SIZE, map, nullptr, INT64_MAX);
    return FMT_PCX_HEADER_SIZE + data + fmt_pcx_rest_size(slot.size, stop);
}

int pal_rewrite_image(PalEngine &engine, int index) {
    ImageSlot &slot = engine.images.slot[index];
    FmtPcxRecodeMap map;
    pal_output_map(engine, index, &map);
    // One pass into a buffer of the largest size, cut to the size made.
    const int64_t bound = FMT_PCX_HEADER_SIZE + fmt_pcx_recode_bound(slot.size) + 1;
    PalBuffer out(bound < PTRDIFF_MAX
                      ? static_cast<uint8_t *>(std::malloc(static_cast<size_t>(bound) + 1))
                      : nullptr);
    if (!out) {
        errno = ENOMEM;
        return 0;
    }
    int64_t stop = FMT_PCX_HEADER_SIZE;
    std::memcpy(out.get(), slot.buffer.get(), FMT_PCX_HEADER_SIZE);
    const int64_t data =
        fmt_pcx_recode<true>(slot.buffer.get(), &stop, slot.size - FMT_PCX_TAIL_SIZE, map,
                             out.get() + FMT_PCX_HEADER_SIZE, INT64_MAX);
    const int64_t tail = fmt_pcx_rest_size(slot.size, stop);
    std::memcpy(out.get() + FMT_PCX_HEADER_SIZE + data, slot.buffer.get() + stop,
                static_cast<size_t>(tail));
    const int64_t size = FMT_PCX_HEADER_SIZE + data + tail;
    uint8_t *cut = static_cast<uint8_t *>(std::realloc(out.get(), static_cast<size_t>(size) + 1));
    if (cut) out.release(), out.reset(cut);
    slot.buffer = std::move(out);
    slot.size = size;
    slot.palette = nullptr;
    return 1;
}

int pal_write_image_to(PalEngine &engine, int index, const char *path, PalFailure *failure) {
    if (!pal_rewrite_image(engine, index))
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    const ImageSlot &slot = engine.images.slot[index];
    return fmt_write_file(path, slot.buffer.get(), slot.size, engine.merged.colour[0],
                          FMT_PCX_PALETTE_SIZE, failure);
}

int pal_stream_image_to(const PalEngine &engine, int index, const char *path, PalFailure *failure) {
    FmtFileWriter writer;
    return pal_stream_image_begin(engine, index, path, &writer, failure) &&
           fmt_write_end(&writer, failure);
}

int pal_stream_image_begin(const PalEngine &engine, int index, const char *path,
                           FmtFileWriter *writer, PalFailure *failure) {
    const ImageSlot &slot = engine.images.slot[index];
    PalBuffer piece(static_cast<uint8_t *>(std::malloc(PAL_WRITE_PIECE_SIZE + 1)));
    if (!piece) return errno = ENOMEM, pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    FmtPcxRecodeMap map;
    pal_output_map(engine, index, &map);
    if (!fmt_write_begin(path, writer, failure)) return 0;
    // One pass: the codes are encoded a piece at a time, each piece written
    // while the next is made.
    const uint8_t *data = slot.buffer.get();
    const int64_t end = slot.size - FMT_PCX_TAIL_SIZE;
    int64_t at = FMT_PCX_HEADER_SIZE;
    int ok = fmt_write_piece(writer, data, FMT_PCX_HEADER_SIZE);
    do {
        const int64_t count =
            fmt_pcx_recode<true>(data, &at, end, map, piece.get(), PAL_WRITE_PIECE_SIZE - 1);
        ok = ok && fmt_write_piece(writer, piece.get(), count);
    } while (ok && at < end);
    ok = ok && fmt_write_piece(writer, data + at, fmt_pcx_rest_size(slot.size, at));
    ok = ok && fmt_write_piece(writer, engine.merged.colour[0], FMT_PCX_PALETTE_SIZE);
    if (!ok) return fmt_write_end(writer, failure);
    fmt_write_flush(writer);
    return 1;
}
