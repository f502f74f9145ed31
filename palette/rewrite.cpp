// PCX rewriting and output files.
#include "palette/rewrite.hpp"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <vector>

#include "formats/images.hpp"
#include "formats/pcx.hpp"
#include "formats/png.hpp"
#include "palette/keys.hpp"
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

// The colour of the 6-bit key of a colour, or -1 for a colour that is not
// of 6-bit precision.
static int pal_exact_key(const uint8_t *rgb) {
    if ((rgb[0] | rgb[1] | rgb[2]) & FMT_COMPONENT_LOW_BITS) return -1;
    constexpr int s = FMT_COMPONENT_SHIFT;
    return (rgb[0] >> s) << 12 | (rgb[1] >> s) << 6 | (rgb[2] >> s);
}

// The output palette's entries as written in a format other than PCX: each
// colour an image brought as that image's exact colour (with the plan's
// exact set), else a default palette's colour as its file gave it, every
// other as it stands.
static void pal_output_colours(const PalEngine &engine, uint8_t (*out)[3]) {
    std::memcpy(out, engine.merged.colour[0], FMT_PCX_PALETTE_SIZE);
    if (!engine.output.exact) return;
    const PalExactColours &exact = engine.exact;
    const DefaultPalette &given = engine.default_palette;
    for (int i = 0; i < 256; i++) {
        const int key = pal_exact_key(out[i]);
        if (key < 0 || pal_keys_written_as_is(engine, i)) continue;
        if (exact.generation != 0 && exact.stamp[key] == exact.generation) {
            std::memcpy(out[i], exact.rgb[key], 3);
            continue;
        }
        // A colour of the default palette that no image brought: as its file gave it.
        for (int j = 0; j < given.exact_length && j < 256; j++) {
            const uint8_t *e = given.exact[j];
            if ((e[0] & FMT_COMPONENT_MASK) == out[i][0] &&
                (e[1] & FMT_COMPONENT_MASK) == out[i][1] &&
                (e[2] & FMT_COMPONENT_MASK) == out[i][2]) {
                std::memcpy(out[i], e, 3);
                break;
            }
        }
    }
}

// Encodes the output pixels of a slot in its output format.
static int pal_encode_pixels(const PalEngine &engine, int index, const uint8_t *pixels,
                             int32_t width, int32_t height, int transparent,
                             std::vector<uint8_t> *out, const char **reason) {
    const ImageSlot &slot = engine.images.slot[index];
    uint8_t palette[256][3];
    pal_output_colours(engine, palette);
    int length = engine.output.length > 0 ? engine.output.length : 256;
    const int64_t total = int64_t(width) * height;
    int largest = 0;
    for (int64_t i = 0; i < total; i++)
        largest = pixels[i] > largest ? pixels[i] : largest;
    if (length <= largest) length = largest + 1;
    const FmtImageOutput output = {.kind = pal_output_kind(engine, index),
                                   .png_bits = engine.output.png_auto ? FMT_PNG_BITS_AUTO : 8,
                                   .origin = &slot.origin};
    return fmt_image_encode(output, pixels, width, height, palette, length, transparent, out,
                            reason);
}

// The bytes of a slot's output in a format other than PCX, from the slot as
// loaded: its pixels through the remap, the palette's exact colours, its
// transparent index where its pixels keep one.
static int pal_encode_output(const PalEngine &engine, int index, const char *path,
                             std::vector<uint8_t> *out, PalFailure *failure) {
    const ImageSlot &slot = engine.images.slot[index];
    FmtPcxImage image;
    const char *reason = nullptr;
    if (!slot.buffer ||
        !fmt_pcx_decode(slot.buffer.get(), static_cast<int32_t>(slot.size), &image, &reason))
        return pal_fail(failure, PAL_FAILURE_REFUSED, path, reason), 0;
    FmtPcxRecodeMap map;
    pal_output_map(engine, index, &map);
    bool used[256] = {};
    uint8_t *pixels = image.pixels.get();
    const int64_t total = int64_t(image.width) * image.height;
    for (int64_t i = 0; i < total; i++) {
        used[pixels[i]] = true;
        pixels[i] = map.index[pixels[i]];
    }
    const int t = slot.origin.transparent;
    const int transparent = t >= 0 && t < 256 && used[t] ? map.index[t] : -1;
    if (!pal_encode_pixels(engine, index, pixels, image.width, image.height, transparent, out,
                           &reason)) {
        const int kind = errno == ENOMEM ? PAL_FAILURE_SYSTEM : PAL_FAILURE_REFUSED;
        return pal_fail(failure, kind, path, reason), 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

FmtImageKind pal_output_kind(const PalEngine &engine, int index) {
    if (engine.output.format > 0) return static_cast<FmtImageKind>(engine.output.format - 1);
    return engine.images.slot[index].origin.kind;
}

void pal_output_name_in(char *out, const char *label, int index, FmtImageKind kind) {
    pal_output_name(out, label, index);
    const char *extension = fmt_image_format(kind).extension;
    std::memcpy(out + 2, extension, std::strlen(extension) + 1);
}

int pal_write_pixels_to(const PalEngine &engine, int index, const char *path,
                        const FmtPcxImage &image, PalFailure *failure) {
    if (pal_output_kind(engine, index) == FmtImageKind::pcx)
        return fmt_pcx_write_pixels_file(path, image, engine.merged.colour, failure);
    std::vector<uint8_t> bytes;
    const char *reason = nullptr;
    // The input's transparency, where the run kept it as a key entry.
    const int transparent =
        pal_keys_pinned_entry(engine, index, engine.images.slot[index].origin.transparent);
    if (!pal_encode_pixels(engine, index, image.pixels.get(), image.width, image.height,
                           transparent, &bytes, &reason))
        return pal_fail(failure, PAL_FAILURE_REFUSED, path, reason), 0;
    return fmt_write_file(path, bytes.data(), static_cast<int64_t>(bytes.size()), nullptr, 0,
                          failure);
}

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
    if (pal_output_kind(engine, index) != FmtImageKind::pcx) {
        // Encoded from the slot as loaded; the slot is then rewritten as for
        // a PCX, the form in which the run hands the output on.
        std::vector<uint8_t> bytes;
        if (!pal_encode_output(engine, index, path, &bytes, failure)) return 0;
        if (!pal_rewrite_image(engine, index))
            return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
        return fmt_write_file(path, bytes.data(), static_cast<int64_t>(bytes.size()), nullptr, 0,
                              failure);
    }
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
    if (pal_output_kind(engine, index) != FmtImageKind::pcx) {
        std::vector<uint8_t> bytes;
        if (!pal_encode_output(engine, index, path, &bytes, failure)) return 0;
        if (!fmt_write_begin(path, writer, failure)) return 0;
        if (!fmt_write_piece(writer, bytes.data(), static_cast<int64_t>(bytes.size())))
            return fmt_write_end(writer, failure);
        fmt_write_flush(writer);
        return 1;
    }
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
