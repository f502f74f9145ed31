// The 256-colour PCX file: its fields (the header, the run-length codes of
// the pixel data, and the palette at the end of the file behind its marker
// byte), the check that bytes are such a file, the count of the pixels of
// each palette index, the re-encoding of the codes through new indices (the
// engine's per-colour rewrite, palette/rewrite), and the pixel path: the data
// decoded into a buffer of palette indices, one byte per pixel, and a file
// encoded back from such a buffer and a palette, for work that needs each
// pixel on its own, such as error diffusion.
//
// Uses: formats/fileio (reading and writing files, failure records),
// formats/messages (the refusal text).
#pragma once
#include <cstdint>
#include <memory>

#include "formats/fileio.hpp"

// The extension of the files (the engine's output names end in it).
constexpr const char *FMT_PCX_EXTENSION = ".pcx";

// The header: 128 bytes, copied unchanged to the output.
constexpr int FMT_PCX_HEADER_SIZE = 128;
constexpr int FMT_PCX_MANUFACTURER_AT = 0; // byte: FMT_PCX_MANUFACTURER
constexpr int FMT_PCX_VERSION_AT = 1;      // byte: not looked at
constexpr int FMT_PCX_ENCODING_AT = 2;     // byte: FMT_PCX_ENCODING_RLE
constexpr int FMT_PCX_BITS_AT = 3;         // byte: bits per pixel and plane
constexpr int FMT_PCX_X_MIN_AT = 4;        // 16-bit little-endian window, inclusive
constexpr int FMT_PCX_Y_MIN_AT = 6;
constexpr int FMT_PCX_X_MAX_AT = 8;
constexpr int FMT_PCX_Y_MAX_AT = 10;
constexpr int FMT_PCX_H_DPI_AT = 12; // 16-bit resolution
constexpr int FMT_PCX_V_DPI_AT = 14;
constexpr int FMT_PCX_PLANES_AT = 65;       // byte: colour planes
constexpr int FMT_PCX_LINE_BYTES_AT = 66;   // 16-bit bytes per line and plane (even)
constexpr int FMT_PCX_PALETTE_INFO_AT = 68; // 16-bit: 1 for colour

constexpr uint8_t FMT_PCX_MANUFACTURER = 10;
constexpr uint8_t FMT_PCX_VERSION_5 = 5; // the version of files with a 256-colour palette
constexpr uint8_t FMT_PCX_ENCODING_RLE = 1;
constexpr uint8_t FMT_PCX_BITS_8 = 8;
constexpr uint8_t FMT_PCX_PLANES_1 = 1;
constexpr uint16_t FMT_PCX_PALETTE_COLOUR = 1;

// The pixel data, one stream from the end of the header: a byte below
// FMT_PCX_RUN_FLAG is one pixel of that index; a byte with both flag bits set
// repeats the index in the byte after it (code & FMT_PCX_COUNT_MASK) times.
constexpr uint8_t FMT_PCX_RUN_FLAG = 0xC0;
constexpr uint8_t FMT_PCX_COUNT_MASK = 0x3F;
constexpr int FMT_PCX_MAX_RUN = FMT_PCX_COUNT_MASK; // the longest run one code holds
constexpr uint8_t FMT_PCX_RUN_OF_ONE = FMT_PCX_RUN_FLAG | 1;

// The palette tail: the marker byte, then 256 entries of red, green, blue.
constexpr uint8_t FMT_PCX_PALETTE_MARKER = 12;
constexpr int FMT_PCX_PALETTE_SIZE = 768;
constexpr int FMT_PCX_TAIL_SIZE = 1 + FMT_PCX_PALETTE_SIZE; // marker and palette

// The smallest file the layout holds: header, one data byte, marker, palette.
constexpr int FMT_PCX_MIN_SIZE = FMT_PCX_HEADER_SIZE + 1 + FMT_PCX_TAIL_SIZE;

// Colour components are kept at 6-bit precision: the two low bits cleared.
constexpr uint8_t FMT_COMPONENT_MASK = 0xFC;
constexpr uint8_t FMT_COMPONENT_LOW_BITS = 0x03;
constexpr int FMT_COMPONENT_SHIFT = 2; // component >> 2: its 6-bit value

// ---------------------------------------------------------------------------
// Checking, counting and reading
// ---------------------------------------------------------------------------

// The bytes of a file's start that fmt_pcx_sniff looks at: up to the planes.
constexpr int FMT_PCX_SNIFF_SIZE = FMT_PCX_PLANES_AT + 1;

// Whether a file's first bytes are a 256-colour PCX header: manufacturer 10,
// run-length encoding 1, 8 bits per pixel and one plane. Fewer than
// FMT_PCX_SNIFF_SIZE bytes are not.
int fmt_pcx_sniff(const uint8_t *bytes, int64_t size);

// Whether the bytes can be read as a 256-colour PCX: at least 898 bytes that
// pass fmt_pcx_sniff. The reason for a refusal is FMT_MSG_NOT_256_COLOURS ("Not a 256
// color pcx").
int fmt_pcx_check(const uint8_t *bytes, int64_t size);

// Fills histogram with the pixels per palette index of the PCX bytes (they
// must pass fmt_pcx_check): every code from offset 128 on, while the position
// is below size - 769, and at least one. The counts are exact (a 65535 by
// 65535 image has more than 2^32 pixels). Touches nothing else.
void pal_count_pixels(const uint8_t *bytes, int64_t size, int64_t histogram[256]);

// Reads the whole file at path into *buffer (its size into *size) and checks
// it is a 256-colour PCX. Returns 1, or 0 with *buffer empty and the failure
// filled in: the system's reason, or PAL_FAILURE_REFUSED "Not a 256 color pcx".
int fmt_pcx_read_file(const char *path, PalBuffer *buffer, int32_t *size, PalFailure *failure);

// ---------------------------------------------------------------------------
// Re-encoding the codes through a new index for each palette index
// ---------------------------------------------------------------------------

// How each old palette index is written: its new index, the first byte of a
// single pixel of it (the index, or 193 when the index has the run flag) and
// the number of bytes of such a pixel.
struct FmtPcxRecodeMap {
    uint8_t index[256];
    uint8_t first[256];
    uint8_t single_size[256];
};

// The map that writes each palette index v as index[v].
void fmt_pcx_recode_map(const uint8_t index[256], FmtPcxRecodeMap *map);

// The most bytes the re-encoded codes of a file of size bytes can take: two
// for every code, and at least one code.
int64_t fmt_pcx_recode_bound(int64_t size);

// The bytes behind the codes up to the palette, copied unchanged: from the
// position where the codes stopped up to size - 768 (one byte, the marker,
// or none).
inline int64_t fmt_pcx_rest_size(int64_t size, int64_t stop) {
    return size - FMT_PCX_PALETTE_SIZE - stop;
}

// Re-encodes codes of the pixel data from *at while the position is below
// end and the count is below limit (at least one code): a single pixel is a
// byte below 192 or a run of one (193, index); every other code is a run kept
// as it is, its value through the map. Counts the output bytes and, when
// Write, stores them at out, which must have room for limit + 1 bytes.
// Leaves *at where the codes stopped: end (or end + 1 when the last value
// byte stands on the marker's place) once the data is done.
// NOTE: written without branches on the code, which noisy images make
// unpredictable; the value byte is read also for a literal (it is the next
// code, or the marker byte, always inside the buffer), and a second byte is
// stored for every code (the next code's place, or the one byte more).
template <bool Write>
inline int64_t fmt_pcx_recode(const uint8_t *data, int64_t *at, int64_t end,
                              const FmtPcxRecodeMap &map, uint8_t *out, int64_t limit) {
    int64_t from = *at, count = 0;
    do {
        const uint8_t code = data[from];
        const bool run = code >= FMT_PCX_RUN_FLAG;
        const bool single = !run || code == FMT_PCX_RUN_OF_ONE;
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

// ---------------------------------------------------------------------------
// The pixel path
// ---------------------------------------------------------------------------

// A decoded image. Owns its pixels.
struct FmtPcxImage {
    uint8_t header[FMT_PCX_HEADER_SIZE]; // the file's header as it stood
    int32_t width, height;               // from the header's window: max - min + 1
    int32_t line_bytes;                  // encoded bytes per line, width or more
    std::unique_ptr<uint8_t[]> pixels;   // width * height palette indices, row by row,
                                         // without the padding bytes at the line ends
    uint8_t palette[256][3];             // the file's palette, all 8 bits as stored
};

// Decodes the bytes of a PCX file. The file must pass fmt_pcx_check; its
// window must be at least 1 by 1 with at least width bytes per line. The data
// is read as pal_count_pixels reads it, one stream of codes from offset 128 while
// the position is below size - 769 (a byte of 192 or more repeats the next
// byte by its low six bits); runs may cross line ends, codes beyond the last
// line are ignored, and the marker byte is not looked at. Returns 1 with the
// image filled in, or 0 with *reason (when not null) saying why: the check
// failed ("Not a 256 color pcx"), the window is empty or wider than its
// lines, the data ends before the last line, the image would be too large for
// a file, or memory ran out. The image is left empty on failure.
int fmt_pcx_decode(const uint8_t *bytes, int32_t size, FmtPcxImage *image, const char **reason);

// The window a header gives: max - min + 1 in each direction, and the
// encoded bytes per line.
struct FmtPcxWindow {
    int32_t width, height, line_bytes;
};

// Reads the window from the header's 128 bytes. Returns 1, or 0 when it is
// empty or wider than its lines (the window itself is filled in either way).
int fmt_pcx_window(const uint8_t *header, FmtPcxWindow *window);

// The bytes fmt_pcx_decode allocates for an image of this window: the lines
// as encoded, and the pixels.
int64_t fmt_pcx_decode_memory(const FmtPcxWindow &window);

// Whether fmt_pcx_decode would decode the bytes: every refusal it gives
// but that of memory, found without allocating (the data is walked and
// counted). Returns 1, or 0 with *reason (when not null) set as
// fmt_pcx_decode sets it.
int fmt_pcx_decode_check(const uint8_t *bytes, int32_t size, const char **reason);

// Reads the pixel data as fmt_pcx_decode does, one line at a time, keeping
// none of it: the window, and the highest palette index among the window's
// pixels (the padding at the line ends and the codes beyond the last line
// not counted). Returns 1, or 0 with *reason set for every refusal that
// fmt_pcx_decode gives. Holds one line in memory.
int fmt_pcx_scan(const uint8_t *bytes, int32_t size, FmtPcxWindow *window, int *highest,
                 const char **reason);

// Decodes the image reduced: the pixel at every step-th column of every
// step-th row, from the first, so width and height become theirs divided by
// step and rounded up (line_bytes then equals width); the header and palette
// as stored. The data is read one line at a time: memory holds one line and
// the reduced copy. step 1 gives what fmt_pcx_decode gives. Returns 1, or 0
// with *reason set as fmt_pcx_decode sets it (step below 1: the window's).
int fmt_pcx_decode_sampled(const uint8_t *bytes, int32_t size, int32_t step, FmtPcxImage *image,
                           const char **reason);

// The pixel data read a line at a time, for work whose memory is a few
// lines whatever the image's size: the same stream of codes and the same
// refusals as fmt_pcx_decode, with no buffer of the whole image.
struct FmtPcxLines {
    const uint8_t *bytes; // the file, which must outlive the reading
    int32_t end;          // where the codes stop: size - 769
    int32_t at;           // the next code
    int32_t run_left;     // pixels of the current run not given yet
    uint8_t run_value;    // their index
    int32_t width, height, line_bytes;
    int32_t lines_read;
};

// Starts reading the bytes of a PCX file as fmt_pcx_decode reads them, with
// its checks of the header (all but the end of the data, which
// fmt_pcx_next_line finds). Returns 1 with *lines ready, or 0 with *reason
// (when not null) saying why, in fmt_pcx_decode's words.
int fmt_pcx_lines_begin(const uint8_t *bytes, int32_t size, FmtPcxLines *lines,
                        const char **reason);

// Decodes the next line into line (line_bytes bytes, the padding included).
// Returns 1, or 0 with *reason (when not null) saying the data ends before
// the last line, or that every line was read already.
int fmt_pcx_next_line(FmtPcxLines *lines, uint8_t *line, const char **reason);

// Encodes one line of length bytes as fmt_pcx_encode encodes each line, to
// out (room for 2 * length bytes). Returns the number of bytes written.
int32_t fmt_pcx_encode_line(const uint8_t *line, int32_t length, uint8_t *out);

// Reads and decodes the file at path. Returns 1, or 0 with the failure filled
// in: PAL_FAILURE_SYSTEM when the file cannot be read, PAL_FAILURE_REFUSED
// with the reason of fmt_pcx_decode otherwise.
int fmt_pcx_read_pixels_file(const char *path, FmtPcxImage *image, PalFailure *failure);

// The largest encoding of an image with this window: the header, two bytes
// for every byte of every line, the marker and the palette.
int64_t fmt_pcx_encoded_bound(int32_t line_bytes, int32_t height);

// Encodes the image's header unchanged, then each line of line_bytes bytes
// (the pixels, then zeros for the padding) on its own: a run of 2 to 63 equal
// bytes as 192 + length and the byte, a single byte below 192 as itself and
// one of 192 or more as 193 and the byte; then the marker 12 and the 768
// bytes of palette (256 entries). Returns 1 with *out (new[]) and *size, or 0
// when the image has no pixels, is too large for a file, or memory ran out.
int fmt_pcx_encode(const FmtPcxImage &image, const uint8_t (*palette)[3],
                   std::unique_ptr<uint8_t[]> *out, int32_t *size);

// Encodes the image with the palette and writes it to path (replacing the
// file in one step, as fmt_write_file does). Returns 1, or 0 with the failure
// filled in.
int fmt_pcx_write_pixels_file(const char *path, const FmtPcxImage &image,
                              const uint8_t (*palette)[3], PalFailure *failure);
