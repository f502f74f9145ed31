// The PNG codec on libspng: the header's checks, the palette, tRNS, and the
// packing of indices into rows of 1 to 8 bits.
#include "formats/png.hpp"

#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr FmtSizeReasons FMT_PNG_SIZE = {
    .empty = "PNG: the image has no pixels",
    .too_large = "PNG: the image is larger than 65535 by 65535 or 2^31 pixels",
    .too_short = "PNG: the file is too short for an image of its size",
};
constexpr const char *FMT_PNG_NOT_PNG = "PNG: not a PNG file";
constexpr const char *FMT_PNG_TRUECOLOUR = "PNG is not indexed (read as truecolour)";
constexpr const char *FMT_PNG_GREY_ALPHA =
    "PNG is grey with an alpha channel, not indexed (read as truecolour)";
constexpr const char *FMT_PNG_16_BITS = "PNG has 16 bits per sample (read as truecolour)";
constexpr const char *FMT_PNG_NO_PLTE = "PNG: an indexed image without a PLTE chunk";
constexpr const char *FMT_PNG_PARTIAL_ALPHA =
    "PNG has partial transparency or several transparent colours (alpha comes later)";
constexpr const char *FMT_PNG_INDEX = "PNG: a pixel's index lies outside the PLTE";
constexpr const char *FMT_PNG_BITS = "PNG: a bit depth other than 1, 2, 4 or 8 asked for";
constexpr const char *FMT_PNG_BITS_SMALL = "PNG: the palette is longer than the bit depth holds";
constexpr const char *FMT_PNG_MEMORY = "PNG: out of memory";
constexpr uint8_t FMT_PNG_OPAQUE = 255;
constexpr size_t FMT_PNG_REASON_SIZE = 128;
constexpr size_t FMT_PNG_CHUNK_CACHE = size_t{64} << 20; // bytes of ancillary chunks kept

// ---------------------------------------------------------------------------
// Types and module state
// ---------------------------------------------------------------------------

struct SpngFree {
    // unique_ptr calls this on every return path, so each early refusal in fmt_png_read and
    // fmt_png_write still frees the context. A null context is not passed here.
    void operator()(spng_ctx *ctx) const { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngFree>;

// The text of the last damaged file's reason, per thread.
static thread_local char png_reason[FMT_PNG_REASON_SIZE];

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Refuses with libspng's text for error.
static int png_refuse_spng(const char **reason, int error) {
    // The text is built in static per-thread storage because the reason is handed out as a pointer
    // and must outlive this call. The next libspng failure on the same thread overwrites it, so a
    // caller that keeps it longer has to copy it. Text longer than the buffer is cut, still with
    // its terminator.
    std::snprintf(png_reason, sizeof png_reason, "PNG: %s", spng_strerror(error));
    return fmt_refuse(reason, png_reason);
}

// Checks the header's colour type and depth; returns 1 for an image read here.
static int png_check_type(const spng_ihdr &ihdr, const char **reason) {
    switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_INDEXED:
            return 1;
        case SPNG_COLOR_TYPE_GRAYSCALE:
            // Deeper samples must stop here: the later steps compute 8 / bits pixels per byte,
            // which would be 0 for 16 bits, and a palette of 1 << bits levels.
            return ihdr.bit_depth <= 8 ? 1 : fmt_refuse(reason, FMT_PNG_16_BITS);
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return fmt_refuse(reason, FMT_PNG_GREY_ALPHA);
        // Covers truecolour with and without alpha, at either sample depth.
        default:
            return fmt_refuse(reason, FMT_PNG_TRUECOLOUR);
    }
}

// The palette and transparent index of a palette image.
static int png_palette(spng_ctx *ctx, FmtIndexedImage *image, const char **reason) {
    spng_plte plte = {};
    if (spng_get_plte(ctx, &plte) != 0 || plte.n_entries < 1)
        return fmt_refuse(reason, FMT_PNG_NO_PLTE);
    for (uint32_t i = 0; i < plte.n_entries; i++) {
        const spng_plte_entry &e = plte.entries[i];
        image->palette.push_back({.r = e.red, .g = e.green, .b = e.blue});
    }
    spng_trns trns = {};
    // A non-zero result is taken as no transparency, and the image keeps the transparent value it
    // came with.
    if (spng_get_trns(ctx, &trns) != 0) return 1;
    for (uint32_t i = 0; i < trns.n_type3_entries; i++) {
        const uint8_t alpha = trns.type3_alpha[i];
        // Entries past the end of tRNS are opaque by the PNG standard, so only the stored ones
        // need a look.
        if (alpha == FMT_PNG_OPAQUE) continue;
        // The image can carry one fully transparent index and nothing in between. Alphas 255, 0,
        // 255 give index 1; 255, 128 is refused for the partial value, and 0, 0 for the second
        // transparent entry. The test relies on transparent being negative until one is found.
        if (alpha != 0 || image->transparent >= 0) return fmt_refuse(reason, FMT_PNG_PARTIAL_ALPHA);
        image->transparent = static_cast<int16_t>(i);
    }
    return 1;
}

// The grey levels of a greyscale image of bits bits and its transparent level.
static void png_grey_palette(spng_ctx *ctx, int bits, FmtIndexedImage *image) {
    const int levels = 1 << bits;
    for (int i = 0; i < levels; i++) {
        // Spreads the levels evenly so that the last is exactly 255: 2 bits give 0, 85, 170, 255,
        // and 4 bits give steps of 17. The division is exact for 1, 2, 4 and 8 bits.
        const uint8_t grey = static_cast<uint8_t>(i * 255 / (levels - 1));
        image->palette.push_back({.r = grey, .g = grey, .b = grey});
    }
    spng_trns trns = {};
    // The tRNS grey is a 16-bit sample value in the image's own depth, which is also the palette
    // index here. A value at or above the number of levels matches no pixel and is ignored.
    if (spng_get_trns(ctx, &trns) == 0 && trns.gray < levels)
        image->transparent = static_cast<int16_t>(trns.gray);
}

// Decodes the rows as stored (packed at the image's depth) into one index
// per pixel.
static int png_pixels(spng_ctx *ctx, int bits, FmtIndexedImage *image, const char **reason) {
    size_t length = 0;
    // SPNG_FMT_PNG keeps the file's own depth, so the length is that of the packed rows, not one
    // byte per pixel.
    int error = spng_decoded_image_size(ctx, SPNG_FMT_PNG, &length);
    if (error) return png_refuse_spng(reason, error);
    std::vector<uint8_t> rows(length);
    error = spng_decode_image(ctx, rows.data(), length, SPNG_FMT_PNG, 0);
    if (error) return png_refuse_spng(reason, error);
    const size_t width = static_cast<size_t>(image->width);
    // Rounds up to whole bytes, since each row starts on a fresh one: 5 pixels of 2 bits are 10
    // bits and take 2 bytes. It must agree with the layout libspng decodes to, or the rows after
    // the first would be read from the wrong place.
    const size_t stride = (width * static_cast<size_t>(bits) + 7) / 8;
    const int per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    image->pixels.resize(width * static_cast<size_t>(image->height));
    for (size_t y = 0; y < static_cast<size_t>(image->height); y++) {
        const uint8_t *in = rows.data() + y * stride;
        uint8_t *out = image->pixels.data() + y * width;
        for (size_t x = 0; x < width; x++) {
            // The leftmost pixel sits in the highest bits. At 2 bits the shifts run 6, 4, 2, 0, so
            // the byte 0x1B gives the indices 0, 1, 2, 3. At 8 bits the shift is always 0.
            const int shift = 8 - bits * (1 + static_cast<int>(x % static_cast<size_t>(per_byte)));
            out[x] = static_cast<uint8_t>(in[x / static_cast<size_t>(per_byte)] >> shift & mask);
        }
    }
    return 1;
}

// The indices packed into rows of bits bits, each row starting on a byte.
static std::vector<uint8_t> png_pack(const FmtIndexedImage &image, int bits) {
    const size_t width = static_cast<size_t>(image.width);
    const size_t stride = (width * static_cast<size_t>(bits) + 7) / 8;
    const size_t per_byte = static_cast<size_t>(8 / bits);
    // The zero fill is needed: pixels are ORed into their bytes below, and the unused bits at a
    // row's end stay 0.
    std::vector<uint8_t> rows(stride * static_cast<size_t>(image.height), 0);
    for (size_t y = 0; y < static_cast<size_t>(image.height); y++) {
        const uint8_t *in = image.pixels.data() + y * width;
        uint8_t *out = rows.data() + y * stride;
        for (size_t x = 0; x < width; x++) {
            const int shift = 8 - bits * (1 + static_cast<int>(x % per_byte));
            // The inverse of the unpacking in png_pixels. An index must be below 1 << bits,
            // otherwise its upper bits would run into the pixel to its left.
            out[x / per_byte] |= static_cast<uint8_t>(in[x] << shift);
        }
    }
    return rows;
}

// Sets the header, PLTE and tRNS of the image on the encoder.
static int png_set_chunks(spng_ctx *ctx, const FmtIndexedImage &image, int bits) {
    spng_ihdr ihdr = {.width = static_cast<uint32_t>(image.width),
                      .height = static_cast<uint32_t>(image.height),
                      .bit_depth = static_cast<uint8_t>(bits),
                      .color_type = SPNG_COLOR_TYPE_INDEXED,
                      .compression_method = 0,
                      .filter_method = 0,
                      .interlace_method = SPNG_INTERLACE_NONE};
    // The first error is kept and the later setters are skipped, so the caller reports the
    // original cause.
    int error = spng_set_ihdr(ctx, &ihdr);
    spng_plte plte = {};
    plte.n_entries = static_cast<uint32_t>(image.palette.size());
    // The entries array of spng_plte is fixed at 256, so the palette must not be longer.
    for (size_t i = 0; i < image.palette.size(); i++)
        plte.entries[i] = {.red = image.palette[i].r,
                           .green = image.palette[i].g,
                           .blue = image.palette[i].b,
                           .alpha = FMT_PNG_OPAQUE};
    // PLTE goes before tRNS, whose alphas refer to its entries by position.
    if (!error) error = spng_set_plte(ctx, &plte);
    if (!error && image.transparent >= 0) {
        spng_trns trns = {};
        // tRNS is cut after the transparent index, as missing entries count as opaque. Index 3
        // writes four alphas: 255, 255, 255, 0.
        trns.n_type3_entries = static_cast<uint32_t>(image.transparent) + 1;
        std::memset(trns.type3_alpha, FMT_PNG_OPAQUE, trns.n_type3_entries);
        trns.type3_alpha[image.transparent] = 0;
        error = spng_set_trns(ctx, &trns);
    }
    return error;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int fmt_png_is(const uint8_t *bytes, size_t size) {
    // The size is tested first so that the comparison never reads past a short buffer.
    return size >= sizeof FMT_PNG_SIGNATURE &&
           std::memcmp(bytes, FMT_PNG_SIGNATURE, sizeof FMT_PNG_SIGNATURE) == 0;
}

// Works on a local image and moves it to *image only after the last check, so a refusal leaves
// *image empty rather than half filled.
int fmt_png_read(const uint8_t *bytes, size_t size, FmtIndexedImage *image, const char **reason) {
    *image = {};
    if (!fmt_png_is(bytes, size)) return fmt_refuse(reason, FMT_PNG_NOT_PNG);
    SpngContext ctx(spng_ctx_new(0));
    if (!ctx) return fmt_refuse(reason, FMT_PNG_MEMORY);
    // Chunks are no longer than the file; what libspng keeps of them (text
    // it inflates among them) is bounded too.
    spng_set_chunk_limits(ctx.get(), size, FMT_PNG_CHUNK_CACHE);
    // libspng reads straight from the caller's bytes, which must stay in place until png_pixels is
    // done.
    spng_set_png_buffer(ctx.get(), bytes, size);
    spng_ihdr ihdr = {};
    if (const int error = spng_get_ihdr(ctx.get(), &ihdr)) return png_refuse_spng(reason, error);
    if (!png_check_type(ihdr, reason)) return 0;
    const int bits = ihdr.bit_depth;
    // An upper limit on the pixels a file of this size can expand to, with 8 / bits pixels in each
    // decoded byte. It lets fmt_check_size turn away a tiny file that claims huge dimensions
    // before png_pixels allocates for them.
    const int64_t can_hold = static_cast<int64_t>(size) * FMT_PNG_EXPANSION * (8 / bits);
    if (!fmt_check_size(ihdr.width, ihdr.height, can_hold, FMT_PNG_SIZE, reason)) return 0;
    FmtIndexedImage read = {.width = static_cast<int32_t>(ihdr.width),
                            .height = static_cast<int32_t>(ihdr.height),
                            .pixels = {},
                            .palette = {}};
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
        if (!png_palette(ctx.get(), &read, reason)) return 0;
    } else {
        png_grey_palette(ctx.get(), bits, &read);
    }
    if (!png_pixels(ctx.get(), bits, &read, reason)) return 0;
    // Needed for palette images, whose PLTE may be shorter than the depth allows: 4 bits can store
    // index 15 with only 10 entries. Grey images have an entry for every value the mask lets
    // through.
    if (static_cast<size_t>(fmt_largest_index(read)) >= read.palette.size())
        return fmt_refuse(reason, FMT_PNG_INDEX);
    *image = std::move(read);
    return 1;
}

// *out is assigned only once the whole file exists, so it keeps its former contents on every
// refusal.
int fmt_png_write(const FmtIndexedImage &image, int bits, std::vector<uint8_t> *out,
                  const char **reason) {
    if (!fmt_image_valid(image, reason)) return 0;
    if (bits != FMT_PNG_BITS_AUTO && bits != 1 && bits != 2 && bits != 4 && bits != 8)
        return fmt_refuse(reason, FMT_PNG_BITS);
    // A PLTE may hold no more entries than the depth has values.
    const int needed = fmt_bits_for(static_cast<int>(image.palette.size()) - 1);
    // The automatic choice is settled first, so the comparison below can only refuse a depth the
    // caller asked for.
    if (bits == FMT_PNG_BITS_AUTO) bits = needed;
    if (bits < needed) return fmt_refuse(reason, FMT_PNG_BITS_SMALL);
    SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return fmt_refuse(reason, FMT_PNG_MEMORY);
    // Makes libspng collect the file in memory, which spng_get_png_buffer below depends on.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // No row filters: the PNG recommendation for palette images, and what
    // compresses them best.
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, FMT_PNG_COMPRESSION_LEVEL);
    int error = png_set_chunks(ctx.get(), image, bits);
    const std::vector<uint8_t> rows = png_pack(image, bits);
    // SPNG_ENCODE_FINALIZE also writes the closing IEND chunk, so the buffer holds a complete file
    // afterwards.
    if (!error)
        error = spng_encode_image(ctx.get(), rows.data(), rows.size(), SPNG_FMT_PNG,
                                  SPNG_ENCODE_FINALIZE);
    if (error) return png_refuse_spng(reason, error);
    size_t length = 0;
    // Ownership of the buffer passes to this function, apart from the context. It comes from
    // malloc, so it is copied to *out and released with free, not delete.
    void *buffer = spng_get_png_buffer(ctx.get(), &length, &error);
    if (!buffer) return png_refuse_spng(reason, error);
    const uint8_t *file = static_cast<const uint8_t *>(buffer);
    out->assign(file, file + length);
    std::free(buffer);
    return 1;
}
