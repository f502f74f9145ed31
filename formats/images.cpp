// The image formats.
#include "formats/images.hpp"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "formats/bmp.hpp"
#include "formats/gif.hpp"
#include "formats/lbm.hpp"
#include "formats/messages.hpp"
#include "formats/png.hpp"

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static void fmt_put16(uint8_t *at, int32_t value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The header of a 256-colour PCX of the size, one line of width bytes a row.
static void fmt_pcx_header_for(int32_t width, int32_t height, uint8_t *header) {
    std::memset(header, 0, FMT_PCX_HEADER_SIZE);
    header[FMT_PCX_MANUFACTURER_AT] = FMT_PCX_MANUFACTURER;
    header[FMT_PCX_VERSION_AT] = FMT_PCX_VERSION_5;
    header[FMT_PCX_ENCODING_AT] = FMT_PCX_ENCODING_RLE;
    header[FMT_PCX_BITS_AT] = FMT_PCX_BITS_8;
    fmt_put16(header + FMT_PCX_X_MAX_AT, width - 1);
    fmt_put16(header + FMT_PCX_Y_MAX_AT, height - 1);
    header[FMT_PCX_PLANES_AT] = FMT_PCX_PLANES_1;
    fmt_put16(header + FMT_PCX_LINE_BYTES_AT, width);
    fmt_put16(header + FMT_PCX_PALETTE_INFO_AT, FMT_PCX_PALETTE_COLOUR);
}

// The bytes of a PCX of the image (its palette in the first entries), in a
// malloc'ed buffer one byte longer. 0 when it does not fit.
static int fmt_image_to_pcx(const FmtIndexedImage &image, PalBuffer *buffer, int32_t *size,
                            const char **reason) {
    FmtPcxImage pcx = {};
    fmt_pcx_header_for(image.width, image.height, pcx.header);
    pcx.width = image.width;
    pcx.height = image.height;
    pcx.line_bytes = image.width;
    const size_t total = image.pixels.size();
    pcx.pixels.reset(new (std::nothrow) uint8_t[total]);
    if (!pcx.pixels) return fmt_refuse(reason, FMT_MSG_IMAGE_MEMORY);
    std::memcpy(pcx.pixels.get(), image.pixels.data(), total);
    uint8_t palette[256][3] = {};
    for (size_t i = 0; i < image.palette.size() && i < 256; i++) {
        palette[i][0] = image.palette[i].r;
        palette[i][1] = image.palette[i].g;
        palette[i][2] = image.palette[i].b;
    }
    std::unique_ptr<uint8_t[]> bytes;
    int32_t made = 0;
    if (!fmt_pcx_encode(pcx, palette, &bytes, &made))
        return fmt_refuse(reason, FMT_MSG_IMAGE_MEMORY);
    PalBuffer out(static_cast<uint8_t *>(std::malloc(static_cast<size_t>(made) + 1)));
    if (!out) return fmt_refuse(reason, FMT_MSG_IMAGE_MEMORY);
    std::memcpy(out.get(), bytes.get(), static_cast<size_t>(made));
    *buffer = std::move(out);
    *size = made;
    return 1;
}

// Reads a truecolour PNG or BMP (by its header) into image; 0 with a reason
// for a damaged one, and 0 with *reason null for an indexed file.
static int fmt_image_read_truecolour(FmtImageKind kind, const uint8_t *bytes, size_t size,
                                     FmtTruecolourImage *image, const char **reason) {
    if (reason) *reason = nullptr;
    if (kind == FmtImageKind::png && fmt_png_is_truecolour(bytes, size))
        return fmt_png_read_truecolour(bytes, size, image, reason);
    if (kind == FmtImageKind::bmp && fmt_bmp_is_truecolour(bytes, size))
        return fmt_bmp_read_truecolour(bytes, size, image, reason);
    return 0;
}

// Reads a truecolour PNG or BMP and makes it indexed with the plan (null:
// the default one). 1 when it did, 0 with a reason for a damaged one, -1 for
// a file that is not truecolour.
static int fmt_image_decode_truecolour(FmtImageKind kind, const uint8_t *bytes, size_t size,
                                       const FmtTruecolourPlan *plan, FmtIndexedImage *image,
                                       const char **reason) {
    FmtTruecolourImage truecolour;
    const char *why = nullptr;
    if (!fmt_image_read_truecolour(kind, bytes, size, &truecolour, &why)) {
        if (!why) return -1;
        return fmt_refuse(reason, why);
    }
    const FmtTruecolourPlan own = {};
    if (!fmt_truecolour_to_indexed(truecolour, plan ? *plan : own, image, reason)) return 0;
    if (plan && plan->keep) *plan->keep = std::move(truecolour);
    return 1;
}

// Decodes the bytes of a format other than PCX into image and origin.
static int fmt_image_decode(const FmtImageFormat &format, const uint8_t *bytes, size_t size,
                            FmtIndexedImage *image, FmtImageOrigin *origin, const char **reason,
                            const FmtTruecolourPlan *plan = nullptr) {
    *origin = {};
    origin->kind = format.kind;
    const int truecolour =
        fmt_image_decode_truecolour(format.kind, bytes, size, plan, image, reason);
    if (truecolour == 0) return 0;
    origin->truecolour = truecolour > 0;
    switch (origin->truecolour ? FmtImageKind::pcx : format.kind) {
        case FmtImageKind::png:
            if (!fmt_png_read(bytes, size, image, reason)) return 0;
            break;
        case FmtImageKind::bmp:
            if (!fmt_bmp_read(bytes, size, image, reason)) return 0;
            break;
        case FmtImageKind::lbm:
            if (!fmt_lbm_read(bytes, size, image, &origin->lbm, reason)) return 0;
            break;
        case FmtImageKind::gif: {
            FmtGifAnimation animation;
            if (!fmt_gif_read(bytes, size, &animation, reason)) return 0;
            if (animation.frames.size() != 1) return fmt_refuse(reason, FMT_MSG_ANIMATED_GIF);
            FmtGifFrame &frame = animation.frames[0];
            origin->canvas_width = animation.width;
            origin->canvas_height = animation.height;
            origin->left = frame.left;
            origin->top = frame.top;
            origin->delay = frame.delay;
            origin->disposal = frame.disposal;
            origin->loops = animation.loops;
            *image = std::move(frame.image);
            break;
        }
        case FmtImageKind::pcx:
            if (!origin->truecolour) return fmt_refuse(reason, FMT_MSG_NOT_256_COLOURS);
            break;
    }
    origin->colours = static_cast<int16_t>(image->palette.size());
    origin->transparent = image->transparent;
    for (size_t i = 0; i < image->palette.size() && i < 256; i++)
        origin->exact[i] = image->palette[i];
    return 1;
}

// The colours of a truecolour image taken as a palette: a strip or an image
// of at most 256 pixels.
static int fmt_image_strip_palette(const FmtTruecolourImage &image, FmtRgb8 *palette, int *count,
                                   const char **reason) {
    const bool strip = image.width == 1 || image.height == 1;
    if (!strip && int64_t{image.width} * image.height > FMT_MAX_COLOURS)
        return fmt_refuse(reason, FMT_MSG_NOT_A_STRIP);
    std::vector<FmtRgb8> colours;
    if (!fmt_truecolour_colours(image, FMT_MAX_COLOURS, &colours))
        return fmt_refuse(reason, FMT_MSG_STRIP_COLOURS);
    std::copy(colours.begin(), colours.end(), palette);
    *count = static_cast<int>(colours.size());
    return 1;
}

// The format of the bytes, else of the name: null for a PCX or an unknown file.
static const FmtImageFormat *fmt_image_other_format(const char *name, const uint8_t *bytes,
                                                    int64_t size) {
    if (fmt_pcx_sniff(bytes, size)) return nullptr;
    const FmtImageFormat *format = fmt_image_format_of(bytes, size);
    if (!format) format = fmt_image_format_named(name);
    return format && format->kind != FmtImageKind::pcx ? format : nullptr;
}

// ---------------------------------------------------------------------------
// Public functions: the table
// ---------------------------------------------------------------------------

int fmt_png_sniff(const uint8_t *bytes, int64_t size) {
    return size > 0 && fmt_png_is(bytes, static_cast<size_t>(size));
}
int fmt_gif_sniff(const uint8_t *bytes, int64_t size) {
    return size > 0 && fmt_gif_is(bytes, static_cast<size_t>(size));
}
int fmt_bmp_sniff(const uint8_t *bytes, int64_t size) {
    return size > 0 && fmt_bmp_is(bytes, static_cast<size_t>(size));
}
int fmt_lbm_sniff(const uint8_t *bytes, int64_t size) {
    return size > 0 && fmt_lbm_is(bytes, static_cast<size_t>(size));
}

const FmtImageFormat &fmt_image_format(FmtImageKind kind) {
    for (const FmtImageFormat &format : FMT_IMAGE_FORMATS)
        if (format.kind == kind) return format;
    return FMT_IMAGE_FORMATS[0];
}

const FmtImageFormat *fmt_image_format_of(const uint8_t *bytes, int64_t size) {
    for (const FmtImageFormat &format : FMT_IMAGE_FORMATS)
        if (format.sniff(bytes, size)) return &format;
    return nullptr;
}

const FmtImageFormat *fmt_image_format_named(const char *name) {
    const size_t length = name ? std::strlen(name) : 0;
    for (const FmtImageFormat &format : FMT_IMAGE_FORMATS) {
        const size_t own = std::strlen(format.extension);
        if (length >= own && strcasecmp(name + length - own, format.extension) == 0) return &format;
    }
    return nullptr;
}

const FmtImageFormat *fmt_image_format_by_word(const char *word) {
    for (const FmtImageFormat &format : FMT_IMAGE_FORMATS)
        if (word && std::strcmp(word, format.word) == 0) return &format;
    return nullptr;
}

FmtImageKind fmt_image_kind_of_file(const char *path) {
    uint8_t start[FMT_PCX_SNIFF_SIZE] = {};
    int64_t got = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (got < static_cast<int64_t>(sizeof start)) {
            const ssize_t done = read(fd, start + got, sizeof start - static_cast<size_t>(got));
            if (done <= 0) break;
            got += done;
        }
        close(fd);
    }
    if (const FmtImageFormat *format = fmt_image_format_of(start, got)) return format->kind;
    if (const FmtImageFormat *format = fmt_image_format_named(path)) return format->kind;
    return FmtImageKind::pcx;
}

int fmt_image_read_pixels_file(const char *path, FmtPcxImage *image, PalFailure *failure) {
    PalBuffer buffer;
    int32_t size = 0;
    FmtImageOrigin origin;
    if (!fmt_image_load_file(path, &buffer, &size, &origin, failure)) return 0;
    const char *reason = nullptr;
    const int ok = fmt_pcx_decode(buffer.get(), size, image, &reason);
    if (!ok) pal_fail(failure, PAL_FAILURE_REFUSED, path, reason);
    return ok;
}

template <FmtImageKind Kind>
int fmt_image_write_pixels_file(const char *path, const FmtPcxImage &image,
                                const uint8_t (*palette)[3], PalFailure *failure) {
    const FmtImageOutput output = {.kind = Kind, .png_bits = 8, .origin = nullptr};
    std::vector<uint8_t> bytes;
    const char *reason = nullptr;
    if (!fmt_image_encode(output, image.pixels.get(), image.width, image.height, palette, 256, -1,
                          &bytes, &reason)) {
        pal_fail(failure, PAL_FAILURE_REFUSED, path, reason);
        return 0;
    }
    return fmt_write_file(path, bytes.data(), static_cast<int64_t>(bytes.size()), nullptr, 0,
                          failure);
}

template int fmt_image_write_pixels_file<FmtImageKind::png>(const char *, const FmtPcxImage &,
                                                            const uint8_t (*)[3], PalFailure *);
template int fmt_image_write_pixels_file<FmtImageKind::gif>(const char *, const FmtPcxImage &,
                                                            const uint8_t (*)[3], PalFailure *);
template int fmt_image_write_pixels_file<FmtImageKind::bmp>(const char *, const FmtPcxImage &,
                                                            const uint8_t (*)[3], PalFailure *);
template int fmt_image_write_pixels_file<FmtImageKind::lbm>(const char *, const FmtPcxImage &,
                                                            const uint8_t (*)[3], PalFailure *);

// ---------------------------------------------------------------------------
// Public functions: loading and encoding for the engine
// ---------------------------------------------------------------------------

int fmt_image_load_bytes(const char *name, const uint8_t *bytes, int32_t size, PalBuffer *buffer,
                         int32_t *out_size, FmtImageOrigin *origin, const char **reason,
                         const FmtTruecolourPlan *plan) {
    *origin = {};
    const FmtImageFormat *format = fmt_image_other_format(name, bytes, size);
    if (!format) {
        if (!fmt_pcx_check(bytes, size)) return fmt_refuse(reason, FMT_MSG_NOT_256_COLOURS);
        PalBuffer copy(static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 1)));
        if (!copy) return fmt_refuse(reason, FMT_MSG_IMAGE_MEMORY);
        std::memcpy(copy.get(), bytes, static_cast<size_t>(size));
        *buffer = std::move(copy);
        *out_size = size;
        return 1;
    }
    FmtIndexedImage image;
    if (!fmt_image_decode(*format, bytes, static_cast<size_t>(size), &image, origin, reason, plan))
        return 0;
    return fmt_image_to_pcx(image, buffer, out_size, reason);
}

int fmt_image_palette(const uint8_t *bytes, size_t size, FmtRgb8 *palette, int *count,
                      const char **reason, bool *truecolour) {
    if (truecolour) *truecolour = false;
    const FmtImageFormat *format =
        fmt_image_other_format(nullptr, bytes, static_cast<int64_t>(size));
    if (!format) return fmt_refuse(reason, FMT_MSG_NOT_256_COLOURS);
    FmtTruecolourImage direct;
    const char *why = nullptr;
    // A palette PNG with partial alpha is read as truecolour; its PLTE is its palette.
    if (format->kind == FmtImageKind::png && fmt_png_is_truecolour(bytes, size) &&
        fmt_png_read_plte(bytes, size, palette, count, nullptr))
        return 1;
    if (fmt_image_read_truecolour(format->kind, bytes, size, &direct, &why)) {
        if (truecolour) *truecolour = true;
        return fmt_image_strip_palette(direct, palette, count, reason);
    }
    if (why) return fmt_refuse(reason, why);
    FmtIndexedImage image;
    if (format->kind == FmtImageKind::gif) {
        FmtGifAnimation animation;
        if (!fmt_gif_read(bytes, size, &animation, reason)) return 0;
        image = std::move(animation.frames[0].image);
    } else {
        FmtImageOrigin origin;
        if (!fmt_image_decode(*format, bytes, size, &image, &origin, reason)) return 0;
    }
    *count = static_cast<int>(image.palette.size() < 256 ? image.palette.size() : 256);
    for (int i = 0; i < *count; i++)
        palette[i] = image.palette[static_cast<size_t>(i)];
    return 1;
}

int fmt_image_load_file(const char *path, PalBuffer *buffer, int32_t *size, FmtImageOrigin *origin,
                        PalFailure *failure, const FmtTruecolourPlan *plan) {
    PalBuffer bytes;
    int32_t got = 0;
    if (!fmt_read_file(path, &bytes, &got, failure)) return 0;
    *origin = {};
    if (!fmt_image_other_format(path, bytes.get(), got)) {
        // A PCX, or a file of no format: as the PCX reader takes it.
        if (!fmt_pcx_check(bytes.get(), got)) {
            pal_fail(failure, PAL_FAILURE_REFUSED, path, FMT_MSG_NOT_256_COLOURS);
            return 0;
        }
        *buffer = std::move(bytes);
        *size = got;
        return 1;
    }
    const char *reason = nullptr;
    if (!fmt_image_load_bytes(path, bytes.get(), got, buffer, size, origin, &reason, plan)) {
        const int kind = reason == FMT_MSG_IMAGE_MEMORY ? PAL_FAILURE_SYSTEM : PAL_FAILURE_REFUSED;
        pal_fail(failure, kind, path, reason);
        return 0;
    }
    return 1;
}

int fmt_image_encode(const FmtImageOutput &output, const uint8_t *pixels, int32_t width,
                     int32_t height, const uint8_t (*palette)[3], int length, int transparent,
                     std::vector<uint8_t> *out, const char **reason) {
    if (length < 1) length = 1;
    if (length > 256) length = 256;
    if (output.kind == FmtImageKind::pcx) {
        FmtPcxImage pcx = {};
        fmt_pcx_header_for(width, height, pcx.header);
        pcx.width = width, pcx.height = height, pcx.line_bytes = width + (width & 1);
        const size_t total = static_cast<size_t>(int64_t(width) * height);
        pcx.pixels.reset(new (std::nothrow) uint8_t[total]);
        if (!pcx.pixels) return fmt_refuse(reason, FMT_MSG_IMAGE_MEMORY);
        fmt_put16(pcx.header + FMT_PCX_LINE_BYTES_AT, pcx.line_bytes);
        std::memcpy(pcx.pixels.get(), pixels, total);
        std::unique_ptr<uint8_t[]> bytes;
        int32_t made = 0;
        if (!fmt_pcx_encode(pcx, palette, &bytes, &made))
            return fmt_refuse(reason, FMT_MSG_IMAGE_MEMORY);
        out->assign(bytes.get(), bytes.get() + made);
        return 1;
    }
    FmtIndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(pixels, pixels + int64_t(width) * height);
    image.palette.resize(static_cast<size_t>(length));
    for (int i = 0; i < length; i++)
        image.palette[static_cast<size_t>(i)] = {palette[i][0], palette[i][1], palette[i][2]};
    image.transparent =
        static_cast<int16_t>(transparent >= 0 && transparent < length ? transparent : -1);
    const FmtImageOrigin *origin = output.origin;
    switch (output.kind) {
        case FmtImageKind::png:
            return fmt_png_write(image, output.png_bits, out, reason);
        case FmtImageKind::bmp:
            return fmt_bmp_write(image, out, reason);
        case FmtImageKind::lbm: {
            const bool own = origin && origin->kind == FmtImageKind::lbm;
            const FmtLbmForm form = own ? origin->lbm : FmtLbmForm{};
            return fmt_lbm_write(image, form, out, reason);
        }
        case FmtImageKind::gif: {
            const bool own = origin && origin->kind == FmtImageKind::gif;
            FmtGifAnimation animation;
            animation.width = own ? origin->canvas_width : width;
            animation.height = own ? origin->canvas_height : height;
            animation.loops = own ? origin->loops : -1;
            FmtGifFrame frame;
            frame.left = own ? origin->left : 0;
            frame.top = own ? origin->top : 0;
            frame.delay = own ? origin->delay : 0;
            frame.disposal = own ? origin->disposal : FMT_GIF_DISPOSE_UNSPECIFIED;
            frame.image = std::move(image);
            animation.frames.push_back(std::move(frame));
            return fmt_gif_write(animation, out, reason);
        }
        case FmtImageKind::pcx:
            break;
    }
    return fmt_refuse(reason, FMT_MSG_NOT_256_COLOURS);
}
