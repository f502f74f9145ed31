// The truecolour PNG on libspng: red, green and blue with or without alpha
// at 8 and 16 bits, grey with alpha, grey at 16 bits, and palette images
// whose tRNS holds partial alpha, all decoded to 8-bit RGBA.
#include <spng.h>

#include <cstdio>
#include <memory>
#include <new>

#include "formats/png.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr FmtSizeReasons FMT_PNG_TC_SIZE = {
    .empty = "PNG: the image has no pixels",
    .too_large = "PNG: the image is larger than 65535 by 65535 or 2^31 pixels",
    .too_short = "PNG: the file is too short for an image of its size",
};
constexpr const char *FMT_PNG_TC_NOT_PNG = "PNG: not a PNG file";
constexpr const char *FMT_PNG_TC_MEMORY = "PNG: out of memory";
constexpr const char *FMT_PNG_TC_INDEXED = "PNG: an indexed image, not truecolour";
constexpr const char *FMT_PNG_TC_NO_PLTE = "PNG: an indexed image without a PLTE chunk";
constexpr size_t FMT_PNG_TC_REASON_SIZE = 128;
constexpr size_t FMT_PNG_TC_CHUNK_CACHE = size_t{64} << 20; // bytes of ancillary chunks kept
constexpr int FMT_PNG_TC_CHANNELS_RGB = 3;
constexpr int FMT_PNG_TC_CHANNELS_RGBA = 4;
constexpr int FMT_PNG_TC_CHANNELS_GREY_ALPHA = 2;
constexpr int FMT_PNG_TC_GREY_DEEP = 16; // the depth of grey read here, not as levels

// ---------------------------------------------------------------------------
// Types and module state
// ---------------------------------------------------------------------------

struct SpngTcFree {
    void operator()(spng_ctx *ctx) const { spng_ctx_free(ctx); }
};
using SpngTcContext = std::unique_ptr<spng_ctx, SpngTcFree>;

// The text of the last damaged file's reason, per thread.
static thread_local char png_tc_reason[FMT_PNG_TC_REASON_SIZE];

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int png_tc_refuse_spng(const char **reason, int error) {
    std::snprintf(png_tc_reason, sizeof png_tc_reason, "PNG: %s", spng_strerror(error));
    return fmt_refuse(reason, png_tc_reason);
}

// A decoder on the bytes, its header read. Null with a reason on failure.
static SpngTcContext png_tc_open(const uint8_t *bytes, size_t size, spng_ihdr *ihdr,
                                 const char **reason) {
    if (!fmt_png_is(bytes, size)) return fmt_refuse(reason, FMT_PNG_TC_NOT_PNG), nullptr;
    SpngTcContext ctx(spng_ctx_new(0));
    if (!ctx) return fmt_refuse(reason, FMT_PNG_TC_MEMORY), nullptr;
    spng_set_chunk_limits(ctx.get(), size, FMT_PNG_TC_CHUNK_CACHE);
    spng_set_png_buffer(ctx.get(), bytes, size);
    if (const int error = spng_get_ihdr(ctx.get(), ihdr))
        return png_tc_refuse_spng(reason, error), nullptr;
    return ctx;
}

// Whether a palette image's tRNS holds an alpha other than 0 and 255.
static bool png_tc_partial_alpha(spng_ctx *ctx) {
    spng_trns trns = {};
    if (spng_get_trns(ctx, &trns) != 0) return false;
    for (uint32_t i = 0; i < trns.n_type3_entries; i++)
        if (trns.type3_alpha[i] != 0 && trns.type3_alpha[i] != FMT_ALPHA_OPAQUE) return true;
    return false;
}

// The channels of a pixel of the colour type.
static int png_tc_channels(uint8_t colour_type) {
    switch (colour_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return FMT_PNG_TC_CHANNELS_RGB;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return FMT_PNG_TC_CHANNELS_RGBA;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return FMT_PNG_TC_CHANNELS_GREY_ALPHA;
        default:
            return 1;
    }
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int fmt_png_is_truecolour(const uint8_t *bytes, size_t size) {
    spng_ihdr ihdr = {};
    SpngTcContext ctx = png_tc_open(bytes, size, &ihdr, nullptr);
    if (!ctx) return 0;
    switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_INDEXED:
            return png_tc_partial_alpha(ctx.get());
        case SPNG_COLOR_TYPE_GRAYSCALE:
            return ihdr.bit_depth == FMT_PNG_TC_GREY_DEEP;
        default:
            return 1;
    }
}

int fmt_png_read_truecolour(const uint8_t *bytes, size_t size, FmtTruecolourImage *image,
                            const char **reason) {
    *image = {};
    spng_ihdr ihdr = {};
    SpngTcContext ctx = png_tc_open(bytes, size, &ihdr, reason);
    if (!ctx) return 0;
    if (!fmt_png_is_truecolour(bytes, size)) return fmt_refuse(reason, FMT_PNG_TC_INDEXED);
    // Each pixel takes bits_per_pixel of the inflated data, which the
    // file's bytes give at most FMT_PNG_EXPANSION times over.
    const int64_t bits_per_pixel = int64_t{png_tc_channels(ihdr.color_type)} * ihdr.bit_depth;
    const int64_t can_hold = static_cast<int64_t>(size) * FMT_PNG_EXPANSION * 8 / bits_per_pixel;
    if (!fmt_check_size(ihdr.width, ihdr.height, can_hold, FMT_PNG_TC_SIZE, reason)) return 0;
    size_t length = 0;
    int error = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length);
    if (error) return png_tc_refuse_spng(reason, error);
    FmtTruecolourImage read = {.width = static_cast<int32_t>(ihdr.width),
                               .height = static_cast<int32_t>(ihdr.height),
                               .rgba = {},
                               .alpha = false};
    try {
        read.rgba.resize(length);
    } catch (const std::bad_alloc &) {
        return fmt_refuse(reason, FMT_PNG_TC_MEMORY);
    }
    error =
        spng_decode_image(ctx.get(), read.rgba.data(), length, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (error) return png_tc_refuse_spng(reason, error);
    spng_trns trns = {};
    read.alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                 ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                 spng_get_trns(ctx.get(), &trns) == 0;
    *image = std::move(read);
    return 1;
}

int fmt_png_read_plte(const uint8_t *bytes, size_t size, FmtRgb8 *palette, int *count,
                      const char **reason) {
    spng_ihdr ihdr = {};
    SpngTcContext ctx = png_tc_open(bytes, size, &ihdr, reason);
    if (!ctx) return 0;
    spng_plte plte = {};
    if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED || spng_get_plte(ctx.get(), &plte) != 0 ||
        plte.n_entries < 1)
        return fmt_refuse(reason, FMT_PNG_TC_NO_PLTE);
    *count = static_cast<int>(plte.n_entries);
    for (uint32_t i = 0; i < plte.n_entries; i++)
        palette[i] = {
            .r = plte.entries[i].red, .g = plte.entries[i].green, .b = plte.entries[i].blue};
    return 1;
}
