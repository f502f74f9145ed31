// The work area's picture of a noisy 640x480 image of 256 colours: decoding
// the kept PCX file, and showing it (taking 256 colour entries from the
// allocator, scaling by 4, the raster copy, the strip and the text line), as
// the main loop does after an operation and on Space. On a 320x200 memory
// surface by default; with --window on the program's real window (Allegro's
// windowed mode, which needs an X display, e.g. under xvfb-run), where the
// palette and every drawing reach the X server; with --factor K on a memory
// window K times the screen, where the picture is also drawn at the window's
// resolution.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/font_builtin.hpp"
#include "formats/pcx.hpp"
#include "gfx/font.hpp"
#include "gfx/refresh.hpp"
#include "gfx/workstation.hpp"
#include "gfx/workstation_internal.hpp"
#include "ui/workarea.hpp"

namespace {

constexpr int IMAGE_W = 640, IMAGE_H = 480;

void put16(std::vector<uint8_t> &file, int at, int value) {
    file[static_cast<size_t>(at)] = static_cast<uint8_t>(value & 0xFF);
    file[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(value >> 8);
}

// A 640x480 PCX of noisy pixels, each index above 191 as a run of one, and
// 256 distinct colours.
std::vector<uint8_t> noisy_image() {
    std::vector<uint8_t> file(FMT_PCX_HEADER_SIZE, 0);
    file[FMT_PCX_MANUFACTURER_AT] = FMT_PCX_MANUFACTURER;
    file[FMT_PCX_VERSION_AT] = FMT_PCX_VERSION_5;
    file[FMT_PCX_ENCODING_AT] = FMT_PCX_ENCODING_RLE;
    file[FMT_PCX_BITS_AT] = FMT_PCX_BITS_8;
    file[FMT_PCX_PLANES_AT] = FMT_PCX_PLANES_1;
    put16(file, FMT_PCX_X_MAX_AT, IMAGE_W - 1);
    put16(file, FMT_PCX_Y_MAX_AT, IMAGE_H - 1);
    put16(file, FMT_PCX_LINE_BYTES_AT, IMAGE_W);
    uint32_t state = 12345;
    for (int p = 0; p < IMAGE_W * IMAGE_H; p++) {
        state = state * 1103515245u + 12345u;
        const uint8_t v = static_cast<uint8_t>(state >> 24);
        if (v >= FMT_PCX_RUN_FLAG) file.push_back(FMT_PCX_RUN_OF_ONE);
        file.push_back(v);
    }
    file.push_back(FMT_PCX_PALETTE_MARKER);
    for (int i = 0; i < 256; i++) {
        file.push_back(static_cast<uint8_t>((i & 7) * 32 + 16));
        file.push_back(static_cast<uint8_t>(((i >> 3) & 7) * 32 + 16));
        file.push_back(static_cast<uint8_t>((i >> 6) * 64 + 16));
    }
    return file;
}

// The screen in mode 0, with the fonts start-up installs: on a memory window
// of the given factor, or on the real window. Returns 0 when the window
// cannot be opened.
int open_screen(bool window, int factor) {
    if (install_allegro(window ? SYSTEM_AUTODETECT : SYSTEM_NONE, &errno, atexit) != 0) return 0;
    set_color_depth(8);
    if (!window) gfx_attach_screen(create_bitmap(320 * factor, 200 * factor));
    gfx_screen_control(GFX_CTL_OPEN, GFX_MODE_320X200);
    if (!gfx_open_succeeded()) return 0;
    font_install(gfx_handle, font_8x8_record);
    font_install(gfx_handle, font_8x16_record);
    font_install(gfx_handle, font_6x6_record);
    gfx_select_font(gfx_handle, 0);
    return 1;
}

// The noisy image decoded into *image; false, with the benchmark stopped
// with an error, when it does not decode.
bool decode_noisy(benchmark::State &state, FmtPcxImage *image) {
    const std::vector<uint8_t> file = noisy_image();
    if (fmt_pcx_decode(file.data(), static_cast<int32_t>(file.size()), image, nullptr)) return true;
    state.SkipWithError("the image does not decode");
    return false;
}

// The decoded image as the work area shows it, as the picture `which`.
WorkImage shown(const FmtPcxImage &image, const char *which) {
    return {.pixels = image.pixels.get(),
            .width = image.width,
            .height = image.height,
            .palette = &image.palette[0][0],
            .count = 256,
            .which = which,
            .name = "noisy.pcx"};
}

void BM_DecodeKeptFile(benchmark::State &state) {
    const std::vector<uint8_t> file = noisy_image();
    for (auto _ : state) {
        FmtPcxImage image = {};
        fmt_pcx_decode(file.data(), static_cast<int32_t>(file.size()), &image, nullptr);
        benchmark::DoNotOptimize(image.pixels.get());
    }
}
BENCHMARK(BM_DecodeKeptFile)->Unit(benchmark::kMillisecond);

void BM_ShowPicture(benchmark::State &state) {
    FmtPcxImage image = {};
    if (!decode_noisy(state, &image)) return;
    const WorkImage picture = shown(image, "after");
    for (auto _ : state)
        benchmark::DoNotOptimize(work_show_image(picture));
    work_clear();
}
BENCHMARK(BM_ShowPicture)->Unit(benchmark::kMillisecond);

// What Space costs: the kept file decoded and shown.
void BM_DecodeAndShow(benchmark::State &state) {
    const std::vector<uint8_t> file = noisy_image();
    for (auto _ : state) {
        FmtPcxImage image = {};
        fmt_pcx_decode(file.data(), static_cast<int32_t>(file.size()), &image, nullptr);
        benchmark::DoNotOptimize(work_show_image(shown(image, "before")));
    }
    work_clear();
}
BENCHMARK(BM_DecodeAndShow)->Unit(benchmark::kMillisecond);

// What the window shows of it too: the picture at the window's resolution
// drawn, and the refresh that copies the work area into the window.
void BM_ShowPictureAndRefresh(benchmark::State &state) {
    FmtPcxImage image = {};
    if (!decode_noisy(state, &image)) return;
    const WorkImage picture = shown(image, "after");
    for (auto _ : state) {
        benchmark::DoNotOptimize(work_show_image(picture));
        gfx_refresh();
    }
    work_clear();
}
BENCHMARK(BM_ShowPictureAndRefresh)->Unit(benchmark::kMillisecond);

// A key of + or - with a picture at the window's resolution: drawn again and shown.
void BM_ZoomAndRefresh(benchmark::State &state) {
    FmtPcxImage image = {};
    if (!decode_noisy(state, &image)) return;
    const WorkImage picture = shown(image, "after");
    work_show_image(picture);
    gfx_refresh();
    int step = 1;
    for (auto _ : state) {
        if (!work_zoom(step)) {
            step = -step;
            work_zoom(step);
        }
        gfx_refresh();
    }
    work_clear();
}
BENCHMARK(BM_ZoomAndRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    bool window = false;
    int factor = 1;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--window") == 0) {
            window = true;
        } else if (std::strcmp(argv[i], "--factor") == 0 && i + 1 < argc) {
            factor = std::atoi(argv[++i]);
            if (factor < 1 || factor > GFX_SCALE_MAX) factor = 1;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (!open_screen(window, factor)) {
        std::fprintf(stderr, "workarea_bench: cannot open the screen: %s\n", allegro_error);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
