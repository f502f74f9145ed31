// The truecolour readers' common promises, checked the same way for every
// format that has one.
//
// Uses: formats/truecolour (the image and its conversion), formats/indexed
// (the validity check), tests/fuzz/fuzz (fuzz_fail).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/indexed.hpp"
#include "formats/truecolour.hpp"
#include "tests/fuzz/fuzz.hpp"

// A truecolour reader and the test of whether the bytes are for it, as the
// BMP and PNG codecs declare them.
struct FuzzTruecolourReader {
    const char *format; // the name the broken promises give, "BMP"
    int (*read)(const uint8_t *bytes, size_t size, FmtTruecolourImage *image, const char **reason);
    int (*is_truecolour)(const uint8_t *bytes, size_t size);
};

// The reader on the bytes: a refused file has a reason and no pixels; a file
// read has 4 bytes a pixel of its size, which convert into a valid indexed
// image of their own colours and, at another cut, of the nearest entries of a
// small palette, each pixel below the cut at the transparent index. Calls
// fuzz_fail for a broken promise.
inline void fuzz_truecolour_reader(const FuzzTruecolourReader &reader, const uint8_t *data,
                                   size_t size) {
    const auto fail = [&reader](const char *before, const char *after) {
        fuzz_fail(std::string(before).append(reader.format).append(after).c_str());
    };
    FmtTruecolourImage image;
    const char *reason = nullptr;
    if (!reader.read(data, size, &image, &reason)) {
        if (!reason) fail("a refused truecolour ", " without a reason");
        if (!image.rgba.empty()) fail("a refused truecolour ", " left pixels");
        return;
    }
    if (!reader.is_truecolour(data, size)) fail("a truecolour ", " read that is not one");
    if (static_cast<int64_t>(image.rgba.size()) !=
        int64_t{image.width} * image.height * FMT_RGBA_SIZE)
        fail("a truecolour ", " whose pixels do not match its size");
    const FmtRgb8 palette[3] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 90}};
    FmtTruecolourPlan plans[2] = {};
    plans[1].alpha_cut = 200;
    plans[1].palette = palette;
    plans[1].palette_length = 3;
    for (const FmtTruecolourPlan &plan : plans) {
        FmtIndexedImage indexed;
        if (!fmt_truecolour_to_indexed(image, plan, &indexed, &reason))
            fail("a truecolour ", " that does not convert");
        if (!fmt_image_valid(indexed, nullptr)) fail("a converted ", " that is not valid");
        for (size_t i = 0; i < indexed.pixels.size(); i++) {
            const bool clear = image.rgba[i * FMT_RGBA_SIZE + 3] < plan.alpha_cut;
            if (indexed.transparent >= 0 && clear != (indexed.pixels[i] == indexed.transparent))
                fail("a converted ", " whose transparency is not the alpha cut's");
        }
    }
}
