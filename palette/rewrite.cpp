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

static void pal_output_map(int slot, PalOutputMap *map) {
    const int16_t *remap = pal_engine.images.slot[slot].remap;
    for (int v = 0; v < 256; v++) {
        const int e = remap[v] < 256 ? remap[v] : pal_output_index(remap[v]);
        const uint8_t index = static_cast<uint8_t>(e);
        map->index[v] = index;
        const bool flagged = index >= PAL_PCX_RUN_FLAG;
        map->first[v] = flagged ? PAL_PCX_RUN_OF_ONE : index;
        map->single_size[v] = flagged ? 2 : 1;
    }
}

// One pass over the pixel data, the codes read from offset 128 while the
// position is below size - 769 (at least one). A single pixel is a byte below
// 192 or a run of one (193, index); every other code is a run kept as it is.
// Counts the output bytes and, when Write, stores them at out, which must
// have room for one byte more. *stop gets the read position where the codes
// ended (size - 769, or size - 768 when the last value byte stands on the
// marker's place).
// NOTE: written without branches on the code, which noisy images make
// unpredictable; the value byte is read also for a literal (it is the next
// code, or the marker byte, always inside the buffer).
template <bool Write>
static int64_t pal_encode(const ImageSlot &slot, const PalOutputMap &map, uint8_t *out,
                          int64_t *stop) {
    const uint8_t *data = slot.buffer.get();
    const int64_t end = slot.size - PAL_PCX_TAIL_SIZE;
    int64_t at = PAL_PCX_HEADER_SIZE, count = 0;
    do {
        const uint8_t code = data[at];
        const bool run = code >= PAL_PCX_RUN_FLAG;
        const bool single = !run || code == PAL_PCX_RUN_OF_ONE;
        const uint8_t value = run ? data[at + 1] : code;
        if (Write) {
            out[count] = single ? map.first[value] : code;
            out[count + 1] = map.index[value];
        }
        count += single ? map.single_size[value] : 2;
        at += run ? 2 : 1;
    } while (at < end);
    *stop = at;
    return count;
}

// The counting pass of a rewrite: the output map, the re-encoded data's byte
// count, the bytes behind the codes up to the palette, and the whole size.
struct PalRewritePlan {
    PalOutputMap map;
    int64_t data_size, tail, size;
};

static void pal_plan_rewrite(int index, PalRewritePlan *plan) {
    const ImageSlot &slot = pal_engine.images.slot[index];
    pal_output_map(index, &plan->map);
    int64_t stop = 0;
    plan->data_size = pal_encode<false>(slot, plan->map, nullptr, &stop);
    plan->tail = slot.size - PAL_PCX_PALETTE_SIZE - stop;
    plan->size = PAL_PCX_HEADER_SIZE + plan->data_size + plan->tail;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void pal_output_name(char *out, const char *label, int index) {
    out[0] = label[0];
    out[1] = static_cast<char>(index < 9 ? '1' + index : 56 + index);
    std::memcpy(out + 2, ".pcx", 5);
}

int pal_output_index(int merged) {
    if (merged < 256) return merged < 0 ? 0 : merged;
    if (merged >= PAL_MAX_COLOURS) return 0;
    const uint8_t *c = pal_engine.merged.colour[merged];
    int best = 0;
    int32_t best_distance = INT32_MAX;
    for (int j = 0; j < 256; j++) {
        const uint8_t *p = pal_engine.merged.colour[j];
        const int dr = p[0] - c[0], dg = p[1] - c[1], db = p[2] - c[2];
        const int32_t d = dr * dr + dg * dg + db * db;
        if (d < best_distance) best_distance = d, best = j;
    }
    return best;
}

int64_t pal_rewritten_size(int index) {
    PalRewritePlan plan;
    pal_plan_rewrite(index, &plan);
    return plan.size;
}

int pal_rewrite_image(int index) {
    ImageSlot &slot = pal_engine.images.slot[index];
    PalRewritePlan plan;
    pal_plan_rewrite(index, &plan);
    // NOTE: one byte more than the image, for the encoder's look-ahead store.
    PalBuffer out(plan.size < PTRDIFF_MAX
                      ? static_cast<uint8_t *>(std::malloc(static_cast<size_t>(plan.size) + 1))
                      : nullptr);
    if (!out) {
        errno = ENOMEM;
        return 0;
    }
    int64_t stop = 0;
    std::memcpy(out.get(), slot.buffer.get(), PAL_PCX_HEADER_SIZE);
    pal_encode<true>(slot, plan.map, out.get() + PAL_PCX_HEADER_SIZE, &stop);
    std::memcpy(out.get() + PAL_PCX_HEADER_SIZE + plan.data_size, slot.buffer.get() + stop,
                static_cast<size_t>(plan.tail));
    slot.buffer = std::move(out);
    slot.size = plan.size;
    slot.palette = nullptr;
    return 1;
}

int pal_write_image_to(int index, const char *path, PalFailure *failure) {
    if (!pal_rewrite_image(index)) return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    const ImageSlot &slot = pal_engine.images.slot[index];
    return pal_write_file(path, slot.buffer.get(), slot.size, pal_engine.merged.colour[0],
                          PAL_PCX_PALETTE_SIZE, failure);
}
