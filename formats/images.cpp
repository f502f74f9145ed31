// The image formats.
#include "formats/images.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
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
    // Low byte first: 799 is 0x031F and is stored as 0x1F, 0x03. Bits above the sixteenth are
    // dropped.
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The header of a 256-colour PCX of the size, one line of width bytes a row.
static void fmt_pcx_header_for(int32_t width, int32_t height, uint8_t *header) {
    // Clearing first leaves the fields not set below at zero, among them the upper left corner.
    // The PCX maxima are inclusive, so 320 by 200 is stored as 319 and 199.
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
// malloc'ed buffer one byte longer: encoded line by line from the pixels
// straight into the buffer, as fmt_pcx_encode encodes them. 0 when it does
// not fit.
static int fmt_image_to_pcx(const FmtIndexedImage &image, PalBuffer *buffer, int32_t *size,
                            const char **reason) {
    // The line encoder below is given no limit, so the buffer has to hold the worst case from the
    // start. The bound is in 64 bits and is refused past INT32_MAX, because the size is handed
    // back as an int32_t.
    const int64_t bound = fmt_pcx_encoded_bound(image.width, image.height);
    if (bound > INT32_MAX) return fmt_refuse(reason, FMT_MSG_IMAGE_MEMORY);
    PalBuffer out(static_cast<uint8_t *>(std::malloc(static_cast<size_t>(bound) + 1)));
    if (!out) return fmt_refuse(reason, FMT_MSG_IMAGE_MEMORY);
    uint8_t *bytes = out.get();
    fmt_pcx_header_for(image.width, image.height, bytes);
    int64_t at = FMT_PCX_HEADER_SIZE;
    // Each call returns the bytes it made, so at is always the end of what is written and the
    // place of the next row.
    for (int32_t y = 0; y < image.height; y++)
        at += fmt_pcx_encode_line(image.pixels.data() + int64_t(y) * image.width, image.width,
                                  bytes + at);
    // A 256-colour PCX ends with the marker byte and then a full table of 256 colours, which
    // readers find by counting back from the end.
    bytes[at++] = FMT_PCX_PALETTE_MARKER;
    uint8_t *palette = bytes + at;
    std::memset(palette, 0, FMT_PCX_PALETTE_SIZE);
    // Entries beyond the image's palette stay black from the memset; colours past 256 have no
    // place and are dropped.
    for (size_t i = 0; i < image.palette.size() && i < 256; i++) {
        palette[3 * i] = image.palette[i].r;
        palette[3 * i + 1] = image.palette[i].g;
        palette[3 * i + 2] = image.palette[i].b;
    }
    at += FMT_PCX_PALETTE_SIZE;
    // The buffer cut to the bytes made.
    if (uint8_t *cut = static_cast<uint8_t *>(std::realloc(bytes, static_cast<size_t>(at) + 1))) {
        // The old block now belongs to realloc, so it is released, not freed, before the new one
        // is taken. When realloc gives null, the old block is still valid and out simply keeps it,
        // only larger than needed.
        out.release();
        out.reset(cut);
    }
    *buffer = std::move(out);
    *size = static_cast<int32_t>(at);
    return 1;
}

// Reads a truecolour PNG or BMP (by its header) into image; 0 with a reason
// for a damaged one, and 0 with *reason null for an indexed file.
static int fmt_image_read_truecolour(FmtImageKind kind, const uint8_t *bytes, size_t size,
                                     FmtTruecolourImage *image, const char **reason) {
    // Cleared up front because the callers tell the two kinds of 0 apart by it: still null means
    // the file is not truecolour, and set means it is damaged.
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
    // Read into a local with its own reason, so the caller's reason stays untouched when the file
    // turns out to be indexed and the next reader has its turn.
    FmtTruecolourImage truecolour;
    const char *why = nullptr;
    if (!fmt_image_read_truecolour(kind, bytes, size, &truecolour, &why)) {
        if (!why) return -1;
        return fmt_refuse(reason, why);
    }
    const FmtTruecolourPlan own = {};
    if (!fmt_truecolour_to_indexed(truecolour, plan ? *plan : own, image, reason)) return 0;
    // Handed over only after the conversion, which still needs the pixels. When the conversion
    // fails, the plan's keep is not written.
    if (plan && plan->keep) *plan->keep = std::move(truecolour);
    return 1;
}

// Decodes the bytes of a format other than PCX into image and origin.
static int fmt_image_decode(const FmtImageFormat &format, const uint8_t *bytes, size_t size,
                            int frame, FmtIndexedImage *image, FmtImageOrigin *origin,
                            const char **reason, const FmtTruecolourPlan *plan = nullptr) {
    *origin = {};
    origin->kind = format.kind;
    // Only a GIF can have more than one frame here, so a frame number other than 0 is refused
    // before any decoding.
    if (frame != 0 && format.kind != FmtImageKind::gif)
        return fmt_refuse(reason, FMT_MSG_NO_SUCH_FRAME);
    // Gives 1, 0 or -1. Only 0 ends the work; -1 means indexed and goes on to the format's own
    // reader below.
    const int truecolour =
        fmt_image_decode_truecolour(format.kind, bytes, size, plan, image, reason);
    if (truecolour == 0) return 0;
    origin->truecolour = truecolour > 0;
    // A truecolour file already has its indexed image, so it is sent to the pcx case, which then
    // just breaks. Without this the PNG or BMP would be read a second time as an indexed file.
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
            int count = 0;
            if (!fmt_gif_read_frame(bytes, size, frame, &animation, &count, reason)) return 0;
            // The first entry is there: fmt_gif_read_frame succeeds only with exactly one frame in
            // the list, whatever its number in the file.
            FmtGifFrame &read = animation.frames[0];
            origin->canvas_width = animation.width;
            origin->canvas_height = animation.height;
            origin->left = read.left;
            origin->top = read.top;
            origin->delay = read.delay;
            origin->disposal = read.disposal;
            origin->loops = animation.loops;
            origin->background = animation.background;
            origin->frame = static_cast<int16_t>(frame);
            // The origin keeps the number in 16 bits, so a file of 40000 frames is noted as 32767
            // instead of wrapping to a negative number.
            origin->frames = static_cast<int16_t>(count < INT16_MAX ? count : INT16_MAX);
            *image = std::move(read.image);
            break;
        }
        case FmtImageKind::pcx:
            if (!origin->truecolour) return fmt_refuse(reason, FMT_MSG_NOT_256_COLOURS);
            break;
    }
    // Taken from the finished image, so a truecolour file records the palette it was reduced to
    // and not one of its own.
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
    // A row or column may have any length; any other shape is limited by its pixels. 16 by 16
    // gives 256 and passes, while 17 by 16 gives 272 and is refused as a picture.
    const bool strip = image.width == 1 || image.height == 1;
    if (!strip && int64_t{image.width} * image.height > FMT_MAX_COLOURS)
        return fmt_refuse(reason, FMT_MSG_NOT_A_STRIP);
    std::vector<FmtRgb8> colours;
    if (!fmt_truecolour_colours(image, FMT_MAX_COLOURS, &colours))
        return fmt_refuse(reason, FMT_MSG_STRIP_COLOURS);
    // The caller's array needs room for FMT_MAX_COLOURS entries, as no size is passed along with
    // it.
    std::copy(colours.begin(), colours.end(), palette);
    *count = static_cast<int>(colours.size());
    return 1;
}

// The format of the bytes, else of the name: null for a PCX or an unknown file.
static const FmtImageFormat *fmt_image_other_format(const char *name, const uint8_t *bytes,
                                                    int64_t size) {
    // Content goes before the name, and PCX before the rest: a PCX called .png is still a PCX. The
    // name counts only when no format knows the bytes, so a damaged file goes to the reader its
    // name suggests and gets that reader's reason.
    if (fmt_pcx_sniff(bytes, size)) return nullptr;
    const FmtImageFormat *format = fmt_image_format_of(bytes, size);
    if (!format) format = fmt_image_format_named(name);
    return format && format->kind != FmtImageKind::pcx ? format : nullptr;
}

// ---------------------------------------------------------------------------
// Public functions: the table
// ---------------------------------------------------------------------------

int fmt_png_sniff(const uint8_t *bytes, int64_t size) {
    // The sniffers take a signed size; zero or a negative one is turned away before the cast,
    // which would make it huge.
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
    // Keeps the reference valid for a kind the table lacks, by falling back to its first row.
    return FMT_IMAGE_FORMATS[0];
}

const FmtImageFormat *fmt_image_format_of(const uint8_t *bytes, int64_t size) {
    // The first match wins, so the order of the table decides if two sniffers accept the same
    // bytes.
    for (const FmtImageFormat &format : FMT_IMAGE_FORMATS)
        if (format.sniff(bytes, size)) return &format;
    return nullptr;
}

const FmtImageFormat *fmt_image_format_named(const char *name) {
    const size_t length = name ? std::strlen(name) : 0;
    for (const FmtImageFormat &format : FMT_IMAGE_FORMATS) {
        const size_t own = std::strlen(format.extension);
        // Compares the end of the name, ignoring case: with a name of 8 characters and an
        // extension of 4, from the fifth on. The length test comes first so the pointer cannot
        // fall before the name; a null name counts as length 0.
        if (length >= own && strcasecmp(name + length - own, format.extension) == 0) return &format;
    }
    return nullptr;
}

const FmtImageFormat *fmt_image_format_by_word(const char *word) {
    // Unlike the extension, the word has to match in full and in case. A null word finds nothing.
    for (const FmtImageFormat &format : FMT_IMAGE_FORMATS)
        if (word && std::strcmp(word, format.word) == 0) return &format;
    return nullptr;
}

FmtImageKind fmt_image_kind_of_file(const char *path) {
    uint8_t start[FMT_PCX_SNIFF_SIZE] = {};
    int64_t got = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // One read may give fewer bytes than asked, so it is repeated until the buffer is full. An
        // error or the end of the file stops it, and got then tells the sniffers how much of the
        // buffer is real.
        while (got < static_cast<int64_t>(sizeof start)) {
            const ssize_t done = read(fd, start + got, sizeof start - static_cast<size_t>(got));
            if (done <= 0) break;
            got += done;
        }
        close(fd);
    }
    // The bytes decide first, then the name, then PCX as the default. The function reports no
    // error, so a path that cannot be opened still gets a kind.
    if (const FmtImageFormat *format = fmt_image_format_of(start, got)) return format->kind;
    if (const FmtImageFormat *format = fmt_image_format_named(path)) return format->kind;
    return FmtImageKind::pcx;
}

int fmt_image_read_pixels_file(const char *path, FmtPcxImage *image, PalFailure *failure) {
    PalBuffer buffer;
    int32_t size = 0;
    FmtImageOrigin origin;
    // Every format comes out of the loader as PCX bytes, so a single decoder serves them all. The
    // loader fills in the failure itself; only the decoder's refusal has to be recorded here.
    if (!fmt_image_load_file(path, &buffer, &size, &origin, failure)) return 0;
    const char *reason = nullptr;
    const int ok = fmt_pcx_decode(buffer.get(), size, image, &reason);
    if (!ok) pal_fail(failure, PAL_FAILURE_REFUSED, path, reason);
    return ok;
}

// The kind is a template argument, so each format has a plain function of the same signature. The
// body is in this source file, so a kind can be linked from elsewhere only if it is instantiated
// explicitly below.
template <FmtImageKind Kind>
int fmt_image_write_pixels_file(const char *path, const FmtPcxImage &image,
                                const uint8_t (*palette)[3], PalFailure *failure) {
    // With no origin, the encoder uses its defaults: a GIF's canvas is the image's size and an LBM
    // gets the default form.
    const FmtImageOutput output = {.kind = Kind, .png_bits = 8, .origin = nullptr};
    std::vector<uint8_t> bytes;
    const char *reason = nullptr;
    // All 256 colours are written and -1 marks no index as transparent, since the pixel image
    // carries neither a colour count nor a transparent index.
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
    return fmt_image_load_frame_bytes(name, bytes, size, 0, buffer, out_size, origin, reason, plan);
}

int fmt_image_load_frame_bytes(const char *name, const uint8_t *bytes, int32_t size, int frame,
                               PalBuffer *buffer, int32_t *out_size, FmtImageOrigin *origin,
                               const char **reason, const FmtTruecolourPlan *plan) {
    *origin = {};
    const FmtImageFormat *format = fmt_image_other_format(name, bytes, size);
    if (!format) {
        // The format is checked before the frame number, so a file that is no usable PCX is
        // reported as such even when a later frame was asked for.
        if (!fmt_pcx_check(bytes, size)) return fmt_refuse(reason, FMT_MSG_NOT_256_COLOURS);
        if (frame != 0) return fmt_refuse(reason, FMT_MSG_NO_SUCH_FRAME);
        // A PCX is passed on byte for byte, not encoded again. The spare byte matches the buffers
        // of fmt_image_to_pcx, so callers find the same layout for every format.
        PalBuffer copy(static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 1)));
        if (!copy) return fmt_refuse(reason, FMT_MSG_IMAGE_MEMORY);
        std::memcpy(copy.get(), bytes, static_cast<size_t>(size));
        *buffer = std::move(copy);
        *out_size = size;
        return 1;
    }
    FmtIndexedImage image;
    // Any other format is decoded to an indexed image and encoded as a PCX, so the caller's buffer
    // always holds one; what a PCX cannot express goes into origin.
    if (!fmt_image_decode(*format, bytes, static_cast<size_t>(size), frame, &image, origin, reason,
                          plan))
        return 0;
    return fmt_image_to_pcx(image, buffer, out_size, reason);
}

int fmt_image_palette(const uint8_t *bytes, size_t size, FmtRgb8 *palette, int *count,
                      const char **reason, bool *truecolour) {
    if (truecolour) *truecolour = false;
    const FmtImageFormat *format =
        fmt_image_other_format(nullptr, bytes, static_cast<int64_t>(size));
    // Null here means a PCX or unknown bytes, as no name is given to go by. Neither is handled by
    // this function.
    if (!format) return fmt_refuse(reason, FMT_MSG_NOT_256_COLOURS);
    FmtTruecolourImage direct;
    const char *why = nullptr;
    // A palette PNG with partial alpha is read as truecolour; its PLTE is its palette.
    if (format->kind == FmtImageKind::png && fmt_png_is_truecolour(bytes, size) &&
        fmt_png_read_plte(bytes, size, palette, count, nullptr))
        return 1;
    // Has to come before the indexed readers: a truecolour file has no table of its own, and its
    // pixels are taken as the palette. The flag is set even when the strip is then refused, so the
    // caller can tell what kind of file it was.
    if (fmt_image_read_truecolour(format->kind, bytes, size, &direct, &why)) {
        if (truecolour) *truecolour = true;
        return fmt_image_strip_palette(direct, palette, count, reason);
    }
    // A reason means a truecolour file that is damaged. Without one the file is indexed, and the
    // code goes on.
    if (why) return fmt_refuse(reason, why);
    FmtIndexedImage image;
    if (format->kind == FmtImageKind::gif) {
        FmtGifAnimation animation;
        // Every frame is decoded though only the first one's palette is used, so damage in a later
        // frame refuses the file too. On success there is at least one frame.
        if (!fmt_gif_read(bytes, size, &animation, reason)) return 0;
        image = std::move(animation.frames[0].image);
    } else {
        FmtImageOrigin origin;
        if (!fmt_image_decode(*format, bytes, size, 0, &image, &origin, reason)) return 0;
    }
    *count = static_cast<int>(image.palette.size() < 256 ? image.palette.size() : 256);
    for (int i = 0; i < *count; i++)
        palette[i] = image.palette[static_cast<size_t>(i)];
    return 1;
}

int fmt_image_load_file(const char *path, PalBuffer *buffer, int32_t *size, FmtImageOrigin *origin,
                        PalFailure *failure, const FmtTruecolourPlan *plan) {
    return fmt_image_load_frame_file(path, 0, buffer, size, origin, failure, plan);
}

// A file mapped into memory for the frames of one GIF read on several
// threads at once: one mapping, shared while any of them uses it (a file
// asked for while another is shared is mapped for its reader alone).
struct FmtMappedFile {
    // Path, device, inode, size and time of change together tell whether the file is still the one
    // mapped. A file replaced or rewritten under the same path differs in one of them and gets a
    // mapping of its own.
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec changed = {};
    // Null marks the shared slot as free.
    const uint8_t *bytes = nullptr;
    // The readers now holding the shared mapping; it must not be unmapped while this is above
    // zero.
    int users = 0;
};
// Guards every field of fmt_mapped. The bytes themselves are only read, so the threads decode from
// them without the lock.
static std::mutex fmt_mapped_lock;
static FmtMappedFile fmt_mapped;

// Maps the regular file at path (shared when it is the one mapped already);
// its bytes and size, or null.
static const uint8_t *fmt_map_file(const char *path, int32_t *size) {
    // With O_NONBLOCK, opening a pipe returns at once instead of waiting for a writer; the test
    // for a regular file then turns it away.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat info;
    // Asks the open descriptor and not the path, so the answer describes the very file that gets
    // mapped. An empty file cannot be mapped, and a size over INT32_MAX would not fit the result.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        info.st_size > INT32_MAX) {
        close(fd);
        return nullptr;
    }
    *size = static_cast<int32_t>(info.st_size);
    // Held from the comparison until the slot is filled. Otherwise two threads asking for the same
    // file could both find the slot free, and one would overwrite the other's entry.
    const std::lock_guard<std::mutex> hold(fmt_mapped_lock);
    const bool same = fmt_mapped.bytes && fmt_mapped.path == path &&
                      fmt_mapped.device == info.st_dev && fmt_mapped.inode == info.st_ino &&
                      fmt_mapped.size == info.st_size &&
                      fmt_mapped.changed.tv_sec == info.st_mtim.tv_sec &&
                      fmt_mapped.changed.tv_nsec == info.st_mtim.tv_nsec;
    if (same) {
        close(fd);
        fmt_mapped.users++;
        return fmt_mapped.bytes;
    }
    void *map = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid without the descriptor, so it can be closed at once, whether mmap
    // succeeded or not.
    close(fd);
    if (map == MAP_FAILED) return nullptr;
    const uint8_t *bytes = static_cast<const uint8_t *>(map);
    // When the slot is taken by another file, the new mapping is not recorded anywhere; only the
    // caller knows it, and fmt_unmap_file releases it on its first call.
    if (!fmt_mapped.bytes) {
        fmt_mapped = {.path = path,
                      .device = info.st_dev,
                      .inode = info.st_ino,
                      .size = info.st_size,
                      .changed = info.st_mtim,
                      .bytes = bytes,
                      .users = 1};
    }
    return bytes;
}

// Gives back a mapping of fmt_map_file; the shared one goes with its last user.
static void fmt_unmap_file(const uint8_t *bytes, int32_t size) {
    const std::lock_guard<std::mutex> hold(fmt_mapped_lock);
    // The address alone tells the shared mapping from a private one. With three users the first
    // two calls lower the count to 2 and 1 and return; the third clears the slot and goes on to
    // unmap.
    if (bytes == fmt_mapped.bytes) {
        if (--fmt_mapped.users > 0) return;
        // Cleared before the unmapping and under the lock, so no other thread can pick up an
        // address that is about to vanish.
        fmt_mapped = {};
    }
    munmap(const_cast<uint8_t *>(bytes), static_cast<size_t>(size));
}

// Frame `frame` (past the first) of a GIF from the file mapped into memory,
// so that the threads that read the frames of one file share its pages
// instead of each holding a copy. Returns 1, or 0 (the failure filled in for
// a frame the file does not give; nothing for a file that cannot be mapped,
// which the caller then reads as it reads any file).
static int fmt_image_load_mapped_frame(const char *path, int frame, PalBuffer *buffer,
                                       int32_t *size, FmtImageOrigin *origin, PalFailure *failure,
                                       const FmtTruecolourPlan *plan) {
    int32_t got = 0;
    const uint8_t *bytes = fmt_map_file(path, &got);
    if (!bytes) return 0;
    const char *reason = nullptr;
    int ok = 0;
    // A PCX or unknown file leaves ok at 0 with no failure set, and the caller then goes through
    // its ordinary read.
    if (fmt_image_other_format(path, bytes, got)) {
        // The result is a newly allocated buffer that does not point into the mapping, which is
        // why the file can be given back right after.
        ok = fmt_image_load_frame_bytes(path, bytes, got, frame, buffer, size, origin, &reason,
                                        plan);
        if (!ok) {
            // Running out of memory is the system's failure and not the file's. The reason is
            // recognised by its address, so the constant itself has to be passed along, not a copy
            // of its text.
            const int kind =
                reason == FMT_MSG_IMAGE_MEMORY ? PAL_FAILURE_SYSTEM : PAL_FAILURE_REFUSED;
            pal_fail(failure, kind, path, reason);
        }
    }
    fmt_unmap_file(bytes, got);
    return ok;
}

int fmt_image_frame_count(const char *path) {
    // Only a regular file is looked into: opening a pipe would wait for a writer.
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return 1;
    // Looks at the first bytes only, so files of the other formats are not read whole just to
    // answer 1.
    if (fmt_image_kind_of_file(path) != FmtImageKind::gif) return 1;
    PalBuffer bytes;
    int32_t got = 0;
    // Stays local: a file that cannot be read or counted is reported as one frame, and the real
    // error shows when that frame is loaded.
    PalFailure failure = {};
    if (!fmt_read_file(path, &bytes, &got, &failure)) return 1;
    int count = 0;
    if (!fmt_gif_count_frames(bytes.get(), static_cast<size_t>(got), &count, nullptr)) return 1;
    // Capped like the frame count in FmtImageOrigin, so the two agree for very long files.
    return count < INT16_MAX ? count : INT16_MAX;
}

int fmt_image_load_frame_file(const char *path, int frame, PalBuffer *buffer, int32_t *size,
                              FmtImageOrigin *origin, PalFailure *failure,
                              const FmtTruecolourPlan *plan) {
    // Frame 0 goes straight to the plain read. For later frames a 0 from the mapped way is not
    // final: the code below reads the file again and its result is what counts.
    if (frame > 0 && fmt_image_load_mapped_frame(path, frame, buffer, size, origin, failure, plan))
        return 1;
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
        if (frame != 0) {
            pal_fail(failure, PAL_FAILURE_REFUSED, path, FMT_MSG_NO_SUCH_FRAME);
            return 0;
        }
        *buffer = std::move(bytes);
        *size = got;
        return 1;
    }
    const char *reason = nullptr;
    if (!fmt_image_load_frame_bytes(path, bytes.get(), got, frame, buffer, size, origin, &reason,
                                    plan)) {
        const int kind = reason == FMT_MSG_IMAGE_MEMORY ? PAL_FAILURE_SYSTEM : PAL_FAILURE_REFUSED;
        pal_fail(failure, kind, path, reason);
        return 0;
    }
    return 1;
}

int fmt_image_encode(const FmtImageOutput &output, const uint8_t *pixels, int32_t width,
                     int32_t height, const uint8_t (*palette)[3], int length, int transparent,
                     std::vector<uint8_t> *out, const char **reason) {
    // Keeps the colour count within 1 to 256. Even a length of 0 makes the code read palette[0],
    // so the palette needs at least one entry.
    if (length < 1) length = 1;
    if (length > 256) length = 256;
    // PCX has a path of its own through fmt_pcx_encode; neither the length nor the transparent
    // index plays a part in it.
    if (output.kind == FmtImageKind::pcx) {
        FmtPcxImage pcx = {};
        fmt_pcx_header_for(width, height, pcx.header);
        // PCX lines take an even number of bytes: a width of 321 gives 322, and 320 stays. The
        // header function wrote the bare width, so the field is put again below.
        pcx.width = width, pcx.height = height, pcx.line_bytes = width + (width & 1);
        const size_t total = static_cast<size_t>(int64_t(width) * height);
        // The nothrow form gives null when memory is short, which becomes a reason instead of an
        // exception.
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
    // The size is worked out in 64 bits, so width times height cannot overflow an int32_t. The
    // pixels are read as tightly packed rows with no padding.
    image.pixels.assign(pixels, pixels + int64_t(width) * height);
    image.palette.resize(static_cast<size_t>(length));
    for (int i = 0; i < length; i++)
        image.palette[static_cast<size_t>(i)] = {palette[i][0], palette[i][1], palette[i][2]};
    // An index outside the palette becomes -1: with 16 colours, 15 is kept and 16 is dropped.
    image.transparent =
        static_cast<int16_t>(transparent >= 0 && transparent < length ? transparent : -1);
    const FmtImageOrigin *origin = output.origin;
    switch (output.kind) {
        case FmtImageKind::png:
            return fmt_png_write(image, output.png_bits, out, reason);
        case FmtImageKind::bmp:
            return fmt_bmp_write(image, out, reason);
        case FmtImageKind::lbm: {
            // The origin's form is used only if the image came from an LBM as well. Origin may be
            // null, so it is tested before its kind.
            const bool own = origin && origin->kind == FmtImageKind::lbm;
            const FmtLbmForm form = own ? origin->lbm : FmtLbmForm{};
            return fmt_lbm_write(image, form, out, reason);
        }
        case FmtImageKind::gif: {
            // An image that came from a GIF gets its canvas, place, delay and disposal back, so a
            // 50 by 40 frame at left 10 does not move to the corner. If it has grown past the old
            // canvas, fmt_gif_write enlarges that. Only this one frame is written, whatever the
            // source file held.
            const bool own = origin && origin->kind == FmtImageKind::gif;
            FmtGifAnimation animation;
            animation.width = own ? origin->canvas_width : width;
            animation.height = own ? origin->canvas_height : height;
            animation.loops = own ? origin->loops : -1;
            animation.background = own ? origin->background : 0;
            FmtGifFrame frame;
            frame.left = own ? origin->left : 0;
            frame.top = own ? origin->top : 0;
            frame.delay = own ? origin->delay : 0;
            frame.disposal = own ? origin->disposal : FMT_GIF_DISPOSE_UNSPECIFIED;
            // The image is moved and not copied, so nothing after this line may use it.
            frame.image = std::move(image);
            animation.frames.push_back(std::move(frame));
            return fmt_gif_write(animation, out, reason);
        }
        // PCX has returned further up; the case is here so that the switch names every kind.
        case FmtImageKind::pcx:
            break;
    }
    return fmt_refuse(reason, FMT_MSG_NOT_256_COLOURS);
}
