// The codecs' first-bytes tests: each knows its own format's files, and no
// other format's, PCX included, nor any prefix too short to tell.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "formats/bmp.hpp"
#include "formats/gif.hpp"
#include "formats/lbm.hpp"
#include "formats/png.hpp"
#include "tests/unit/fmt_codec_support.hpp"

namespace {

using namespace fmt_test;

using FirstBytesTest = int (*)(const uint8_t *, size_t);

TEST(FormatDetection, EachFirstBytesTestKnowsOnlyItsOwnFiles) {
    // The image has 7 colours, so its indices fit in the 3 planes that the ILBM file below is
    // written with (2^3 = 8).
    const FmtIndexedImage image = test_image(5, 3, 7);
    Bytes png, gif, bmp, pbm, ilbm;
    ASSERT_EQ(fmt_png_write(image, 8, &png, nullptr), 1);
    const FmtGifAnimation animation = {.width = 5,
                                       .height = 3,
                                       .global = {},
                                       .background = 0,
                                       .loops = -1,
                                       .frames = {{.image = image}}};
    ASSERT_EQ(fmt_gif_write(animation, &gif, nullptr), 1);
    ASSERT_EQ(fmt_bmp_write(image, &bmp, nullptr), 1);
    ASSERT_EQ(fmt_lbm_write(image, {.kind = FmtLbmKind::pbm}, &pbm, nullptr), 1);
    ASSERT_EQ(fmt_lbm_write(image, {.kind = FmtLbmKind::ilbm, .planes = 3}, &ilbm, nullptr), 1);
    const Bytes pcx = read_bytes(std::string(HS_SOURCE_DIR) + "/samples/shapes.pcx");
    // PCX has no row of its own in the table below. The sample serves only as a foreign file for
    // the four tests, and must hold more than the 128 bytes of a PCX header.
    ASSERT_GT(pcx.size(), 128u);
    const struct {
        const char *name;
        FirstBytesTest test;
        const Bytes *own[2];
    } formats[] = {{"PNG", fmt_png_is, {&png, nullptr}},
                   {"GIF", fmt_gif_is, {&gif, nullptr}},
                   {"BMP", fmt_bmp_is, {&bmp, nullptr}},
                   {"LBM", fmt_lbm_is, {&pbm, &ilbm}}};
    // A failure prints the index in this array: 0 is the PNG file and 5 the PCX one.
    const Bytes *files[] = {&png, &gif, &bmp, &pbm, &ilbm, &pcx};
    for (const auto &format : formats) {
        for (size_t f = 0; f < std::size(files); f++) {
            const Bytes *file = files[f];
            // Files are matched by address, not by content. No entry of files is null, so the
            // nullptr in a format's second slot matches nothing; only LBM, with its PBM and ILBM
            // files, owns two.
            const bool own = file == format.own[0] || file == format.own[1];
            EXPECT_EQ(format.test(file->data(), file->size()), own ? 1 : 0)
                << format.name << " on file " << f;
            // Every prefix shorter than the test's bytes is refused.
            for (size_t length = 0; length < 6; length++)
                EXPECT_EQ(format.test(file->data(), length), 0) << format.name << " " << length;
        }
    }
}

} // namespace
