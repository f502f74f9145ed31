// The truecolour BMP: 16, 24 and 32 bits per pixel, uncompressed, with the
// usual channel layouts or the bit masks of BI_BITFIELDS and
// BI_ALPHABITFIELDS.
#include <algorithm>
#include <cstring>
#include <new>

#include "formats/bmp.hpp"
#include "formats/byteorder.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr FmtSizeReasons FMT_BMP_TC_SIZE = {
    .empty = "BMP: the image has no pixels",
    .too_large = "BMP: the image is larger than 65535 by 65535 or 2^31 pixels",
    .too_short = "BMP: the pixel data runs past the end of the file",
};
constexpr const char *FMT_BMP_TC_DEPTH = "BMP: not 16, 24 or 32 bits per pixel";
constexpr const char *FMT_BMP_TC_COMPRESSION =
    "BMP: a truecolour compression other than none or bit fields";
constexpr const char *FMT_BMP_TC_MASKS = "BMP: the bit masks run past the end of the file";
constexpr const char *FMT_BMP_TC_BAD_MASK =
    "BMP: a colour's bit mask is empty, broken or overlaps another";
constexpr const char *FMT_BMP_TC_DATA = "BMP: the pixel data runs past the end of the file";
constexpr const char *FMT_BMP_TC_MEMORY = "BMP: out of memory";
// Rows start at multiples of 4 bytes, as in the indexed files.
constexpr int64_t FMT_BMP_TC_ROW_ALIGN = 4;
// Where the masks stand: right after a 40-byte header (read by bit-field
// compressions only), or inside the 108- and 124-byte headers.
constexpr size_t FMT_BMP_TC_MASKS_AT = 40; // from the information header's start
// In the order red, green, blue, alpha. bmp_tc_masks reads the first three or all four.
constexpr size_t FMT_BMP_TC_MASK_COUNT = 4;
// The masks of the layouts without bit fields.
constexpr uint32_t FMT_BMP_TC_MASKS_555[3] = {0x7C00, 0x03E0, 0x001F};
// Used for 24 and 32 bits alike. The bytes blue, green, red read as a little-endian number give
// 0xRRGGBB; at 32 bits the top byte falls under no mask and is ignored.
constexpr uint32_t FMT_BMP_TC_MASKS_888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// What the headers of a truecolour BMP say.
struct BmpTcLayout {
    int64_t width, height;
    bool top_down;
    uint32_t bits, compression;
    // After bmp_tc_masks the colour masks are not empty, no two masks overlap and none reaches
    // outside the pixel.
    uint32_t mask[FMT_BMP_TC_MASK_COUNT]; // red, green, blue, alpha (0: none)
    uint64_t data_at;
};

// One channel's place in a pixel.
struct BmpTcChannel {
    uint32_t mask;
    // shift is the number of bits below the channel, width the number of bits in it. A width of 0
    // marks an absent channel, which must not be passed to bmp_tc_value.
    int shift, width;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The headers' fields, before the masks.
static int bmp_tc_fields(const uint8_t *bytes, size_t size, BmpTcLayout *layout,
                         uint32_t *info_size, const char **reason) {
    FmtBmpHeaders headers;
    if (!fmt_bmp_read_headers(bytes, size, &headers, reason)) return 0;
    layout->width = headers.width;
    layout->height = headers.height;
    layout->top_down = headers.top_down;
    layout->bits = headers.bits;
    layout->compression = headers.compression;
    layout->data_at = headers.data_at;
    *info_size = headers.info_size;
    return 1;
}

// Whether the mask is one run of set bits.
static bool bmp_tc_contiguous(uint32_t mask) {
    // Tested first because __builtin_ctz is undefined for 0.
    if (!mask) return false;
    // With its trailing zeros removed, a single run is 2^n - 1 and shares no bit with the number
    // after it: 0x03E0 becomes 0x1F, and 0x1F & 0x20 is 0. 0x05 stays 5, and 5 & 6 is 4, so it is
    // rejected. A full 32-bit mask wraps to 0 and passes.
    const uint32_t low = mask >> __builtin_ctz(mask);
    return (low & (low + 1)) == 0;
}

// The masks the layout's compression and depth give.
static int bmp_tc_masks(const uint8_t *bytes, size_t size, uint32_t info_size, BmpTcLayout *layout,
                        const char **reason) {
    // Clears alpha too, so the paths that set three masks leave it as none.
    std::memset(layout->mask, 0, sizeof layout->mask);
    if (layout->compression == FMT_BMP_RGB) {
        const uint32_t *own = layout->bits == 16 ? FMT_BMP_TC_MASKS_555 : FMT_BMP_TC_MASKS_888;
        std::copy(own, own + 3, layout->mask);
        return 1;
    }
    // A fourth mask is read when the compression asks for alpha or the header is long enough to
    // have a field for it. A 40-byte header with plain bit fields has three.
    const size_t count =
        layout->compression == FMT_BMP_ALPHABITFIELDS || info_size >= FMT_BMP_V4_SIZE
            ? FMT_BMP_TC_MASK_COUNT
            : 3;
    const size_t at = FMT_BMP_INFO_AT + FMT_BMP_TC_MASKS_AT;
    // The masks start at 14 + 40 = 54, so the file needs 66 bytes for three and 70 for four. After
    // a 40-byte header they lie outside what the header reader has checked.
    if (size < at + 4 * count) return fmt_refuse(reason, FMT_BMP_TC_MASKS);
    for (size_t i = 0; i < count; i++)
        layout->mask[i] = fmt_le32(bytes + at + 4 * i);
    // The largest value a pixel can have, 65535 for 16 bits. A mask above it would pick bits that
    // the pixel does not have.
    const uint64_t room = layout->bits == 32 ? UINT32_MAX : (uint64_t{1} << layout->bits) - 1;
    uint32_t seen = 0;
    for (size_t i = 0; i < FMT_BMP_TC_MASK_COUNT; i++) {
        const uint32_t mask = layout->mask[i];
        // Only alpha may be empty; an empty red, green or blue fails bmp_tc_contiguous.
        if (i == 3 && mask == 0) break; // no alpha
        if (!bmp_tc_contiguous(mask) || mask > room || (mask & seen))
            return fmt_refuse(reason, FMT_BMP_TC_BAD_MASK);
        seen |= mask;
    }
    return 1;
}

// The mask must be one run of bits or 0. Then the count of set bits is the channel's width.
static BmpTcChannel bmp_tc_channel(uint32_t mask) {
    if (!mask) return {.mask = 0, .shift = 0, .width = 0};
    const int shift = __builtin_ctz(mask);
    return {.mask = mask, .shift = shift, .width = __builtin_popcount(mask)};
}

// A channel's value widened or narrowed to 8 bits by repeating its bits
// (5 bits abcde become abcdeabc).
static uint8_t bmp_tc_value(uint32_t pixel, const BmpTcChannel &c) {
    const uint32_t value = (pixel & c.mask) >> c.shift;
    // A wider channel keeps its top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (c.width >= 8) return static_cast<uint8_t>(value >> (c.width - 8));
    uint32_t out = 0;
    int filled = 0;
    // Needs a width of at least 1, or filled would not grow and the loop would not end. For the 5
    // bits 10010 two rounds give 1001010010, and dropping the lowest 2 leaves 10010100, or 148.
    // Zero stays 0 and a full channel becomes 255.
    while (filled < 8) {
        out = out << c.width | value;
        filled += c.width;
    }
    return static_cast<uint8_t>(out >> (filled - 8));
}

// Checks depth and compression before the masks, since bmp_tc_masks relies on both to pick the
// mask source and the pixel's range.
static int bmp_tc_parse(const uint8_t *bytes, size_t size, BmpTcLayout *layout,
                        const char **reason) {
    uint32_t info_size = 0;
    if (!bmp_tc_fields(bytes, size, layout, &info_size, reason)) return 0;
    if (layout->bits != 16 && layout->bits != 24 && layout->bits != 32)
        return fmt_refuse(reason, FMT_BMP_TC_DEPTH);
    const uint32_t compression = layout->compression;
    const bool fields = compression == FMT_BMP_BITFIELDS || compression == FMT_BMP_ALPHABITFIELDS;
    // Bit fields go with 16 or 32 bits; at 24 bits only uncompressed data without masks is
    // accepted.
    if (compression != FMT_BMP_RGB && !(fields && layout->bits != 24))
        return fmt_refuse(reason, FMT_BMP_TC_COMPRESSION);
    return bmp_tc_masks(bytes, size, info_size, layout, reason);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int fmt_bmp_is_truecolour(const uint8_t *bytes, size_t size) {
    BmpTcLayout layout = {};
    uint32_t info_size = 0;
    // Looks at the headers alone. A file with a truecolour depth but an unsupported compression or
    // bad masks still counts, and the reader then gives the reason.
    if (!bmp_tc_fields(bytes, size, &layout, &info_size, nullptr)) return 0;
    return layout.bits == 16 || layout.bits == 24 || layout.bits == 32;
}

int fmt_bmp_read_truecolour(const uint8_t *bytes, size_t size, FmtTruecolourImage *image,
                            const char **reason) {
    *image = {};
    BmpTcLayout layout = {};
    if (!bmp_tc_parse(bytes, size, &layout, reason)) return 0;
    if (!fmt_check_size(layout.width, layout.height, FMT_MAX_PIXELS, FMT_BMP_TC_SIZE, reason))
        return 0;
    const int64_t pixel_bytes = layout.bits / 8;
    // 3 pixels of 24 bits are 9 bytes, so (9 + 3) / 4 * 4 = 12 from row to row.
    const int64_t stride = (layout.width * pixel_bytes + FMT_BMP_TC_ROW_ALIGN - 1) /
                           FMT_BMP_TC_ROW_ALIGN * FMT_BMP_TC_ROW_ALIGN;
    const uint64_t available = size > layout.data_at ? size - layout.data_at : 0;
    // The last row needs no padding: with that stride of 12, two rows take 12 + 9 = 21 bytes.
    // Passing this keeps each read in the pixel loop inside the file, and it comes before the
    // allocation so that a short file cannot ask for a large one.
    if (static_cast<uint64_t>(stride * (layout.height - 1) + layout.width * pixel_bytes) >
        available)
        return fmt_refuse(reason, FMT_BMP_TC_DATA);
    FmtTruecolourImage read = {.width = static_cast<int32_t>(layout.width),
                               .height = static_cast<int32_t>(layout.height),
                               .rgba = {},
                               .alpha = false};
    // Even an image within the limits may need more memory than there is, so a failed allocation
    // is turned into a reason like the other failures.
    try {
        read.rgba.resize(static_cast<size_t>(layout.width * layout.height * FMT_RGBA_SIZE));
    } catch (const std::bad_alloc &) {
        return fmt_refuse(reason, FMT_BMP_TC_MEMORY);
    }
    const BmpTcChannel red = bmp_tc_channel(layout.mask[0]), green = bmp_tc_channel(layout.mask[1]),
                       blue = bmp_tc_channel(layout.mask[2]),
                       alpha = bmp_tc_channel(layout.mask[3]);
    bool any_alpha = false;
    for (int64_t row = 0; row < layout.height; row++) {
        const uint8_t *line = bytes + layout.data_at + row * stride;
        // Bottom-up files start with the image's last row; the output always runs from the top.
        const int64_t y = layout.top_down ? row : layout.height - 1 - row;
        uint8_t *out = read.rgba.data() + y * layout.width * FMT_RGBA_SIZE;
        for (int64_t x = 0; x < layout.width; x++, out += FMT_RGBA_SIZE) {
            const uint8_t *at = line + x * pixel_bytes;
            uint32_t pixel = 0;
            // Builds the little-endian pixel from its last byte down. The 16-bit bytes 1F 7C
            // become 0x7C1F, which in the 5-bit layout is red 31, green 0, blue 31, and so 255, 0,
            // 255.
            for (int64_t b = pixel_bytes - 1; b >= 0; b--)
                pixel = pixel << 8 | at[b];
            out[0] = bmp_tc_value(pixel, red);
            out[1] = bmp_tc_value(pixel, green);
            out[2] = bmp_tc_value(pixel, blue);
            // Without an alpha mask the channel's width is 0, so bmp_tc_value must be skipped.
            out[3] = alpha.mask ? bmp_tc_value(pixel, alpha) : FMT_ALPHA_OPAQUE;
            // One pixel with alpha above 0 is enough to take the whole channel as real.
            any_alpha = any_alpha || (alpha.mask && out[3] != 0);
        }
    }
    read.alpha = alpha.mask != 0;
    if (read.alpha && !any_alpha) {
        // An alpha mask over nothing but zeros: the writer left the channel
        // unused, not the image invisible.
        for (size_t i = 3; i < read.rgba.size(); i += FMT_RGBA_SIZE)
            read.rgba[i] = FMT_ALPHA_OPAQUE;
        read.alpha = false;
    }
    *image = std::move(read);
    return 1;
}
