// The palette engine's per-image work on a noisy 640x480 image of 256
// colours: checking and taking it (counting, clearing, merging), and
// rewriting it through a remap table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/pcx.hpp"
#include "palette/imageset.hpp"
#include "palette/rewrite.hpp"

namespace {

// A 640x480 image of noisy pixels, each index above 191 as a run of one.
std::vector<uint8_t> noisy_image() {
    std::vector<uint8_t> file(FMT_PCX_HEADER_SIZE, 0);
    file[FMT_PCX_MANUFACTURER_AT] = FMT_PCX_MANUFACTURER;
    file[FMT_PCX_VERSION_AT] = FMT_PCX_VERSION_5;
    file[FMT_PCX_ENCODING_AT] = FMT_PCX_ENCODING_RLE;
    file[FMT_PCX_BITS_AT] = FMT_PCX_BITS_8;
    file[FMT_PCX_PLANES_AT] = FMT_PCX_PLANES_1;
    uint32_t state = 12345;
    for (int p = 0; p < 640 * 480; p++) {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed start value gives the same pixels
        // on every run, so timings stay comparable.
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        const uint8_t v = static_cast<uint8_t>(state >> 24);
        // A bare byte this high would be read as a run count, so index 200 takes two bytes: the
        // run of one, then 200. About a quarter of the pixels grow this way.
        if (v >= FMT_PCX_RUN_FLAG) file.push_back(FMT_PCX_RUN_OF_ONE);
        file.push_back(v);
    }
    file.push_back(FMT_PCX_PALETTE_MARKER);
    // The cast wraps modulo 256: entry 0 is 0, 7, 14 and entry 1 is 21, 28, 35.
    for (int i = 0; i < FMT_PCX_PALETTE_SIZE; i++)
        file.push_back(static_cast<uint8_t>(i * 7));
    return file;
}

PalBuffer copy_of(const std::vector<uint8_t> &file) {
    PalBuffer buffer(static_cast<uint8_t *>(std::malloc(file.size())));
    std::memcpy(buffer.get(), file.data(), file.size());
    return buffer;
}

void BM_TakeImage(benchmark::State &state) {
    const std::vector<uint8_t> file = noisy_image();
    const std::unique_ptr<PalEngine> owned = std::make_unique<PalEngine>();
    PalEngine &engine = *owned;
    for (auto _ : state) {
        // The engine is handed a buffer of its own on each pass, so the allocation and copy count
        // in the measured time.
        pal_take_image(engine, 0, copy_of(file), static_cast<int32_t>(file.size()));
        benchmark::DoNotOptimize(engine.merged.length);
    }
    // Throughput is in bytes of the encoded file, not in pixels.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
    pal_free_images(engine);
}
BENCHMARK(BM_TakeImage);

void BM_RewriteImage(benchmark::State &state) {
    const std::vector<uint8_t> file = noisy_image();
    const std::unique_ptr<PalEngine> owned = std::make_unique<PalEngine>();
    PalEngine &engine = *owned;
    for (auto _ : state) {
        state.PauseTiming();
        pal_take_image(engine, 0, copy_of(file), static_cast<int32_t>(file.size()));
        // Reversing the indices changes which ones need a run byte: 0 to 63 become 255 to 192 and
        // gain one, while 192 to 255 become 63 to 0 and can do without.
        for (int v = 0; v < 256; v++)
            engine.images.slot[0].remap[v] = static_cast<int16_t>(255 - v);
        state.ResumeTiming();
        pal_rewrite_image(engine, 0);
        benchmark::DoNotOptimize(engine.images.slot[0].buffer.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
    pal_free_images(engine);
}
BENCHMARK(BM_RewriteImage);

} // namespace

BENCHMARK_MAIN();
