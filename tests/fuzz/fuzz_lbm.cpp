// Fuzz target "lbm": an LBM (IFF PBM or ILBM) file as the LBM codec reads it.
//
// Input: the file. Promises: a refused file has a reason and leaves the image
// empty; a file read is a valid image, which the writer takes in the form it
// was read in, and the file it writes reads back to the same pixels, palette,
// transparent index and form.
#include "formats/lbm.hpp"
#include "tests/fuzz/fuzz.hpp"

HS_FUZZ_TARGET(lbm) {
    FmtIndexedImage image;
    FmtLbmForm form;
    const char *reason = nullptr;
    if (!fmt_lbm_read(data, size, &image, &form, &reason)) {
        if (!reason) fuzz_fail("a refused LBM without a reason");
        if (!image.pixels.empty() || !image.palette.empty()) fuzz_fail("a refused LBM left pixels");
        return 0;
    }
    if (!fmt_image_valid(image, nullptr)) fuzz_fail("an LBM read into an image that is not valid");
    std::vector<uint8_t> out;
    if (!fmt_lbm_write(image, form, &out, &reason)) fuzz_fail("an LBM read that does not write");
    FmtIndexedImage again;
    FmtLbmForm again_form;
    if (!fmt_lbm_read(out.data(), out.size(), &again, &again_form, &reason))
        fuzz_fail("an LBM written that does not read");
    if (again.width != image.width || again.height != image.height ||
        again.pixels != image.pixels || again.palette != image.palette ||
        again.transparent != image.transparent)
        fuzz_fail("an LBM written reads back otherwise");
    if (again_form.kind != form.kind || again_form.compressed != form.compressed ||
        again_form.planes < form.planes)
        fuzz_fail("an LBM written reads back in another form");
    return 0;
}
