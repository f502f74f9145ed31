// The image formats.
#include "formats/images.hpp"

const FmtImageFormat *fmt_image_format_of(const uint8_t *bytes, int64_t size) {
    for (const FmtImageFormat &format : FMT_IMAGE_FORMATS)
        if (format.sniff(bytes, size)) return &format;
    return nullptr;
}
