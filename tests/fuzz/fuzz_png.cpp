// Fuzz target "png": a PNG file as the PNG codec reads it through libspng.
//
// Input: the file, read by the indexed and the truecolour reader. Promises:
// a refused file has a reason and leaves the image
// empty; a file read is a valid image, which the writer takes at 8 bits and
// at the fewest bits, and both files it writes read back to the same pixels,
// palette and transparent index.
#include "formats/png.hpp"
#include "tests/fuzz/fuzz.hpp"

// The truecolour reader on the same bytes: a refused file has a reason and
// no pixels; a file read has 4 bytes a pixel of its size, which convert into
// a valid indexed image of their own colours and, at another cut, of the
// nearest entries of a small palette, each pixel below the cut at the
// transparent index.
static void fuzz_png_truecolour(const uint8_t *data, size_t size) {
    FmtTruecolourImage image;
    const char *reason = nullptr;
    if (!fmt_png_read_truecolour(data, size, &image, &reason)) {
        if (!reason) fuzz_fail("a refused truecolour PNG without a reason");
        if (!image.rgba.empty()) fuzz_fail("a refused truecolour PNG left pixels");
        return;
    }
    if (!fmt_png_is_truecolour(data, size)) fuzz_fail("a truecolour PNG read that is not one");
    if (static_cast<int64_t>(image.rgba.size()) !=
        int64_t{image.width} * image.height * FMT_RGBA_SIZE)
        fuzz_fail("a truecolour PNG whose pixels do not match its size");
    const FmtRgb8 palette[3] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 90}};
    FmtTruecolourPlan plans[2] = {};
    plans[1].alpha_cut = 200;
    plans[1].palette = palette;
    plans[1].palette_length = 3;
    for (const FmtTruecolourPlan &plan : plans) {
        FmtIndexedImage indexed;
        if (!fmt_truecolour_to_indexed(image, plan, &indexed, &reason))
            fuzz_fail("a truecolour PNG that does not convert");
        if (!fmt_image_valid(indexed, nullptr)) fuzz_fail("a converted PNG that is not valid");
        for (size_t i = 0; i < indexed.pixels.size(); i++) {
            const bool clear = image.rgba[i * FMT_RGBA_SIZE + 3] < plan.alpha_cut;
            if (indexed.transparent >= 0 && clear != (indexed.pixels[i] == indexed.transparent))
                fuzz_fail("a converted PNG whose transparency is not the alpha cut's");
        }
    }
}

HS_FUZZ_TARGET(png) {
    fuzz_png_truecolour(data, size);
    FmtIndexedImage image;
    const char *reason = nullptr;
    if (!fmt_png_read(data, size, &image, &reason)) {
        if (!reason) fuzz_fail("a refused PNG without a reason");
        if (!image.pixels.empty() || !image.palette.empty()) fuzz_fail("a refused PNG left pixels");
        return 0;
    }
    if (!fmt_image_valid(image, nullptr)) fuzz_fail("a PNG read into an image that is not valid");
    for (int bits : {8, FMT_PNG_BITS_AUTO}) {
        std::vector<uint8_t> out;
        if (!fmt_png_write(image, bits, &out, &reason)) fuzz_fail("a PNG read that does not write");
        FmtIndexedImage again;
        if (!fmt_png_read(out.data(), out.size(), &again, &reason))
            fuzz_fail("a PNG written that does not read");
        if (again.width != image.width || again.height != image.height ||
            again.pixels != image.pixels || again.palette != image.palette ||
            again.transparent != image.transparent)
            fuzz_fail("a PNG written reads back otherwise");
    }
    return 0;
}
