// PCX rewriting and output files.
#include "palette/rewrite.hpp"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "palette/pcx.hpp"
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

// How each old palette index is written: its new index, the first byte of a
// single pixel of it (the index, or 193 when the index has the run flag) and the
// number of bytes of such a pixel.
struct PalOutputMap {
    uint8_t index[256];
    uint8_t first[256];
    uint8_t single_size[256];
};

static void pal_output_map(const PalEngine &engine, int slot, PalOutputMap *map) {
    const int16_t *remap = engine.images.slot[slot].remap;
    for (int v = 0; v < 256; v++) {
        const int e = remap[v] < 256 ? remap[v] : pal_output_index(engine, remap[v]);
        const uint8_t index = static_cast<uint8_t>(e);
        map->index[v] = index;
        const bool flagged = index >= PAL_PCX_RUN_FLAG;
        map->first[v] = flagged ? PAL_PCX_RUN_OF_ONE : index;
        map->single_size[v] = flagged ? 2 : 1;
    }
}

// Encodes codes of the pixel data from *at while the position is below end
// and the count is below limit (at least one code): a single pixel is a byte
// below 192 or a run of one (193, index); every other code is a run kept as it
// is. Counts the output bytes and, when Write, stores them at out, which must
// have room for limit + 1 bytes. Leaves *at where the codes stopped: end (or
// end + 1 when the last value byte stands on the marker's place) once the
// data is done.
// NOTE: written without branches on the code, which noisy images make
// unpredictable; the value byte is read also for a literal (it is the next
// code, or the marker byte, always inside the buffer), and a second byte is
// stored for every code (the next code's place, or the one byte more).
template <bool Write>
static int64_t pal_encode(const uint8_t *data, int64_t *at, int64_t end, const PalOutputMap &map,
                          uint8_t *out, int64_t limit) {
    int64_t from = *at, count = 0;
    do {
        const uint8_t code = data[from];
        const bool run = code >= PAL_PCX_RUN_FLAG;
        const bool single = !run || code == PAL_PCX_RUN_OF_ONE;
        const uint8_t value = run ? data[from + 1] : code;
        if (Write) {
            out[count] = single ? map.first[value] : code;
            out[count + 1] = map.index[value];
        }
        count += single ? map.single_size[value] : 2;
        from += run ? 2 : 1;
    } while (from < end && count < limit);
    *at = from;
    return count;
}

// The bytes behind the codes up to the palette, copied unchanged: from the
// position where the codes stopped up to size - 768 (one byte, the marker, or none).
static int64_t pal_tail_size(const ImageSlot &slot, int64_t stop) {
    return slot.size - PAL_PCX_PALETTE_SIZE - stop;
}

// The most bytes the re-encoded data of the slot can take: two for every
// code, and at least one code.
static int64_t pal_encoded_bound(const ImageSlot &slot) {
    const int64_t codes = slot.size - PAL_PCX_TAIL_SIZE - PAL_PCX_HEADER_SIZE;
    return 2 * (codes > 1 ? codes : 1);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void pal_output_name(char *out, const char *label, int index) {
    out[0] = label[0];
    out[1] = static_cast<char>(index < 9 ? '1' + index : 56 + index);
    std::memcpy(out + 2, ".pcx", 5);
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
    PalOutputMap map;
    pal_output_map(engine, index, &map);
    int64_t stop = PAL_PCX_HEADER_SIZE;
    const int64_t data = pal_encode<false>(slot.buffer.get(), &stop, slot.size - PAL_PCX_TAIL_SIZE,
                                           map, nullptr, INT64_MAX);
    return PAL_PCX_HEADER_SIZE + data + pal_tail_size(slot, stop);
}

int pal_rewrite_image(PalEngine &engine, int index) {
    ImageSlot &slot = engine.images.slot[index];
    PalOutputMap map;
    pal_output_map(engine, index, &map);
    // One pass into a buffer of the largest size, cut to the size made.
    const int64_t bound = PAL_PCX_HEADER_SIZE + pal_encoded_bound(slot) + 1;
    PalBuffer out(bound < PTRDIFF_MAX
                      ? static_cast<uint8_t *>(std::malloc(static_cast<size_t>(bound) + 1))
                      : nullptr);
    if (!out) {
        errno = ENOMEM;
        return 0;
    }
    int64_t stop = PAL_PCX_HEADER_SIZE;
    std::memcpy(out.get(), slot.buffer.get(), PAL_PCX_HEADER_SIZE);
    const int64_t data = pal_encode<true>(slot.buffer.get(), &stop, slot.size - PAL_PCX_TAIL_SIZE,
                                          map, out.get() + PAL_PCX_HEADER_SIZE, INT64_MAX);
    const int64_t tail = pal_tail_size(slot, stop);
    std::memcpy(out.get() + PAL_PCX_HEADER_SIZE + data, slot.buffer.get() + stop,
                static_cast<size_t>(tail));
    const int64_t size = PAL_PCX_HEADER_SIZE + data + tail;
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
    return pal_write_file(path, slot.buffer.get(), slot.size, engine.merged.colour[0],
                          PAL_PCX_PALETTE_SIZE, failure);
}

int pal_stream_image_to(const PalEngine &engine, int index, const char *path, PalFailure *failure) {
    PalFileWriter writer;
    return pal_stream_image_begin(engine, index, path, &writer, failure) &&
           pal_write_end(&writer, failure);
}

int pal_stream_image_begin(const PalEngine &engine, int index, const char *path,
                           PalFileWriter *writer, PalFailure *failure) {
    const ImageSlot &slot = engine.images.slot[index];
    PalBuffer piece(static_cast<uint8_t *>(std::malloc(PAL_WRITE_PIECE_SIZE + 1)));
    if (!piece) return errno = ENOMEM, pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    PalOutputMap map;
    pal_output_map(engine, index, &map);
    if (!pal_write_begin(path, writer, failure)) return 0;
    // One pass: the codes are encoded a piece at a time, each piece written
    // while the next is made.
    const uint8_t *data = slot.buffer.get();
    const int64_t end = slot.size - PAL_PCX_TAIL_SIZE;
    int64_t at = PAL_PCX_HEADER_SIZE;
    int ok = pal_write_piece(writer, data, PAL_PCX_HEADER_SIZE);
    do {
        const int64_t count =
            pal_encode<true>(data, &at, end, map, piece.get(), PAL_WRITE_PIECE_SIZE - 1);
        ok = ok && pal_write_piece(writer, piece.get(), count);
    } while (ok && at < end);
    ok = ok && pal_write_piece(writer, data + at, pal_tail_size(slot, at));
    ok = ok && pal_write_piece(writer, engine.merged.colour[0], PAL_PCX_PALETTE_SIZE);
    if (!ok) return pal_write_end(writer, failure);
    pal_write_flush(writer);
    return 1;
}
