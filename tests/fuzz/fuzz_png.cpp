// Fuzz target "png": a PNG file as the PNG codec reads it through libspng.
//
// Input: the file, read by the indexed and the truecolour reader. Promises:
// a refused file has a reason and leaves the image
// empty; a file read is a valid image, which the writer takes at 8 bits and
// at the fewest bits, and both files it writes read back to the same pixels,
// palette and transparent index.
#include "formats/png.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/fuzz/truecolour.hpp"

HS_FUZZ_TARGET(png) {
    fuzz_truecolour_reader(
        {.format = "PNG", .read = fmt_png_read_truecolour, .is_truecolour = fmt_png_is_truecolour},
        data, size);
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
