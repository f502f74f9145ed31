// Fuzz target "bmp": a BMP file as the BMP codec reads it.
//
// Input: the file, read by the indexed and the truecolour reader. Promises:
// a refused file has a reason and leaves the image
// empty; a file read is a valid image, which the writer takes, and the file
// it writes reads back to the same pixels and palette.
#include "formats/bmp.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/fuzz/truecolour.hpp"

HS_FUZZ_TARGET(bmp) {
    fuzz_truecolour_reader(
        {.format = "BMP", .read = fmt_bmp_read_truecolour, .is_truecolour = fmt_bmp_is_truecolour},
        data, size);
    FmtIndexedImage image;
    const char *reason = nullptr;
    if (!fmt_bmp_read(data, size, &image, &reason)) {
        if (!reason) fuzz_fail("a refused BMP without a reason");
        if (!image.pixels.empty() || !image.palette.empty()) fuzz_fail("a refused BMP left pixels");
        return 0;
    }
    if (!fmt_image_valid(image, nullptr)) fuzz_fail("a BMP read into an image that is not valid");
    std::vector<uint8_t> out;
    if (!fmt_bmp_write(image, &out, &reason)) fuzz_fail("a BMP read that does not write");
    FmtIndexedImage again;
    if (!fmt_bmp_read(out.data(), out.size(), &again, &reason))
        fuzz_fail("a BMP written that does not read");
    if (again.width != image.width || again.height != image.height ||
        again.pixels != image.pixels || again.palette != image.palette)
        fuzz_fail("a BMP written reads back otherwise");
    return 0;
}
