// The image codecs on a 1920x1080 image of 256 colours, beside the PCX pixel
// path: reading from memory and writing to memory, for flat artwork (long
// runs of one colour) and for a dithered photograph (noise).
//
// Arguments: the codec (0 PCX, 1 PNG, 2 GIF, 3 BMP, 4 LBM PBM, 5 LBM ILBM) and
// the picture (0 flat, 1 dithered).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/bmp.hpp"
#include "formats/gif.hpp"
#include "formats/lbm.hpp"
#include "formats/png.hpp"
#include "formats/pcx.hpp"

namespace {

// Both sizes fit the 16-bit PCX header fields that pcx_image fills in byte by byte.
constexpr int32_t WIDTH = 1920, HEIGHT = 1080;
// Indexed by the first benchmark argument, so the order must match the cases in encode and decode.
const char *const CODECS[] = {"PCX", "PNG", "GIF", "BMP", "LBM PBM", "LBM ILBM"};

// Builds the picture from waves and a generator with a fixed seed, so each run codes the same
// pixels and results can be compared.
FmtIndexedImage picture(bool dithered) {
    FmtIndexedImage image = {.width = WIDTH, .height = HEIGHT, .pixels = {}, .palette = {}};
    // Red equals the index, so all 256 entries differ; blue wraps at 256, as entry 40 gives 280 -
    // 256 = 24.
    for (int i = 0; i < 256; i++)
        image.palette.push_back({.r = uint8_t(i), .g = uint8_t(255 - i), .b = uint8_t(i * 7)});
    image.pixels.resize(size_t(WIDTH) * HEIGHT);
    uint32_t noise = 12345;
    for (int32_t y = 0; y < HEIGHT; y++)
        for (int32_t x = 0; x < WIDTH; x++) {
            // The two waves swing by 60 each around 128, so v stays between 8 and 248.
            const double v = 128 + 60 * std::sin(x / 97.0) + 60 * std::cos(y / 61.0 + x / 300.0);
            noise = noise * 1103515245u + 12345u;
            // The top four bits give 0 to 15, so the jitter runs from -8 to 7 and the index stays
            // within 0 to 255. The high bits are used because the low bits of such a generator
            // repeat after short periods.
            const int jitter = dithered ? int(noise >> 28) - 8 : 0;
            const int bands = dithered ? 1 : 16; // flat: 16 wide bands of one colour
            // Integer division rounds down to a multiple of bands: in the flat picture 137 becomes
            // 137 / 16 * 16 = 128, while with bands 1 the value is unchanged.
            const int index = (int(v) + jitter) / bands * bands;
            image.pixels[size_t(y) * WIDTH + size_t(x)] = uint8_t(std::clamp(index, 0, 255));
        }
    return image;
}

FmtPcxImage pcx_image(const FmtIndexedImage &image) {
    // Zeroing the header leaves the minimum x and y at 0, which is why the maximums below are the
    // size less one.
    FmtPcxImage pcx = {};
    pcx.header[FMT_PCX_MANUFACTURER_AT] = FMT_PCX_MANUFACTURER;
    pcx.header[FMT_PCX_VERSION_AT] = FMT_PCX_VERSION_5;
    pcx.header[FMT_PCX_ENCODING_AT] = FMT_PCX_ENCODING_RLE;
    pcx.header[FMT_PCX_BITS_AT] = FMT_PCX_BITS_8;
    pcx.header[FMT_PCX_PLANES_AT] = FMT_PCX_PLANES_1;
    // Low byte first: 1919 is 0x77F, stored as 0x7F and then 0x07.
    pcx.header[FMT_PCX_X_MAX_AT] = uint8_t(WIDTH - 1);
    pcx.header[FMT_PCX_X_MAX_AT + 1] = uint8_t((WIDTH - 1) >> 8);
    pcx.header[FMT_PCX_Y_MAX_AT] = uint8_t(HEIGHT - 1);
    pcx.header[FMT_PCX_Y_MAX_AT + 1] = uint8_t((HEIGHT - 1) >> 8);
    // A count of bytes and not a last position, so nothing is subtracted.
    pcx.header[FMT_PCX_LINE_BYTES_AT] = uint8_t(WIDTH);
    pcx.header[FMT_PCX_LINE_BYTES_AT + 1] = uint8_t(WIDTH >> 8);
    pcx.width = WIDTH;
    pcx.height = HEIGHT;
    pcx.line_bytes = WIDTH;
    pcx.pixels.reset(new uint8_t[image.pixels.size()]);
    // One copy is enough because line_bytes equals the width, so the lines have no padding between
    // them.
    std::memcpy(pcx.pixels.get(), image.pixels.data(), image.pixels.size());
    for (int i = 0; i < 256; i++) {
        pcx.palette[i][0] = image.palette[size_t(i)].r;
        pcx.palette[i][1] = image.palette[size_t(i)].g;
        pcx.palette[i][2] = image.palette[size_t(i)].b;
    }
    return pcx;
}

// The picture encoded by the codec.
std::vector<uint8_t> encode(int codec, const FmtIndexedImage &image) {
    std::vector<uint8_t> out;
    const FmtGifAnimation animation = {.width = WIDTH,
                                       .height = HEIGHT,
                                       .global = {},
                                       .background = 0,
                                       .loops = -1,
                                       .frames = {{.image = image}}};
    switch (codec) {
        case 0: {
            const FmtPcxImage pcx = pcx_image(image);
            std::unique_ptr<uint8_t[]> bytes;
            int32_t size = 0;
            fmt_pcx_encode(pcx, pcx.palette, &bytes, &size);
            // The PCX encoder hands back an array and a size where the other writers fill a
            // vector, so its bytes are copied to give the same result type.
            out.assign(bytes.get(), bytes.get() + size);
            break;
        }
        case 1:
            fmt_png_write(image, 8, &out, nullptr);
            break;
        case 2:
            fmt_gif_write(animation, &out, nullptr);
            break;
        case 3:
            fmt_bmp_write(image, &out, nullptr);
            break;
        case 4:
            fmt_lbm_write(image, {.kind = FmtLbmKind::pbm}, &out, nullptr);
            break;
        default:
            // Eight planes, one per index bit, are what 256 colours need.
            fmt_lbm_write(image, {.kind = FmtLbmKind::ilbm, .planes = 8}, &out, nullptr);
    }
    return out;
}

// Returns the reader's own result, which BM_Read takes as failure when 0. The decoded image is
// local, so building and freeing it is part of each timed read.
int decode(int codec, const std::vector<uint8_t> &file) {
    FmtIndexedImage image;
    FmtGifAnimation animation;
    FmtPcxImage pcx;
    switch (codec) {
        case 0:
            return fmt_pcx_decode(file.data(), int32_t(file.size()), &pcx, nullptr);
        case 1:
            return fmt_png_read(file.data(), file.size(), &image, nullptr);
        case 2:
            return fmt_gif_read(file.data(), file.size(), &animation, nullptr);
        case 3:
            return fmt_bmp_read(file.data(), file.size(), &image, nullptr);
        // Serves codecs 4 and 5 alike: the reader is not told which kind of LBM it gets.
        default:
            return fmt_lbm_read(file.data(), file.size(), &image, nullptr, nullptr);
    }
}

void BM_Write(benchmark::State &state) {
    const int codec = int(state.range(0));
    // Made before the loop, so drawing the picture is not timed.
    const FmtIndexedImage image = picture(state.range(1) != 0);
    size_t size = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> out = encode(codec, image);
        size = out.size();
        // Keeps the compiler from dropping an encoding whose bytes nobody reads.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::string(CODECS[codec]) + ", " + std::to_string(size) + " bytes");
    // An item is a pixel, 2,073,600 per iteration. The 64-bit iteration count comes first in the
    // product, so it is not worked out in 32 bits, which would overflow after 1,035 iterations.
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

void BM_Read(benchmark::State &state) {
    const int codec = int(state.range(0));
    // Encoded once, outside the timing, so the reader is measured on a file from this program's
    // own writer.
    const std::vector<uint8_t> file = encode(codec, picture(state.range(1) != 0));
    for (auto _ : state)
        if (!decode(codec, file)) state.SkipWithError("the file did not read");
    state.SetLabel(CODECS[codec]);
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

// The first list becomes range(0), the codec, and the second range(1), the picture: 6 x 2 = 12
// runs.
BENCHMARK(BM_Write)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

// Stands outside the unnamed namespace because it defines main, which must be in the global one.
BENCHMARK_MAIN();
