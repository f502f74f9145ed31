// The 256-colour PCX file: the check, the counts, and the pixel path.
#include "formats/pcx.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "formats/messages.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr const char *FMT_PCX_REASON_WINDOW = "The image size does not fit the pixel data";
constexpr const char *FMT_PCX_REASON_SHORT = "The pixel data ends before the last line";
// Judged by the size the image could take when encoded again (fmt_pcx_encoded_bound), not by the
// size of the file read.
constexpr const char *FMT_PCX_REASON_LARGE = "The image is too large";
constexpr const char *FMT_PCX_REASON_MEMORY = "Out of memory";

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int32_t fmt_field(const uint8_t *header, int at) {
    // Low byte first, so the bytes 3F 01 give 63 + 256 = 319. The result is 0 to 65535 and never
    // negative. The caller must know that header[at + 1] exists.
    return header[at] | header[at + 1] << 8;
}

// Returns 0 so that a caller can set the reason and fail in one return statement. A null reason is
// allowed and drops the text.
static int fmt_refuse(const char **reason, const char *text) {
    if (reason) *reason = text;
    return 0;
}

// Decodes the code stream into out, total bytes (lines with their padding).
// Returns 1 when the stream filled them all.
// Expands the codes into total bytes at out, or with out null only counts
// them. Returns whether the data gave all total bytes.
static int fmt_expand(const uint8_t *bytes, int32_t size, uint8_t *out, int64_t total) {
    // The codes end where the tail begins; the loops stop there, so palette bytes are never read
    // as codes.
    const int32_t end = size - FMT_PCX_TAIL_SIZE;
    int32_t at = FMT_PCX_HEADER_SIZE;
    int64_t done = 0;
    while (at < end && done < total) {
        const uint8_t code = bytes[at];
        // A byte below the run flag is one pixel of that value. Any other byte holds a run's count
        // in its low bits, and the next byte is the value.
        if (code < FMT_PCX_RUN_FLAG) {
            if (out) out[done] = code;
            done++;
            at += 1;
            continue;
        }
        const uint8_t value = bytes[at + 1]; // at most the marker's place
        int64_t count = code & FMT_PCX_COUNT_MASK;
        // Cuts a run that goes past the last pixel, which keeps the memset inside out: with 3
        // pixels left, a run of 5 places 3. Codes after that are ignored. A count of 0 places
        // nothing, but its two bytes are still passed.
        if (count > total - done) count = total - done;
        if (out) std::memset(out + done, value, static_cast<size_t>(count));
        done += count;
        at += 2;
    }
    return done == total;
}

// Encodes one line to out; returns the number of bytes written.
static int32_t fmt_encode_line(const uint8_t *line, int32_t length, uint8_t *out) {
    // Runs are looked for inside this one line only, so no run crosses into the next line. The
    // output can reach twice the length, when every byte is at or above the run flag and differs
    // from its neighbours; out must have room for that.
    int32_t written = 0;
    for (int32_t x = 0; x < length;) {
        const uint8_t value = line[x];
        int32_t run = 1;
        // A longer row is split into several runs: 70 equal bytes become a run of 63 and a run of
        // 7.
        while (x + run < length && run < FMT_PCX_MAX_RUN && line[x + run] == value)
            run++;
        // A single value at or above the run flag must be written as a run of one, since a reader
        // would take the bare byte for a run code. So 05 05 05 C8 becomes C3 05 C1 C8.
        if (run == 1 && value < FMT_PCX_RUN_FLAG) {
            out[written++] = value;
        } else {
            out[written++] = static_cast<uint8_t>(FMT_PCX_RUN_FLAG | run);
            out[written++] = value;
        }
        x += run;
    }
    return written;
}

// ---------------------------------------------------------------------------
// Public functions: checking, counting and reading
// ---------------------------------------------------------------------------

int fmt_pcx_check(const uint8_t *bytes, int64_t size) {
    // Stricter than fmt_pcx_sniff: the size must also reach the minimum for a whole file. The
    // decoders call this before they subtract the header and tail sizes or read the window fields.
    return size >= FMT_PCX_MIN_SIZE && fmt_pcx_sniff(bytes, size);
}

// Needs only the first bytes of a file, so it can judge a beginning without the tail. Null or too
// few bytes count as no match. Neither the window nor the palette marker is looked at.
int fmt_pcx_sniff(const uint8_t *bytes, int64_t size) {
    if (!bytes || size < FMT_PCX_SNIFF_SIZE) return 0;
    return bytes[FMT_PCX_MANUFACTURER_AT] == FMT_PCX_MANUFACTURER &&
           bytes[FMT_PCX_ENCODING_AT] == FMT_PCX_ENCODING_RLE &&
           bytes[FMT_PCX_BITS_AT] == FMT_PCX_BITS_8 && bytes[FMT_PCX_PLANES_AT] == FMT_PCX_PLANES_1;
}

// Counts straight from the codes without expanding them. The window is not consulted, so padding
// at the line ends, and codes behind the last line, are counted as well. The first code is read
// before the end is tested, so the caller must pass a file that has been checked.
void pal_count_pixels(const uint8_t *bytes, int64_t size, int64_t histogram[256]) {
    const int64_t end = size - FMT_PCX_TAIL_SIZE;
    std::memset(histogram, 0, 256 * sizeof histogram[0]);
    int64_t at = FMT_PCX_HEADER_SIZE;
    // NOTE: without branches on the code (see fmt_pcx_recode); the byte
    // after a literal is read and not used.
    do {
        const uint8_t code = bytes[at];
        const bool run = code >= FMT_PCX_RUN_FLAG;
        // The codes C5 07 add 5 to entry 7, and a plain 07 adds 1 to it. For a literal in the last
        // place, bytes[at + 1] is the first byte of the tail, still inside the file.
        histogram[run ? bytes[at + 1] : code] += run ? code & FMT_PCX_COUNT_MASK : 1;
        at += run ? 2 : 1;
    } while (at < end);
}

int fmt_pcx_read_file(const char *path, PalBuffer *buffer, int32_t *size, PalFailure *failure) {
    if (!fmt_read_file(path, buffer, size, failure)) return 0;
    if (fmt_pcx_check(buffer->get(), *size)) return 1;
    // Frees the contents of a refused file, so the caller is left without a buffer; *size keeps
    // the length that was read.
    buffer->reset();
    pal_fail(failure, PAL_FAILURE_REFUSED, path, FMT_MSG_NOT_256_COLOURS);
    return 0;
}

// ---------------------------------------------------------------------------
// Public functions: re-encoding
// ---------------------------------------------------------------------------

void fmt_pcx_recode_map(const uint8_t index[256], FmtPcxRecodeMap *map) {
    for (int v = 0; v < 256; v++) {
        const uint8_t e = index[v];
        map->index[v] = e;
        const bool flagged = e >= FMT_PCX_RUN_FLAG;
        map->first[v] = flagged ? FMT_PCX_RUN_OF_ONE : e;
        map->single_size[v] = flagged ? 2 : 1;
    }
}

int64_t fmt_pcx_recode_bound(int64_t size) {
    const int64_t codes = size - FMT_PCX_TAIL_SIZE - FMT_PCX_HEADER_SIZE;
    // A literal of one byte can turn into a pair of two when its new value needs a run code, while
    // a run stays at two bytes. So 100 code bytes need at most 200. The result is never below 2,
    // even for a file without codes.
    return 2 * (codes > 1 ? codes : 1);
}

// ---------------------------------------------------------------------------
// Public functions: decoding
// ---------------------------------------------------------------------------

int fmt_pcx_window(const uint8_t *header, FmtPcxWindow *window) {
    // Both ends are included, so 0 to 319 is 320 wide. Reversed ends give zero or less and fail
    // the test below. line_bytes is at most 65535, so demanding that it covers the width holds an
    // accepted width to that too.
    window->width = fmt_field(header, FMT_PCX_X_MAX_AT) - fmt_field(header, FMT_PCX_X_MIN_AT) + 1;
    window->height = fmt_field(header, FMT_PCX_Y_MAX_AT) - fmt_field(header, FMT_PCX_Y_MIN_AT) + 1;
    window->line_bytes = fmt_field(header, FMT_PCX_LINE_BYTES_AT);
    return window->width >= 1 && window->height >= 1 && window->line_bytes >= window->width;
}

int64_t fmt_pcx_decode_memory(const FmtPcxWindow &window) {
    // Adds the two buffers fmt_pcx_decode holds at once: the lines with their padding and the
    // packed pixels. For 321 by 200 with 322 bytes per line that is 64400 + 64200 = 128600. The
    // products are taken in 64 bits.
    return int64_t(window.line_bytes) * window.height + int64_t(window.width) * window.height;
}

// The checks of fmt_pcx_decode before its allocation, with the window.
static int fmt_decode_start(const uint8_t *bytes, int32_t size, FmtPcxWindow *window,
                            const char **reason) {
    // Must come first: the window fields and the data length below rely on the minimum size.
    if (!fmt_pcx_check(bytes, size)) return fmt_refuse(reason, FMT_MSG_NOT_256_COLOURS);
    if (!fmt_pcx_window(bytes, window)) return fmt_refuse(reason, FMT_PCX_REASON_WINDOW);
    // Each data byte gives at most 63 pixels: a window beyond that cannot be
    // filled, and is refused before anything is allocated for it.
    const int64_t total = int64_t(window->line_bytes) * window->height;
    const int64_t data = size - FMT_PCX_HEADER_SIZE - FMT_PCX_TAIL_SIZE;
    // 320 by 200 is 64000 pixels, so 1015 data bytes (at most 63945) are refused and 1016 pass.
    // Passing proves little, as a run takes two bytes; the expansion still has to find out whether
    // the data suffices.
    if (total > data * FMT_PCX_MAX_RUN) return fmt_refuse(reason, FMT_PCX_REASON_SHORT);
    // Keeps an accepted image small enough to be encoded again with 32-bit sizes, whatever its
    // pixels are.
    if (fmt_pcx_encoded_bound(window->line_bytes, window->height) > INT32_MAX)
        return fmt_refuse(reason, FMT_PCX_REASON_LARGE);
    return 1;
}

// Runs the same checks and the same expansion as fmt_pcx_decode, but with no output buffer. It
// therefore gives the same verdict without allocating, except that decoding can still run out of
// memory.
int fmt_pcx_decode_check(const uint8_t *bytes, int32_t size, const char **reason) {
    FmtPcxWindow window;
    if (!fmt_decode_start(bytes, size, &window, reason)) return 0;
    if (!fmt_expand(bytes, size, nullptr, int64_t(window.line_bytes) * window.height))
        return fmt_refuse(reason, FMT_PCX_REASON_SHORT);
    return 1;
}

// Expands the codes one line of line_bytes at a time into line, as
// fmt_expand reads them (a run may cross a line's end), and hands each line
// to take(y, line). Returns whether the data gave every line.
template <typename Take>
static int fmt_expand_lines(const uint8_t *bytes, int32_t size, const FmtPcxWindow &window,
                            uint8_t *line, Take &&take) {
    const int32_t end = size - FMT_PCX_TAIL_SIZE;
    int32_t at = FMT_PCX_HEADER_SIZE;
    // Kept outside the line loop so that a run carries over: with 4 bytes per line, a run of 6
    // fills one line and the first 2 bytes of the next.
    int pending = 0; // pixels of the last run not yet placed
    uint8_t value = 0;
    for (int32_t y = 0; y < window.height; y++) {
        int32_t done = 0;
        while (done < window.line_bytes) {
            if (pending == 0) {
                // Tested only when a new code is needed, so the rest of the last run can still
                // fill lines after the codes have ended.
                if (at >= end) return 0;
                const uint8_t code = bytes[at];
                const bool run = code >= FMT_PCX_RUN_FLAG;
                value = run ? bytes[at + 1] : code; // at most the marker's place
                pending = run ? code & FMT_PCX_COUNT_MASK : 1;
                at += run ? 2 : 1;
                // Goes back to the loop's test instead of placing pixels at once, so a run with
                // count 0 leads on to the next code.
                continue;
            }
            const int32_t count = std::min<int32_t>(pending, window.line_bytes - done);
            std::memset(line + done, value, static_cast<size_t>(count));
            done += count;
            pending -= count;
        }
        take(y, line);
    }
    return 1;
}

int fmt_pcx_scan(const uint8_t *bytes, int32_t size, FmtPcxWindow *window, int *highest,
                 const char **reason) {
    *highest = 0;
    // Fills the caller's window, which is thus set even when a later step fails.
    if (!fmt_decode_start(bytes, size, window, reason)) return 0;
    std::unique_ptr<uint8_t[]> line(new (std::nothrow)
                                        uint8_t[static_cast<size_t>(window->line_bytes)]);
    if (!line) return fmt_refuse(reason, FMT_PCX_REASON_MEMORY);
    // Collected apart from *highest, which therefore stays 0 when the data turns out to be short.
    int most = 0;
    const int32_t width = window->width;
    // Needs memory for one line only. The lambda looks at the first width pixels, so a high value
    // in the padding does not count.
    const int ok = fmt_expand_lines(bytes, size, *window, line.get(),
                                    [&most, width](int32_t, const uint8_t *pixels) {
                                        for (int32_t x = 0; x < width; x++)
                                            most = std::max<int>(most, pixels[x]);
                                    });
    if (!ok) return fmt_refuse(reason, FMT_PCX_REASON_SHORT);
    *highest = most;
    return 1;
}

int fmt_pcx_decode_sampled(const uint8_t *bytes, int32_t size, int32_t step, FmtPcxImage *image,
                           const char **reason) {
    // Emptied before any check, so a failure leaves an image without pixels and with zero sizes,
    // never the previous picture.
    image->pixels.reset();
    image->width = image->height = image->line_bytes = 0;
    FmtPcxWindow window;
    if (step < 1 || !fmt_decode_start(bytes, size, &window, reason)) {
        // Only a bad step needs a reason here; fmt_decode_start has already set its own.
        if (step < 1) fmt_refuse(reason, FMT_PCX_REASON_WINDOW);
        return 0;
    }
    // Rounds up so that the last partial step still gives a column: 321 pixels at step 4 give 81
    // columns, the last taken from pixel 320, which is inside the line.
    const int32_t width = (window.width + step - 1) / step;
    const int32_t height = (window.height + step - 1) / step;
    std::unique_ptr<uint8_t[]> line(new (std::nothrow)
                                        uint8_t[static_cast<size_t>(window.line_bytes)]);
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow)
                                          uint8_t[static_cast<size_t>(int64_t(width) * height)]);
    if (!line || !pixels) return fmt_refuse(reason, FMT_PCX_REASON_MEMORY);
    uint8_t *out = pixels.get();
    const int ok = fmt_expand_lines(bytes, size, window, line.get(),
                                    [out, width, step](int32_t y, const uint8_t *row) {
                                        // Lines that are left out have still been expanded,
                                        // because the position of a line in the codes is known
                                        // only by reading all the codes before it.
                                        if (y % step != 0) return;
                                        uint8_t *to = out + int64_t(y / step) * width;
                                        for (int32_t x = 0; x < width; x++)
                                            to[x] = row[int64_t(x) * step];
                                    });
    if (!ok) return fmt_refuse(reason, FMT_PCX_REASON_SHORT);
    // The header is copied unchanged, so its window fields still describe the full image while
    // width and height below give the sampled one.
    std::memcpy(image->header, bytes, FMT_PCX_HEADER_SIZE);
    std::memcpy(image->palette, bytes + size - FMT_PCX_PALETTE_SIZE, FMT_PCX_PALETTE_SIZE);
    image->width = width;
    image->height = height;
    image->line_bytes = width;
    image->pixels = std::move(pixels);
    return 1;
}

int fmt_pcx_decode(const uint8_t *bytes, int32_t size, FmtPcxImage *image, const char **reason) {
    image->pixels.reset();
    image->width = image->height = image->line_bytes = 0;
    FmtPcxWindow window;
    if (!fmt_decode_start(bytes, size, &window, reason)) return 0;
    const int32_t width = window.width, height = window.height;
    const int32_t line_bytes = window.line_bytes;
    const int64_t total = int64_t(line_bytes) * height;

    // The codes are expanded with the padding into one buffer and the visible part of each line is
    // then copied to the other, so both exist at the same time.
    std::unique_ptr<uint8_t[]> lines(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow)
                                          uint8_t[static_cast<size_t>(int64_t(width) * height)]);
    if (!lines || !pixels) return fmt_refuse(reason, FMT_PCX_REASON_MEMORY);
    if (!fmt_expand(bytes, size, lines.get(), total))
        return fmt_refuse(reason, FMT_PCX_REASON_SHORT);
    // Rows in pixels lie width bytes apart, not line_bytes; a pixel is found at y * width + x.
    for (int32_t y = 0; y < height; y++)
        std::memcpy(pixels.get() + int64_t(y) * width, lines.get() + int64_t(y) * line_bytes,
                    static_cast<size_t>(width));

    std::memcpy(image->header, bytes, FMT_PCX_HEADER_SIZE);
    std::memcpy(image->palette, bytes + size - FMT_PCX_PALETTE_SIZE, FMT_PCX_PALETTE_SIZE);
    image->width = width;
    image->height = height;
    // Remembers the line length of the file, padding included, so that fmt_pcx_encode can pad the
    // lines to it again.
    image->line_bytes = line_bytes;
    image->pixels = std::move(pixels);
    return 1;
}

// Makes the same checks as fmt_decode_start, in the same order, so a change to one belongs in the
// other. On failure *lines is not touched. The bytes are not copied: they must stay in place for
// as long as lines are read.
int fmt_pcx_lines_begin(const uint8_t *bytes, int32_t size, FmtPcxLines *lines,
                        const char **reason) {
    if (!fmt_pcx_check(bytes, size)) return fmt_refuse(reason, FMT_MSG_NOT_256_COLOURS);
    const int32_t width =
        fmt_field(bytes, FMT_PCX_X_MAX_AT) - fmt_field(bytes, FMT_PCX_X_MIN_AT) + 1;
    const int32_t height =
        fmt_field(bytes, FMT_PCX_Y_MAX_AT) - fmt_field(bytes, FMT_PCX_Y_MIN_AT) + 1;
    const int32_t line_bytes = fmt_field(bytes, FMT_PCX_LINE_BYTES_AT);
    if (width < 1 || height < 1 || line_bytes < width)
        return fmt_refuse(reason, FMT_PCX_REASON_WINDOW);
    const int64_t total = int64_t(line_bytes) * height;
    const int64_t data = size - FMT_PCX_HEADER_SIZE - FMT_PCX_TAIL_SIZE;
    if (total > data * FMT_PCX_MAX_RUN) return fmt_refuse(reason, FMT_PCX_REASON_SHORT);
    if (fmt_pcx_encoded_bound(line_bytes, height) > INT32_MAX)
        return fmt_refuse(reason, FMT_PCX_REASON_LARGE);
    *lines = {.bytes = bytes,
              .end = size - FMT_PCX_TAIL_SIZE,
              .at = FMT_PCX_HEADER_SIZE,
              .run_left = 0,
              .run_value = 0,
              .width = width,
              .height = height,
              .line_bytes = line_bytes,
              .lines_read = 0};
    return 1;
}

// Gives the next line, padding included, so line needs room for line_bytes. It can succeed at most
// height times after one fmt_pcx_lines_begin; a further call fails with the reason for short data.
int fmt_pcx_next_line(FmtPcxLines *lines, uint8_t *line, const char **reason) {
    if (lines->lines_read >= lines->height) return fmt_refuse(reason, FMT_PCX_REASON_SHORT);
    // The reading's state in locals, which the line's bytes cannot alias.
    const uint8_t *const bytes = lines->bytes;
    const int32_t length = lines->line_bytes, end = lines->end;
    int32_t at = lines->at, run_left = lines->run_left, done = 0;
    uint8_t run_value = lines->run_value;
    bool short_data = false;
    while (done < length) {
        // The rest of a run from the line before goes first, ahead of the test for the end of the
        // codes, since it needs no more data.
        if (run_left > 0) {
            const int32_t count = std::min(run_left, length - done);
            std::memset(line + done, run_value, static_cast<size_t>(count));
            done += count;
            run_left -= count;
            continue;
        }
        if (at >= end) {
            short_data = true;
            break;
        }
        const uint8_t code = bytes[at];
        if (code < FMT_PCX_RUN_FLAG) {
            line[done++] = code;
            at += 1;
            continue;
        }
        run_value = bytes[at + 1]; // at most the marker's place
        run_left = code & FMT_PCX_COUNT_MASK;
        at += 2;
    }
    // Stored even when the data ran out. lines_read then stays as it was, the line is only partly
    // filled, and another call fails again because no run is left and at has reached the end.
    lines->at = at;
    lines->run_left = run_left;
    lines->run_value = run_value;
    if (short_data) return fmt_refuse(reason, FMT_PCX_REASON_SHORT);
    lines->lines_read++;
    return 1;
}

// Encodes each line by itself, so the results of successive calls can be put one behind the other.
// out needs room for 2 * length bytes.
int32_t fmt_pcx_encode_line(const uint8_t *line, int32_t length, uint8_t *out) {
    return fmt_encode_line(line, length, out);
}

int fmt_pcx_read_pixels_file(const char *path, FmtPcxImage *image, PalFailure *failure) {
    PalBuffer buffer;
    int32_t size = 0;
    // When reading fails the image keeps its contents; a file refused by the decoder leaves it
    // emptied. The file's buffer is freed on return, as the image holds copies.
    if (!fmt_read_file(path, &buffer, &size, failure)) return 0;
    const char *reason = nullptr;
    const int ok = fmt_pcx_decode(buffer.get(), size, image, &reason);
    if (!ok) pal_fail(failure, PAL_FAILURE_REFUSED, path, reason);
    return ok;
}

// ---------------------------------------------------------------------------
// Public functions: encoding
// ---------------------------------------------------------------------------

int64_t fmt_pcx_encoded_bound(int32_t line_bytes, int32_t height) {
    // The worst case is two bytes for every pixel, padding included, then the marker and the
    // palette: 320 by 200 gives 128 + 128000 + 1 + 768 = 128897.
    return FMT_PCX_HEADER_SIZE + 2 * int64_t(line_bytes) * height + 1 + FMT_PCX_PALETTE_SIZE;
}

int fmt_pcx_encode(const FmtPcxImage &image, const uint8_t (*palette)[3],
                   std::unique_ptr<uint8_t[]> *out, int32_t *size) {
    // Also turns away the empty image that a failed decode leaves behind. *out and *size are set
    // only on success.
    if (!image.pixels || image.width < 1 || image.height < 1 || image.line_bytes < image.width)
        return 0;
    const int64_t bound = fmt_pcx_encoded_bound(image.line_bytes, image.height);
    if (bound > INT32_MAX) return 0;
    std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[image.line_bytes]);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(bound)]);
    if (!line || !bytes) return 0;
    // Clearing once is enough, because each line overwrites only the first width bytes. The
    // padding is therefore written as zeros, whatever it was in the file read.
    std::memset(line.get(), 0, static_cast<size_t>(image.line_bytes));
    // Taken as it stands, not rebuilt from width and height, so the caller must keep the header's
    // window fields in step with them.
    std::memcpy(bytes.get(), image.header, FMT_PCX_HEADER_SIZE);
    int32_t at = FMT_PCX_HEADER_SIZE;
    for (int32_t y = 0; y < image.height; y++) {
        std::memcpy(line.get(), image.pixels.get() + int64_t(y) * image.width,
                    static_cast<size_t>(image.width));
        at += fmt_encode_line(line.get(), image.line_bytes, bytes.get() + at);
    }
    // The marker directly follows the last code. The colours behind it come from the palette
    // argument, not from image.palette.
    bytes[at++] = FMT_PCX_PALETTE_MARKER;
    std::memcpy(bytes.get() + at, palette, FMT_PCX_PALETTE_SIZE);
    *size = at + FMT_PCX_PALETTE_SIZE;
    *out = std::move(bytes);
    return 1;
}

int fmt_pcx_write_pixels_file(const char *path, const FmtPcxImage &image,
                              const uint8_t (*palette)[3], PalFailure *failure) {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t size = 0;
    // The whole file is built in memory before writing starts, so a failed encoding leaves
    // whatever is at path alone.
    if (!fmt_pcx_encode(image, palette, &bytes, &size)) {
        pal_fail(failure, PAL_FAILURE_SYSTEM, path, FMT_PCX_REASON_MEMORY);
        return 0;
    }
    return fmt_write_file(path, bytes.get(), size, nullptr, 0, failure);
}
