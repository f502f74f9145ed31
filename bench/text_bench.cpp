// Text output: a 255-character string with a font as tall as the screen,
// under a 10 by 10 clip and under the whole screen, and the 8x8 built-in font
// for comparison. Under the small clip a string costs the clip's pixels, not
// the string's; font_pixels_read per iteration is reported beside the time.
#include <benchmark/benchmark.h>

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/font_builtin.hpp"
#include "gfx/draw.hpp"
#include "gfx/font.hpp"
#include "gfx/font_internal.hpp"
#include "gfx/workstation.hpp"
#include "gfx/workstation_internal.hpp"

namespace {

// A memory bitmap as the screen in mode 0, the built-in fonts and a font of
// 200 rows of 8-pixel glyphs (codes 32 to 126) as number 3.
struct Screen {
    std::vector<uint8_t> tall;
    Screen() {
        install_allegro(SYSTEM_NONE, &errno, std::atexit);
        set_color_depth(8);
        gfx_attach_screen(create_bitmap(320, 200));
        gfx_screen_control(GFX_CTL_OPEN, GFX_MODE_320X200);
        font_install(0, font_8x8_record);
        font_install(0, font_8x16_record);
        font_install(0, font_6x6_record);
        const int count = 95, rows = 200, form_width = count;
        tall.assign(88 + 2 * (count + 1) + form_width * rows, 0);
        auto put16 = [this](int at, int v) { tall[at] = v & 0xFF, tall[at + 1] = v >> 8 & 0xFF; };
        put16(36, 32), put16(38, 126), put16(40, 150), put16(50, 8), put16(52, 8);
        put16(80, form_width), put16(82, rows);
        for (int k = 0; k <= count; k++)
            put16(88 + 2 * k, 8 * k);
        for (size_t i = 88 + 2 * (count + 1); i < tall.size(); i++)
            tall[i] = static_cast<uint8_t>(i * 37);
        font_install(0, tall.data());
    }
};

void draw(benchmark::State &state, int font, bool small_clip) {
    static Screen screen;
    gfx_select_font(0, font);
    gfx_set_text_effects(0, static_cast<int>(state.range(0)));
    const CornerRect clip = {100, 100, 109, 109};
    gfx_set_clip(0, small_clip ? 1 : 0, &clip);
    const std::string text(255, 'A');
    const uint64_t before = font_pixels_read();
    for (auto _ : state)
        gfx_draw_text(0, -1900, 160, text.c_str());
    state.counters["pixels_read"] = benchmark::Counter(
        static_cast<double>(font_pixels_read() - before), benchmark::Counter::kAvgIterations);
    gfx_set_clip(0, 0, nullptr);
    gfx_set_text_effects(0, 0);
}

void BM_TallFontSmallClip(benchmark::State &state) {
    draw(state, 3, true);
}
void BM_TallFontWholeScreen(benchmark::State &state) {
    draw(state, 3, false);
}
void BM_Font8x8WholeScreen(benchmark::State &state) {
    draw(state, 0, false);
}

BENCHMARK(BM_TallFontSmallClip)->Arg(0)->Arg(GFX_TEXT_SKEW | GFX_TEXT_WIDE | GFX_TEXT_BOLD);
BENCHMARK(BM_TallFontWholeScreen)->Arg(0)->Arg(GFX_TEXT_SKEW | GFX_TEXT_WIDE | GFX_TEXT_BOLD);
BENCHMARK(BM_Font8x8WholeScreen)->Arg(0);

} // namespace

BENCHMARK_MAIN();
