// The codecs' common checks of sizes and images.
#include "formats/indexed.hpp"

#include <algorithm>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr const char *FMT_REASON_NO_PIXELS = "the image has no pixels";
constexpr const char *FMT_REASON_TOO_LARGE =
    "the image is larger than 65535 by 65535 or 2^31 pixels";
constexpr const char *FMT_REASON_PIXEL_COUNT = "the image's pixels do not match its size";
constexpr const char *FMT_REASON_PALETTE_LENGTH = "the palette has no entry or more than 256";
constexpr const char *FMT_REASON_INDEX = "a pixel's index lies outside the palette";
constexpr const char *FMT_REASON_TRANSPARENT = "the transparent index lies outside the palette";

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int fmt_refuse(const char **reason, const char *text) {
    // A caller that needs no text passes null; the fixed 0 lets a check set its reason and refuse
    // in one return statement.
    if (reason) *reason = text;
    return 0;
}

int fmt_check_size(int64_t width, int64_t height, int64_t can_hold, const FmtSizeReasons &texts,
                   const char **reason) {
    if (width < 1 || height < 1) return fmt_refuse(reason, texts.empty);
    // The product needs its own test: 65535 by 65535 passes the side limits but gives 4294836225
    // pixels, over 2^31.
    if (width > FMT_MAX_SIDE || height > FMT_MAX_SIDE || width * height > FMT_MAX_PIXELS)
        return fmt_refuse(reason, texts.too_large);
    if (width * height > can_hold) return fmt_refuse(reason, texts.too_short);
    return 1;
}

int fmt_image_valid(const FmtIndexedImage &image, const char **reason) {
    if (image.width < 1 || image.height < 1) return fmt_refuse(reason, FMT_REASON_NO_PIXELS);
    // Widening the width first keeps the product out of 32 bits, where 65536 by 65536 would
    // overflow before the limits below are tested.
    const int64_t count = int64_t{image.width} * image.height;
    if (image.width > FMT_MAX_SIDE || image.height > FMT_MAX_SIDE || count > FMT_MAX_PIXELS)
        return fmt_refuse(reason, FMT_REASON_TOO_LARGE);
    if (static_cast<int64_t>(image.pixels.size()) != count)
        return fmt_refuse(reason, FMT_REASON_PIXEL_COUNT);
    const size_t colours = image.palette.size();
    if (colours < 1 || colours > FMT_MAX_COLOURS)
        return fmt_refuse(reason, FMT_REASON_PALETTE_LENGTH);
    // The tests above leave at least one pixel and one palette entry here, and this scan of every
    // pixel runs after the cheaper ones.
    if (static_cast<size_t>(fmt_largest_index(image)) >= colours)
        return fmt_refuse(reason, FMT_REASON_INDEX);
    if (image.transparent < -1 || image.transparent >= static_cast<int>(colours))
        return fmt_refuse(reason, FMT_REASON_TRANSPARENT);
    return 1;
}

int fmt_largest_index(const FmtIndexedImage &image) {
    // max_element returns end() for an empty range, which must not be dereferenced.
    if (image.pixels.empty()) return 0;
    return *std::max_element(image.pixels.begin(), image.pixels.end());
}

int fmt_bits_for(int largest) {
    // Tries the widths in rising order: 3 fails 3 < 2 but passes 3 < 4, so it gives 2; 4 gives 4,
    // and 16 fails all three and gives 8.
    for (int bits : {1, 2, 4})
        if (largest < 1 << bits) return bits;
    return 8;
}
