// The pixel path of a 256-colour PCX: decoding to palette indices and
// encoding back.
#include "palette/pcx_pixels.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "palette/imageset.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr uint8_t PAL_RUN_CODE = 192;  // codes from here up are runs
// Serves both as the mask that extracts a run's length and as the longest run the encoder puts in
// one code.
constexpr uint8_t PAL_RUN_LENGTH = 63; // the low six bits of a run code
// The reasons are string literals, so the pointer pal_refuse hands out stays valid after the
// decoder returns.
constexpr const char *PAL_REASON_NOT_PCX = "Not a 256 color pcx";
constexpr const char *PAL_REASON_WINDOW = "The image size does not fit the pixel data";
constexpr const char *PAL_REASON_SHORT = "The pixel data ends before the last line";
constexpr const char *PAL_REASON_LARGE = "The image is too large";
constexpr const char *PAL_REASON_MEMORY = "Out of memory";

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int32_t pal_field(const uint8_t *header, int at) {
    // Low byte first: 0x3F followed by 0x01 gives 63 + 256 = 319.
    return header[at] | header[at + 1] << 8;
}

// Returns 0 so that a caller can set the reason and fail in one statement.
static int pal_refuse(const char **reason, const char *text) {
    if (reason) *reason = text;
    return 0;
}

// Decodes the code stream into out, total bytes (lines with their padding).
// Returns 1 when the stream filled them all.
static int pal_expand(const uint8_t *bytes, int32_t size, uint8_t *out, int64_t total) {
    // The marker's position, 769 bytes before the end of the file; no code is read from there on.
    const int32_t end = size - (PAL_PCX_PALETTE_SIZE + 1);
    int32_t at = PAL_PCX_HEADER_SIZE;
    int64_t done = 0;
    while (at < end && done < total) {
        const uint8_t code = bytes[at];
        if (code < PAL_RUN_CODE) {
            out[done++] = code;
            at += 1;
            continue;
        }
        const uint8_t value = bytes[at + 1]; // at most the marker's place
        // A code of exactly 192 has length 0: it writes nothing but still uses up two bytes.
        int64_t count = code & PAL_RUN_LENGTH;
        // Cuts a run that passes the end of the image, which keeps the memset inside out: with 5
        // bytes left, a run of 10 writes 5.
        if (count > total - done) count = total - done;
        std::memset(out + done, value, static_cast<size_t>(count));
        done += count;
        at += 2;
    }
    return done == total;
}

// Encodes one line to out; returns the number of bytes written.
static int32_t pal_encode_line(const uint8_t *line, int32_t length, uint8_t *out) {
    int32_t written = 0;
    for (int32_t x = 0; x < length;) {
        const uint8_t value = line[x];
        int32_t run = 1;
        // Equal bytes beyond 63 begin another code: 100 of them become a run of 63 and a run of
        // 37.
        while (x + run < length && run < PAL_RUN_LENGTH && line[x + run] == value)
            run++;
        // A lone value of 192 or more needs a run code, or a reader would take it for one: 200 is
        // written as 193, 200. So no input byte costs more than two output bytes, which
        // pal_encoded_bound relies on.
        if (run == 1 && value < PAL_RUN_CODE) {
            out[written++] = value;
        } else {
            out[written++] = static_cast<uint8_t>(PAL_RUN_CODE | run);
            out[written++] = value;
        }
        x += run;
    }
    return written;
}

// ---------------------------------------------------------------------------
// Public functions: decoding
// ---------------------------------------------------------------------------

int pal_decode_pcx(const uint8_t *bytes, int32_t size, PalPixelImage *image, const char **reason) {
    // Emptied first, so that every refusal below leaves no pixels and a zero size.
    image->pixels.reset();
    image->width = image->height = image->line_bytes = 0;
    // Must come before the header fields are read, because it guarantees that the file is long
    // enough to hold them.
    if (!pal_check_pcx(bytes, size)) return pal_refuse(reason, PAL_REASON_NOT_PCX);
    // The window's limits are inclusive: 0 to 319 is a width of 320.
    const int32_t width = pal_field(bytes, PAL_PCX_X_MAX) - pal_field(bytes, PAL_PCX_X_MIN) + 1;
    const int32_t height = pal_field(bytes, PAL_PCX_Y_MAX) - pal_field(bytes, PAL_PCX_Y_MIN) + 1;
    const int32_t line_bytes = pal_field(bytes, PAL_PCX_LINE_BYTES);
    if (width < 1 || height < 1 || line_bytes < width) return pal_refuse(reason, PAL_REASON_WINDOW);
    // Each data byte gives at most 63 pixels: a window beyond that cannot be
    // filled, and is refused before anything is allocated for it.
    const int64_t total = int64_t(line_bytes) * height;
    // The smallest accepted file, 898 bytes, has 898 - 128 - 769 = 1 data byte, so it can fill at
    // most 63 bytes of lines.
    const int64_t data = size - PAL_PCX_HEADER_SIZE - (PAL_PCX_PALETTE_SIZE + 1);
    // Only a quick upper limit; data that passes it can still run short, which pal_expand finds
    // out.
    if (total > data * PAL_RUN_LENGTH) return pal_refuse(reason, PAL_REASON_SHORT);
    // Ensures that a decoded image can be encoded again with its size in an int32_t, whatever its
    // pixels become.
    if (pal_encoded_bound(line_bytes, height) > INT32_MAX)
        return pal_refuse(reason, PAL_REASON_LARGE);

    std::unique_ptr<uint8_t[]> lines(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow)
                                          uint8_t[static_cast<size_t>(int64_t(width) * height)]);
    if (!lines || !pixels) return pal_refuse(reason, PAL_REASON_MEMORY);
    // Expanded with the padding first, since runs may cross line ends; the loop after it then
    // drops the padding by copying width bytes from each line.
    if (!pal_expand(bytes, size, lines.get(), total)) return pal_refuse(reason, PAL_REASON_SHORT);
    for (int32_t y = 0; y < height; y++)
        std::memcpy(pixels.get() + int64_t(y) * width, lines.get() + int64_t(y) * line_bytes,
                    static_cast<size_t>(width));

    // The image is filled in only from here on, when nothing can fail any more.
    std::memcpy(image->header, bytes, PAL_PCX_HEADER_SIZE);
    std::memcpy(image->palette, bytes + size - PAL_PCX_PALETTE_SIZE, PAL_PCX_PALETTE_SIZE);
    image->width = width;
    image->height = height;
    image->line_bytes = line_bytes;
    image->pixels = std::move(pixels);
    return 1;
}

int pal_read_pixels_file(const char *path, PalPixelImage *image, PalFailure *failure) {
    PalBuffer buffer;
    int32_t size = 0;
    // pal_read_file has filled in the failure itself; the image keeps what it held, as the decoder
    // has not run.
    if (!pal_read_file(path, &buffer, &size, failure)) return 0;
    const char *reason = nullptr;
    const int ok = pal_decode_pcx(buffer.get(), size, image, &reason);
    if (!ok) pal_fail(failure, PAL_FAILURE_REFUSED, path, reason);
    return ok;
}

// ---------------------------------------------------------------------------
// Public functions: encoding
// ---------------------------------------------------------------------------

int64_t pal_encoded_bound(int32_t line_bytes, int32_t height) {
    // Widened before multiplying, as the product can pass 32 bits. For 320 bytes by 200 lines: 128
    // + 128000 + 1 + 768 = 128897.
    return PAL_PCX_HEADER_SIZE + 2 * int64_t(line_bytes) * height + 1 + PAL_PCX_PALETTE_SIZE;
}

int pal_encode_pcx(const PalPixelImage &image, const uint8_t (*palette)[3],
                   std::unique_ptr<uint8_t[]> *out, int32_t *size) {
    // line_bytes below width would make the copy of a row overrun the line buffer.
    if (!image.pixels || image.width < 1 || image.height < 1 || image.line_bytes < image.width)
        return 0;
    const int64_t bound = pal_encoded_bound(image.line_bytes, image.height);
    if (bound > INT32_MAX) return 0;
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[image.line_bytes]);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(bound)]);
    if (!line || !bytes) return 0;
    // Clearing once is enough: each row overwrites only the first width bytes, so the padding
    // stays zero.
    std::memset(line.get(), 0, static_cast<size_t>(image.line_bytes));
    // The header goes out as stored, so its window and line size must agree with the image's
    // fields for the file to decode again.
    std::memcpy(bytes.get(), image.header, PAL_PCX_HEADER_SIZE);
    int32_t at = PAL_PCX_HEADER_SIZE;
    for (int32_t y = 0; y < image.height; y++) {
        std::memcpy(line.get(), image.pixels.get() + int64_t(y) * image.width,
                    static_cast<size_t>(image.width));
        // Needs no check for space, since the buffer was sized for two bytes per line byte.
        // Encoding each line separately means that no run crosses a line end.
        at += pal_encode_line(line.get(), image.line_bytes, bytes.get() + at);
    }
    bytes[at++] = PAL_PCX_MARKER;
    // at is not moved past the palette, so the final size adds its 768 bytes. Both outputs are set
    // only on success.
    std::memcpy(bytes.get() + at, palette, PAL_PCX_PALETTE_SIZE);
    *size = at + PAL_PCX_PALETTE_SIZE;
    *out = std::move(bytes);
    return 1;
}

int pal_write_pixels_file(const char *path, const PalPixelImage &image, const uint8_t (*palette)[3],
                          PalFailure *failure) {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t size = 0;
    // The whole file is built in memory before pal_write_file is called, so a failed encoding
    // leaves path untouched.
    if (!pal_encode_pcx(image, palette, &bytes, &size)) {
        pal_fail(failure, PAL_FAILURE_SYSTEM, path, PAL_REASON_MEMORY);
        return 0;
    }
    return pal_write_file(path, bytes.get(), size, nullptr, 0, failure);
}
