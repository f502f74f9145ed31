// The dithers and distances on a 1920x1080 image to the 16 colours of the
// VGA text palette, beside the nearest-colour remap without dithering (kind
// none, rgb), with the finder's exact answers and with its 18-bit cells.
// Each iteration builds its finder, so that every frame starts with an
// empty cache. Two images: a photograph-like field of smooth colour
// and noise (most pixels of a colour of their own), and the same field in
// 216 levels of colour (an indexed image's pixels, what Force is given now).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "palette/dither.hpp"

namespace {

constexpr int WIDTH = 1920, HEIGHT = 1080;

constexpr PalRgb8 VGA16[] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

uint8_t component(double v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Smooth waves of colour with a little noise on top; with levels 6, each
// component is cut to 6 levels (216 colours) as an indexed image's are.
std::vector<PalRgb8> field(int levels) {
    std::vector<PalRgb8> pixels(static_cast<size_t>(WIDTH) * HEIGHT);
    uint32_t state = 2024;
    for (int y = 0; y < HEIGHT; y++)
        for (int x = 0; x < WIDTH; x++) {
            state = state * 1103515245u + 12345u;
            const double noise = static_cast<double>((state >> 16) & 15) - 7.5;
            double r = 128 + 110 * std::sin(x * 0.004 + y * 0.002) + noise;
            double g = 128 + 110 * std::sin(y * 0.005 + 1.0) * std::cos(x * 0.001) + noise;
            double b = 128 + 110 * std::cos((x + y) * 0.003) - noise;
            if (levels > 0) {
                const double step = 255.0 / (levels - 1);
                r = std::round(std::clamp(r, 0.0, 255.0) / step) * step;
                g = std::round(std::clamp(g, 0.0, 255.0) / step) * step;
                b = std::round(std::clamp(b, 0.0, 255.0) / step) * step;
            }
            pixels[static_cast<size_t>(y) * WIDTH + static_cast<size_t>(x)] = {
                component(r), component(g), component(b)};
        }
    return pixels;
}

const std::vector<PalRgb8> &image_of(int64_t which) {
    static const std::vector<PalRgb8> photo = field(0);
    static const std::vector<PalRgb8> indexed = field(6);
    return which == 0 ? photo : indexed;
}

int64_t distinct_colours(const std::vector<PalRgb8> &pixels) {
    std::vector<bool> seen(size_t{1} << 24);
    int64_t count = 0;
    for (const PalRgb8 &c : pixels) {
        const size_t key = size_t{c.r} << 16 | size_t{c.g} << 8 | c.b;
        count += !seen[key];
        seen[key] = true;
    }
    return count;
}

void run(benchmark::State &state, PalDitherKind kind, PalDistance distance,
         PalNearestMode mode = PalNearestMode::exact) {
    const std::vector<PalRgb8> &pixels = image_of(state.range(0));
    std::vector<uint8_t> out(pixels.size());
    const PalDitherImage image = {.pixels = pixels.data(), .width = WIDTH, .height = HEIGHT};
    for (auto _ : state) {
        PalNearest nearest;
        if (!pal_nearest_init(&nearest, VGA16, 16, PalEntryMask{}, distance, mode) ||
            !pal_dither(image, nearest, {.kind = kind, .strength = 1.0f}, out.data())) {
            state.SkipWithError("no memory");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
    state.SetLabel(state.range(0) == 0 ? "photo" : "indexed");
    state.counters["colours"] = static_cast<double>(distinct_colours(pixels));
}

#define HS_DITHER_BENCH(NAME, KIND, DISTANCE)                                                      \
    void NAME(benchmark::State &state) {                                                           \
        run(state, KIND, DISTANCE);                                                                \
    }                                                                                              \
    BENCHMARK(NAME)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)

// Each kind with rgb.
HS_DITHER_BENCH(BM_None_Rgb, PalDitherKind::none, PalDistance::rgb);
HS_DITHER_BENCH(BM_Fs_Rgb, PalDitherKind::fs, PalDistance::rgb);
HS_DITHER_BENCH(BM_Atkinson_Rgb, PalDitherKind::atkinson, PalDistance::rgb);
HS_DITHER_BENCH(BM_SierraLite_Rgb, PalDitherKind::sierra_lite, PalDistance::rgb);
HS_DITHER_BENCH(BM_Bayer2_Rgb, PalDitherKind::bayer2, PalDistance::rgb);
HS_DITHER_BENCH(BM_Bayer4_Rgb, PalDitherKind::bayer4, PalDistance::rgb);
HS_DITHER_BENCH(BM_Bayer8_Rgb, PalDitherKind::bayer8, PalDistance::rgb);
HS_DITHER_BENCH(BM_Positional_Rgb, PalDitherKind::positional, PalDistance::rgb);
// Each distance without dithering, and with the two dithers of the goals.
HS_DITHER_BENCH(BM_None_Oklab, PalDitherKind::none, PalDistance::oklab);
HS_DITHER_BENCH(BM_None_Ciede2000, PalDitherKind::none, PalDistance::ciede2000);
HS_DITHER_BENCH(BM_Fs_Oklab, PalDitherKind::fs, PalDistance::oklab);
HS_DITHER_BENCH(BM_Fs_Ciede2000, PalDitherKind::fs, PalDistance::ciede2000);
HS_DITHER_BENCH(BM_Bayer4_Oklab, PalDitherKind::bayer4, PalDistance::oklab);
HS_DITHER_BENCH(BM_Bayer4_Ciede2000, PalDitherKind::bayer4, PalDistance::ciede2000);

// The slow distances with the finder's 18-bit cells in place of exact answers.
#define HS_DITHER_CELLS_BENCH(NAME, KIND, DISTANCE)                                                \
    void NAME(benchmark::State &state) {                                                           \
        run(state, KIND, DISTANCE, PalNearestMode::cells);                                         \
    }                                                                                              \
    BENCHMARK(NAME)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)

HS_DITHER_CELLS_BENCH(BM_None_Rgb_Cells, PalDitherKind::none, PalDistance::rgb);
HS_DITHER_CELLS_BENCH(BM_None_Oklab_Cells, PalDitherKind::none, PalDistance::oklab);
HS_DITHER_CELLS_BENCH(BM_None_Ciede2000_Cells, PalDitherKind::none, PalDistance::ciede2000);
HS_DITHER_CELLS_BENCH(BM_Fs_Rgb_Cells, PalDitherKind::fs, PalDistance::rgb); // Force's finder
HS_DITHER_CELLS_BENCH(BM_Atkinson_Rgb_Cells, PalDitherKind::atkinson, PalDistance::rgb);
HS_DITHER_CELLS_BENCH(BM_SierraLite_Rgb_Cells, PalDitherKind::sierra_lite, PalDistance::rgb);
HS_DITHER_CELLS_BENCH(BM_Fs_Ciede2000_Cells, PalDitherKind::fs, PalDistance::ciede2000);
HS_DITHER_CELLS_BENCH(BM_Bayer4_Ciede2000_Cells, PalDitherKind::bayer4, PalDistance::ciede2000);

// An indexed image as Force has it: the distinct colours of the 216-level
// field as its palette, and one index per pixel.
struct Indexed {
    std::vector<PalRgb8> palette;
    std::vector<uint8_t> pixels;
};

const Indexed &indexed_image() {
    static const Indexed image = [] {
        Indexed made;
        std::vector<int> slot(size_t{1} << 24, -1);
        for (const PalRgb8 &c : image_of(1)) {
            const size_t key = size_t{c.r} << 16 | size_t{c.g} << 8 | c.b;
            if (slot[key] < 0) {
                slot[key] = static_cast<int>(made.palette.size());
                made.palette.push_back(c);
            }
            made.pixels.push_back(static_cast<uint8_t>(slot[key]));
        }
        return made;
    }();
    return image;
}

// The pattern kinds on an indexed image: the table of each palette entry and
// place, then one look-up per pixel; kind none is the plain remap of
// palette entries that Force does without dithering.
void run_table(benchmark::State &state, PalDitherKind kind) {
    const Indexed &image = indexed_image();
    const int n = pal_dither_pattern_size(kind);
    const int count = static_cast<int>(image.palette.size());
    std::vector<uint8_t> table(static_cast<size_t>(count * n * n)), out(image.pixels.size());
    for (auto _ : state) {
        PalNearest nearest;
        if (!pal_nearest_init(&nearest, VGA16, 16, PalEntryMask{}, PalDistance::rgb) ||
            !pal_dither_pattern_table(image.palette.data(), count, nearest, {kind, 1.0f},
                                      table.data())) {
            state.SkipWithError("no memory");
            break;
        }
        for (int y = 0; y < HEIGHT; y++) {
            const uint8_t *row = image.pixels.data() + static_cast<size_t>(y) * WIDTH;
            uint8_t *to = out.data() + static_cast<size_t>(y) * WIDTH;
            const uint8_t *pattern_row = table.data() + (y % n) * n;
            for (int x = 0; x < WIDTH; x++)
                to[x] = pattern_row[row[x] * n * n + x % n];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(out.size()));
    state.counters["colours"] = count;
}

void BM_Table_None(benchmark::State &state) {
    run_table(state, PalDitherKind::none);
}
void BM_Table_Bayer4(benchmark::State &state) {
    run_table(state, PalDitherKind::bayer4);
}
void BM_Table_Bayer8(benchmark::State &state) {
    run_table(state, PalDitherKind::bayer8);
}
void BM_Table_Positional(benchmark::State &state) {
    run_table(state, PalDitherKind::positional);
}
BENCHMARK(BM_Table_None)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_Bayer4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_Bayer8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_Positional)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
