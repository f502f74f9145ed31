// The BMP codec: the headers, the colour table, uncompressed and RLE pixel
// data.
#include "formats/bmp.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

#include "formats/byteorder.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr uint8_t FMT_BMP_MAGIC[2] = {'B', 'M'};
// 72 dots per inch is 72 / 0.0254 = 2834.6 dots per metre, rounded up to 2835.
constexpr uint32_t FMT_BMP_PPM_72_DPI = 2835; // pixels per metre written
constexpr int64_t FMT_BMP_ROW_ALIGN = 4;      // rows are padded to 4 bytes

constexpr FmtSizeReasons FMT_BMP_SIZE = {
    .empty = "BMP: the image has no pixels",
    .too_large = "BMP: the image is larger than 65535 by 65535 or 2^31 pixels",
    .too_short = "BMP: the RLE data is too short for an image of its size",
};
constexpr const char *FMT_BMP_NOT_BMP = "BMP: not a BMP file";
constexpr const char *FMT_BMP_HEADER = "BMP: the header runs past the end of the file";
constexpr const char *FMT_BMP_HEADER_SIZE = "BMP: a header size other than 12, 40, 108 or 124";
constexpr const char *FMT_BMP_PLANES = "BMP: a plane count other than 1";
constexpr const char *FMT_BMP_DEPTH = "BMP: not 1, 4, 8, 16, 24 or 32 bits per pixel";
constexpr const char *FMT_BMP_COMPRESSION = "BMP: a compression other than none, RLE4 or RLE8";
constexpr const char *FMT_BMP_RLE_DEPTH = "BMP: RLE4 needs 4 bits per pixel, RLE8 needs 8";
constexpr const char *FMT_BMP_COLOURS = "BMP: a colour table of no entry or more than 256";
constexpr const char *FMT_BMP_TABLE = "BMP: the colour table runs past the end of the file";
constexpr const char *FMT_BMP_DATA = "BMP: the pixel data runs past the end of the file";
constexpr const char *FMT_BMP_RLE_FILE = "BMP: the RLE data runs past the end of the file";
constexpr const char *FMT_BMP_RLE_IMAGE = "BMP: the RLE data goes past the last line";
constexpr const char *FMT_BMP_INDEX = "BMP: a pixel's index lies outside the colour table";
constexpr const char *FMT_BMP_WRITE_LARGE = "BMP: the image is too large for a BMP file";

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// What the headers say.
struct BmpLayout {
    int64_t width, height;
    bool top_down;
    uint32_t bits, compression;
    // bmp_parse lets 1 to 256 through, so index 0 is valid in each table that is read.
    int64_t colours;   // entries of the colour table
    size_t table_at;   // where the colour table starts
    size_t entry_size; // bytes per entry
    // Taken from the file as it stands. It may lie past the end of the file, so it has to be
    // compared with the size before it is used as an offset.
    uint64_t data_at;  // where the pixel data starts
};

// The RLE decoder's place: the next code, the pixel it sets next.
struct BmpRleCursor {
    const uint8_t *bytes;
    // at never passes end: each advance comes after a check that enough bytes remain, so end - at
    // cannot wrap round.
    size_t at, end;
    // x may run past the width, and row may reach the height after the last end of line.
    // bmp_rle_put checks both before it writes a pixel.
    int64_t x, row; // row in file order
};

// ---------------------------------------------------------------------------
// Internal helpers: reading
// ---------------------------------------------------------------------------

static bool bmp_known_header(uint32_t size) {
    return size == FMT_BMP_CORE_SIZE || size == FMT_BMP_INFO_SIZE || size == FMT_BMP_V4_SIZE ||
           size == FMT_BMP_V5_SIZE;
}

// The 12-byte core header's fields.
static FmtBmpHeaders bmp_core_fields(const uint8_t *info) {
    // The core fields are unsigned 16-bit values, so neither side can be negative and there is no
    // way to mark top-down rows. data_at stays 0 until fmt_bmp_read_headers fills it in from the
    // file header.
    return {.info_size = FMT_BMP_CORE_SIZE,
            .width = fmt_le16(info + FMT_BMP_CORE_WIDTH_AT),
            .height = fmt_le16(info + FMT_BMP_CORE_HEIGHT_AT),
            .top_down = false,
            .bits = fmt_le16(info + FMT_BMP_CORE_BITS_AT),
            .compression = FMT_BMP_RGB,
            .colours_used = 0,
            .data_at = 0};
}

// The fields of a 40-byte (or longer) header.
static FmtBmpHeaders bmp_info_fields(const uint8_t *info, uint32_t info_size) {
    // Read as signed 32 bits, then widened before the sign is dropped, because -2147483648 has no
    // positive counterpart in 32 bits. A stored 0xFFFFFFFE is -2: two rows, top-down.
    const int64_t height = static_cast<int32_t>(fmt_le32(info + FMT_BMP_HEIGHT_AT));
    return {.info_size = info_size,
            .width = static_cast<int32_t>(fmt_le32(info + FMT_BMP_WIDTH_AT)),
            .height = height < 0 ? -height : height,
            .top_down = height < 0,
            .bits = fmt_le16(info + FMT_BMP_BITS_AT),
            .compression = fmt_le32(info + FMT_BMP_COMPRESSION_AT),
            .colours_used = fmt_le32(info + FMT_BMP_COLOURS_USED_AT),
            .data_at = 0};
}

// Turns the raw headers into a layout that the indexed reader can use, refusing depths and
// compressions it does not decode. The width, height and data offset are passed on unchecked;
// fmt_bmp_read deals with them.
static int bmp_parse(const uint8_t *bytes, size_t size, BmpLayout *layout, const char **reason) {
    FmtBmpHeaders headers;
    if (!fmt_bmp_read_headers(bytes, size, &headers, reason)) return 0;
    const bool core = headers.info_size == FMT_BMP_CORE_SIZE;
    layout->width = headers.width;
    layout->height = headers.height;
    layout->top_down = headers.top_down;
    layout->bits = headers.bits;
    layout->compression = headers.compression;
    // The depth is not checked until further down, so the & 15 keeps the shift in range whatever
    // the file says. Depths 1, 4 and 8 pass through it unchanged and give 2, 16 and 256 entries.
    layout->colours =
        headers.colours_used ? int64_t{headers.colours_used} : int64_t{1} << (layout->bits & 15);
    layout->entry_size = core ? FMT_BMP_CORE_ENTRY_SIZE : FMT_BMP_ENTRY_SIZE;
    if (layout->bits != 1 && layout->bits != 4 && layout->bits != 8)
        return fmt_refuse(reason, FMT_BMP_DEPTH);
    const uint32_t compression = layout->compression;
    if (compression != FMT_BMP_RGB && compression != FMT_BMP_RLE8 && compression != FMT_BMP_RLE4)
        return fmt_refuse(reason, FMT_BMP_COMPRESSION);
    // The RLE decoder picks nibbles or bytes from the compression alone, so the depth has to agree
    // with it here.
    if ((compression == FMT_BMP_RLE8 && layout->bits != 8) ||
        (compression == FMT_BMP_RLE4 && layout->bits != 4))
        return fmt_refuse(reason, FMT_BMP_RLE_DEPTH);
    // The table follows the information header directly: at 14 + 40 = 54 for a 40-byte header, at
    // 14 + 12 = 26 for a core header.
    layout->table_at = FMT_BMP_INFO_AT + headers.info_size;
    layout->data_at = headers.data_at;
    // A core header's table is 2^bits entries unless the data starts sooner.
    if (core && layout->data_at > layout->table_at) {
        // With the table at 26 and the data at 74 there is room for 48 / 3 = 16 entries, so an
        // 8-bit file's 256 become 16. A gap of 1 or 2 bytes gives 0 entries, which is refused
        // below.
        const int64_t room = static_cast<int64_t>((layout->data_at - layout->table_at) / 3);
        if (room < layout->colours) layout->colours = room;
    }
    if (layout->colours < 1 || layout->colours > FMT_MAX_COLOURS)
        return fmt_refuse(reason, FMT_BMP_COLOURS);
    return 1;
}

// Needs a layout from bmp_parse: the header reader has already found the whole information header
// inside the file, so size - table_at cannot wrap, and the count is at most 256.
static int bmp_read_table(const uint8_t *bytes, size_t size, const BmpLayout &layout,
                          std::vector<FmtRgb8> *palette, const char **reason) {
    const size_t count = static_cast<size_t>(layout.colours);
    if (size - layout.table_at < count * layout.entry_size)
        return fmt_refuse(reason, FMT_BMP_TABLE);
    palette->resize(count);
    for (size_t i = 0; i < count; i++) {
        // Both entry sizes begin with blue, green, red. Only the step between entries differs, and
        // the fourth byte of a 4-byte entry is ignored.
        const uint8_t *entry = bytes + layout.table_at + i * layout.entry_size;
        (*palette)[i] = {.r = entry[2], .g = entry[1], .b = entry[0]};
    }
    return 1;
}

// Bytes from one row to the next, worked out in bits and rounded up to whole 32-bit units. 5
// pixels of 4 bits are 20 bits: (20 + 31) / 32 = 1 unit, 4 bytes. 9 pixels of 8 bits take 3 units,
// 12 bytes.
static int64_t bmp_stride(int64_t width, uint32_t bits) {
    return (width * bits + 8 * FMT_BMP_ROW_ALIGN - 1) / (8 * FMT_BMP_ROW_ALIGN) * FMT_BMP_ROW_ALIGN;
}

// The image's row that the file's row-th row is.
static int64_t bmp_image_row(const BmpLayout &layout, int64_t row) {
    // In a bottom-up image of 3 rows, file row 0 is image row 2 and file row 2 is image row 0.
    return layout.top_down ? row : layout.height - 1 - row;
}

// Whether the file holds every line of uncompressed data (the last one
// without its padding); checked before the pixels are allocated.
static bool bmp_uncompressed_fits(size_t size, const BmpLayout &layout) {
    const int64_t stride = bmp_stride(layout.width, layout.bits);
    const int64_t last_row = (layout.width * layout.bits + 7) / 8;
    // A data offset past the end counts as no data; a plain subtraction would wrap to a huge
    // number and let the check pass.
    const uint64_t available = size > layout.data_at ? size - layout.data_at : 0;
    // The height must be 1 or more here. For 5 pixels of 1 bit and 2 rows the stride is 4 and the
    // last row 1 byte, so 5 bytes are enough.
    return static_cast<uint64_t>(stride * (layout.height - 1) + last_row) <= available;
}

// Expects image->pixels to be sized to width * height already. It walks the rows in file order and
// lets bmp_image_row choose where each one lands.
static int bmp_read_uncompressed(const uint8_t *bytes, size_t size, const BmpLayout &layout,
                                 FmtIndexedImage *image, const char **reason) {
    const int64_t stride = bmp_stride(layout.width, layout.bits);
    if (!bmp_uncompressed_fits(size, layout)) return fmt_refuse(reason, FMT_BMP_DATA);
    const uint32_t mask = (1u << layout.bits) - 1;
    const int per_byte = 8 / static_cast<int>(layout.bits);
    for (int64_t row = 0; row < layout.height; row++) {
        const uint8_t *line = bytes + layout.data_at + row * stride;
        uint8_t *out = image->pixels.data() + bmp_image_row(layout, row) * layout.width;
        if (layout.bits == 8) {
            // At 8 bits a byte is an index already, so the row is copied whole, leaving out its
            // padding.
            std::memcpy(out, line, static_cast<size_t>(layout.width));
            continue;
        }
        for (int64_t x = 0; x < layout.width; x++) {
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1
            // by 0. At 1 bit, x = 10 is in byte 1 and shifts by 8 - 1 * (1 + 2) = 5.
            const int shift =
                8 - static_cast<int>(layout.bits) * (1 + static_cast<int>(x % per_byte));
            out[x] = static_cast<uint8_t>(line[x / per_byte] >> shift & mask);
        }
    }
    return 1;
}

// Sets count pixels at the cursor from value (RLE8) or its two nibbles in
// turn (RLE4), or from the literal bytes at literal when that is not null.
// Pixels past the end of the line are dropped (encoders such as
// ImageMagick's run over into the row's padding).
static int bmp_rle_put(BmpRleCursor *c, const BmpLayout &layout, FmtIndexedImage *image,
                       int64_t count, uint8_t value, const uint8_t *literal, const char **reason) {
    // This has to come before the output pointer is formed. A cursor just below the last line is
    // accepted as long as no pixels follow, so the test is here and not where the row changes.
    if (c->row >= layout.height) return fmt_refuse(reason, FMT_BMP_RLE_IMAGE);
    uint8_t *out = image->pixels.data() + bmp_image_row(layout, c->row) * layout.width + c->x;
    const bool nibbles = layout.compression == FMT_BMP_RLE4;
    // Once x has passed the width the difference is negative, and the max turns it into no pixels
    // at all.
    const int64_t inside = std::max<int64_t>(0, std::min(count, layout.width - c->x));
    for (int64_t i = 0; i < inside; i++) {
        const uint8_t byte = literal ? literal[nibbles ? i / 2 : i] : value;
        // In RLE4 even positions take the high nibble and odd ones the low: a run of 3 with value
        // 0x12 gives 1, 2, 1.
        out[i] = nibbles ? static_cast<uint8_t>(i % 2 ? byte & 15 : byte >> 4) : byte;
    }
    // x moves by the full count, dropped pixels included, and does not wrap to the next row; that
    // takes an end of line or a delta. bmp_read_rle also relies on x reaching the width to see
    // that the last line is complete.
    c->x += count;
    return 1;
}

// Handles the escape after a count of 0. Returns 1 to go on, 2 at the end of
// the bitmap, 0 (with a reason) for bad data.
static int bmp_rle_escape(BmpRleCursor *c, const BmpLayout &layout, FmtIndexedImage *image,
                          uint8_t code, const char **reason) {
    if (code == FMT_BMP_RLE_END_OF_BITMAP) return 2;
    if (code == FMT_BMP_RLE_END_OF_LINE) {
        c->x = 0;
        c->row++;
        return 1;
    }
    if (code == FMT_BMP_RLE_DELTA) {
        if (c->end - c->at < 2) return fmt_refuse(reason, FMT_BMP_RLE_FILE);
        // A delta moves relative to the current place and keeps x, unlike an end of line, which
        // returns it to 0. The pixels jumped over stay at the 0 they were allocated with.
        c->x += c->bytes[c->at];
        c->row += c->bytes[c->at + 1];
        c->at += 2;
        // Landing exactly on the height is allowed, since the end of the bitmap may follow. Pixels
        // set there are refused by bmp_rle_put.
        if (c->row > layout.height) return fmt_refuse(reason, FMT_BMP_RLE_IMAGE);
        return 1;
    }
    // Codes 0 to 2 have returned above, so code is a count of at least 3 literal pixels. In RLE4,
    // 5 pixels take 3 bytes and are padded to 4; in RLE8, 4 pixels take 4 bytes and need no
    // padding.
    const size_t bytes = layout.compression == FMT_BMP_RLE4 ? (code + 1u) / 2 : code;
    const size_t padded = (bytes + 1) & ~size_t{1};
    if (c->end - c->at < padded) return fmt_refuse(reason, FMT_BMP_RLE_FILE);
    const uint8_t *literal = c->bytes + c->at;
    // Steps over the padding byte too, so the next code is read from the right place.
    c->at += padded;
    return bmp_rle_put(c, layout, image, code, 0, literal, reason);
}

// Reads two bytes at a time, a count and a value or an escape and its code, until the end of the
// bitmap, an error or the end of the file. The caller must have checked that data_at is not past
// size. Each pass uses at least 2 bytes, so the loop ends.
static int bmp_read_rle(const uint8_t *bytes, size_t size, const BmpLayout &layout,
                        FmtIndexedImage *image, const char **reason) {
    BmpRleCursor c = {
        .bytes = bytes, .at = static_cast<size_t>(layout.data_at), .end = size, .x = 0, .row = 0};
    for (;;) {
        if (c.end - c.at < 2) {
            // Data that stops right after its last line, without the end of
            // the bitmap, is whole.
            const bool last_line_done =
                c.row >= layout.height || (c.row == layout.height - 1 && c.x >= layout.width);
            // A single byte left over is refused even when the last line is complete, because at
            // has not reached end.
            if (c.at == c.end && last_line_done) return 1;
            return fmt_refuse(reason, FMT_BMP_RLE_FILE);
        }
        const uint8_t count = bytes[c.at], value = bytes[c.at + 1];
        c.at += 2;
        int result = count ? bmp_rle_put(&c, layout, image, count, value, nullptr, reason)
                           : bmp_rle_escape(&c, layout, image, value, reason);
        // 1 means go on. The end of the bitmap (2) becomes success and 0 stays a failure whose
        // reason is already set.
        if (result != 1) return result == 2;
    }
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int fmt_bmp_is(const uint8_t *bytes, size_t size) {
    // The 18 bytes asked for reach to the end of the header's own size field, the last thing read
    // here. A file that passes can still be refused by the readers.
    return size >= FMT_BMP_INFO_AT + 4 && bytes[0] == FMT_BMP_MAGIC[0] &&
           bytes[1] == FMT_BMP_MAGIC[1] && bmp_known_header(fmt_le32(bytes + FMT_BMP_INFO_AT));
}

int fmt_bmp_read_headers(const uint8_t *bytes, size_t size, FmtBmpHeaders *headers,
                         const char **reason) {
    if (size < FMT_BMP_INFO_AT + 4 || bytes[0] != FMT_BMP_MAGIC[0] || bytes[1] != FMT_BMP_MAGIC[1])
        return fmt_refuse(reason, FMT_BMP_NOT_BMP);
    const uint32_t info_size = fmt_le32(bytes + FMT_BMP_INFO_AT);
    if (!bmp_known_header(info_size)) return fmt_refuse(reason, FMT_BMP_HEADER_SIZE);
    // Must come before the field reads below. The size is one of four small values by now, so the
    // sum cannot overflow, and later code counts on the whole header being present.
    if (size < FMT_BMP_INFO_AT + info_size) return fmt_refuse(reason, FMT_BMP_HEADER);
    const uint8_t *info = bytes + FMT_BMP_INFO_AT;
    const bool core = info_size == FMT_BMP_CORE_SIZE;
    *headers = core ? bmp_core_fields(info) : bmp_info_fields(info, info_size);
    headers->data_at = fmt_le32(bytes + FMT_BMP_DATA_OFFSET_AT);
    // The plane count stands at 8 in a core header and at 12 in the longer ones.
    const uint32_t planes = fmt_le16(info + (core ? FMT_BMP_CORE_PLANES_AT : FMT_BMP_PLANES_AT));
    if (planes != 1) return fmt_refuse(reason, FMT_BMP_PLANES);
    return 1;
}

// Decodes into a local image and moves it out after the last check, so a failure leaves *image
// empty and not half filled. The checks that need no pixels come before the allocation.
int fmt_bmp_read(const uint8_t *bytes, size_t size, FmtIndexedImage *image, const char **reason) {
    *image = {};
    BmpLayout layout = {};
    if (!bmp_parse(bytes, size, &layout, reason)) return 0;
    const bool rle = layout.compression != FMT_BMP_RGB;
    // The subtraction below and the decoder's cursor both need data_at to be no greater than size.
    if (rle && layout.data_at > size) return fmt_refuse(reason, FMT_BMP_RLE_FILE);
    // 10 bytes of RLE data give a bound of 10 * 4096 = 40960 pixels. Uncompressed data gets the
    // general limit here, as bmp_uncompressed_fits measures it exactly afterwards.
    const int64_t can_hold =
        rle ? static_cast<int64_t>(size - layout.data_at) * FMT_BMP_RLE_EXPANSION : FMT_MAX_PIXELS;
    if (!fmt_check_size(layout.width, layout.height, can_hold, FMT_BMP_SIZE, reason)) return 0;
    FmtIndexedImage read = {.width = static_cast<int32_t>(layout.width),
                            .height = static_cast<int32_t>(layout.height),
                            .pixels = {},
                            .palette = {}};
    if (!bmp_read_table(bytes, size, layout, &read.palette, reason)) return 0;
    if (!rle && !bmp_uncompressed_fits(size, layout)) return fmt_refuse(reason, FMT_BMP_DATA);
    // resize sets each pixel to 0, which is what the places skipped by RLE codes keep.
    read.pixels.resize(static_cast<size_t>(layout.width * layout.height));
    if (rle ? !bmp_read_rle(bytes, size, layout, &read, reason)
            : !bmp_read_uncompressed(bytes, size, layout, &read, reason))
        return 0;
    // One check after decoding covers both decoders. Pixels that RLE skipped cannot fail it, as
    // the palette has at least one entry.
    if (static_cast<size_t>(fmt_largest_index(read)) >= read.palette.size())
        return fmt_refuse(reason, FMT_BMP_INDEX);
    *image = std::move(read);
    return 1;
}

// Builds the file in a local vector and moves it to out at the end, so out is untouched on
// failure. The fields are appended, not placed by offset, so the order of the calls is the layout
// of the file.
int fmt_bmp_write(const FmtIndexedImage &image, std::vector<uint8_t> *out, const char **reason) {
    if (!fmt_image_valid(image, reason)) return 0;
    const int64_t stride = bmp_stride(image.width, 8);
    const int64_t data = stride * image.height;
    const uint32_t table = static_cast<uint32_t>(image.palette.size() * FMT_BMP_ENTRY_SIZE);
    // With 256 colours the table is 1024 bytes and the pixels start at 14 + 40 + 1024 = 1078.
    const uint32_t data_at = static_cast<uint32_t>(FMT_BMP_INFO_AT) + FMT_BMP_INFO_SIZE + table;
    // The file's length goes into a 32-bit field. The sum is made in 64 bits, so it is compared
    // before it is narrowed.
    if (data + data_at > UINT32_MAX || image.width > INT32_MAX)
        return fmt_refuse(reason, FMT_BMP_WRITE_LARGE);
    std::vector<uint8_t> file;
    file.reserve(static_cast<size_t>(data + data_at));
    file.insert(file.end(), FMT_BMP_MAGIC, FMT_BMP_MAGIC + 2);
    fmt_put_le32(file, static_cast<uint32_t>(data + data_at));
    fmt_put_le32(file, 0); // two reserved 16-bit fields
    fmt_put_le32(file, data_at);
    fmt_put_le32(file, FMT_BMP_INFO_SIZE);
    fmt_put_le32(file, static_cast<uint32_t>(image.width));
    fmt_put_le32(file, static_cast<uint32_t>(image.height)); // above 0: bottom-up
    fmt_put_le16(file, 1);                                   // planes
    fmt_put_le16(file, 8);                                   // bits per pixel
    fmt_put_le32(file, FMT_BMP_RGB);
    // The size of the pixel data counts the padding of each row.
    fmt_put_le32(file, static_cast<uint32_t>(data));
    fmt_put_le32(file, FMT_BMP_PPM_72_DPI);
    fmt_put_le32(file, FMT_BMP_PPM_72_DPI);
    fmt_put_le32(file, static_cast<uint32_t>(image.palette.size())); // colours used
    fmt_put_le32(file, 0);                                           // colours important: all
    for (const FmtRgb8 &c : image.palette)
        file.insert(file.end(), {c.b, c.g, c.r, 0});
    // The positive height written above promises bottom-up rows, so the image's last row goes
    // first.
    for (int64_t row = image.height - 1; row >= 0; row--) {
        const uint8_t *line = image.pixels.data() + row * image.width;
        file.insert(file.end(), line, line + image.width);
        // Adds 0 to 3 zero bytes: a row of 5 pixels has a stride of 8 and gets 3.
        file.insert(file.end(), static_cast<size_t>(stride - image.width), 0);
    }
    *out = std::move(file);
    return 1;
}
