// Fuzz target "images": a file of any image format as the engine loads it
// (formats/images): a PNG, GIF, BMP or LBM made into the bytes of a PCX,
// merged into an engine, squeezed to 16 colours and encoded again in its
// own format with the squeezed palette.
//
// Input: the file. Promises: a refused file has a reason and gives no
// buffer; a file loaded is a PCX that passes the check and decodes to the
// codec's own pixels, with the file's palette in its first entries (all 8
// bits); the squeezed pixels encode in the file's format and read back as
// the same pixels.
#include <cstring>
#include <memory>
#include <vector>

#include "formats/images.hpp"
#include "formats/pcx.hpp"
#include "palette/imageset.hpp"
#include "palette/operations.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"
#include "palette/state.hpp"
#include "tests/fuzz/fuzz.hpp"

HS_FUZZ_TARGET(images) {
    if (size > INT32_MAX - 1) return 0;
    PalBuffer buffer;
    int32_t made = 0;
    FmtImageOrigin origin;
    const char *reason = nullptr;
    const int32_t length = static_cast<int32_t>(size);
    if (!fmt_image_load_bytes("fuzz.png", data, length, &buffer, &made, &origin, &reason)) {
        if (!reason) fuzz_fail("a refused image without a reason");
        if (buffer) fuzz_fail("a refused image left a buffer");
        return 0;
    }
    if (!fmt_pcx_check(buffer.get(), made)) fuzz_fail("an image loaded that is not a PCX");
    if (origin.kind == FmtImageKind::pcx) return 0; // the fuzz target "pcx"'s
    FmtPcxImage image;
    if (!fmt_pcx_decode(buffer.get(), made, &image, &reason))
        fuzz_fail("an image loaded that does not decode");
    for (int i = 0; i < origin.colours; i++)
        if (image.palette[i][0] != origin.exact[i].r || image.palette[i][1] != origin.exact[i].g ||
            image.palette[i][2] != origin.exact[i].b)
            fuzz_fail("an image loaded without its own palette");
    const int64_t total = int64_t(image.width) * image.height;
    for (int64_t i = 0; i < total; i++)
        if (image.pixels[i] >= origin.colours) fuzz_fail("a pixel outside the file's palette");

    const std::unique_ptr<PalEngine> engine = std::make_unique<PalEngine>();
    pal_take_image_of(*engine, 0, std::move(buffer), made, origin);
    engine->images.count = 1;
    pal_set_target_length(*engine, 16);
    pal_squeeze_reduce(*engine);
    pal_mark_end(*engine);
    std::vector<uint8_t> pixels(static_cast<size_t>(total));
    const ImageSlot &slot = engine->images.slot[0];
    for (int64_t i = 0; i < total; i++)
        pixels[static_cast<size_t>(i)] =
            static_cast<uint8_t>(pal_output_index(*engine, slot.remap[image.pixels[i]]));
    const FmtImageOutput output = {.kind = origin.kind, .png_bits = 8, .origin = &origin};
    std::vector<uint8_t> out;
    if (!fmt_image_encode(output, pixels.data(), image.width, image.height, engine->merged.colour,
                          256, -1, &out, &reason))
        fuzz_fail("squeezed pixels that do not encode");
    PalBuffer again;
    int32_t again_size = 0;
    FmtImageOrigin again_origin;
    if (!fmt_image_load_bytes(nullptr, out.data(), static_cast<int32_t>(out.size()), &again,
                              &again_size, &again_origin, &reason))
        fuzz_fail("an encoded image that does not load");
    FmtPcxImage back;
    if (!fmt_pcx_decode(again.get(), again_size, &back, &reason) || back.width != image.width ||
        back.height != image.height ||
        std::memcmp(back.pixels.get(), pixels.data(), pixels.size()) != 0)
        fuzz_fail("an encoded image that reads back otherwise");
    return 0;
}
