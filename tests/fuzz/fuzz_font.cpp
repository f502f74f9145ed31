// Fuzz target "font": a stored font record, as a font file holds it.
//
// The record is checked as it stands (an exact-size copy) and loaded from a
// file as the program loads fonts; the two must agree. A loaded font then
// draws every code it has, and codes outside it, with every text effect at
// positions on and past each edge of the screen and of a small clip, and as
// centred and checked labels; finally it is unloaded and the table must be
// back to the built-in fonts.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/draw.hpp"
#include "gfx/font.hpp"
#include "gfx/workstation.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

constexpr int FUZZ_EFFECTS = 32; // every combination of the five effect bits

// A file of this process's own for the record: in TMPDIR, else in memory
// (/dev/shm) where there is such a folder, so that a busy disk does not make
// an input slow, else in /tmp.
const std::string &record_path() {
    static const std::string path = [] {
        const char *tmpdir = std::getenv("TMPDIR");
        std::string dir = tmpdir && *tmpdir ? tmpdir : "/tmp";
        if (!(tmpdir && *tmpdir) && access("/dev/shm", W_OK) == 0) dir = "/dev/shm";
        return dir + "/hs_fuzz_font_" + std::to_string(getpid()) + ".fnt";
    }();
    return path;
}

bool write_record(const uint8_t *data, size_t size) {
    std::FILE *file = std::fopen(record_path().c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Codes first to last of the font (at most 255, never 0), then one code
// below and one above it.
std::string every_code(const FontHeader *font) {
    std::string text;
    for (int c = std::max<int>(font->first_char, 1); c <= font->last_char && c <= 255; c++)
        text += static_cast<char>(c);
    return text;
}

// The text at and past each edge of the clip: left of it, across its left
// edge, at its right edge; above, across its top, at and below its bottom.
void draw_at_edges(const FontHeader *font, const std::string &text, const CornerRect &clip) {
    const int h = font->form_height, b = font->baseline;
    const int length = 8 * static_cast<int>(text.size());
    const int xs[] = {clip.x1 - length, clip.x1 - 1, clip.x1, clip.x2 - 1, clip.x2};
    const int ys[] = {clip.y1 + b - h, clip.y1 + b - 1, clip.y1 + b, clip.y2 + b, clip.y2 + b + 1};
    gfx_set_clip(0, 1, &clip);
    for (int x : xs)
        for (int y : ys)
            gfx_draw_text(0, x, y, text.c_str());
    gfx_set_clip(0, 0, nullptr);
}

void draw_everywhere(const FontHeader *font, const std::string &text) {
    const CornerRect screen = {0, 0, 319, 199}, small = {100, 90, 104, 95};
    const CornerRect corner = {-5, -5, 2, 2};
    for (int e = 0; e < FUZZ_EFFECTS; e++) {
        gfx_set_text_effects(0, e);
        draw_at_edges(font, text, small);
        if (e % 4 == 0) draw_at_edges(font, text, corner);
        if (e % 8 == 0 || e == FUZZ_EFFECTS - 1) draw_at_edges(font, text, screen);
    }
    gfx_set_text_effects(0, 0);
    for (int flags : {0, GFX_LABEL_CENTRE, GFX_LABEL_CHECK, GFX_LABEL_CENTRE | GFX_LABEL_CHECK}) {
        gfx_draw_label(0, 0, 320, 200, flags, text.c_str());
        gfx_draw_label(300, 190, 40, 8, flags, "\x01\x7f\x80\xff");
    }
    int16_t cw = 0, ch = 0, cellw = 0, cellh = 0;
    gfx_text_metrics(&cw, &ch, &cellw, &cellh);
}

} // namespace

HS_FUZZ_TARGET(font) {
    fuzz_start_toolkit();
    const std::vector<uint8_t> bytes(data, data + size);
    const int sound = font_check_record(bytes.data(), static_cast<int32_t>(size));
    if (!write_record(data, size)) fuzz_fail("cannot write the font file");
    const int number = font_load(0, record_path().c_str());
    std::remove(record_path().c_str());
    if ((number >= 0) != (sound == 1)) fuzz_fail("load and check disagree");
    if (number < 0) return 0;
    gfx_select_font(0, number);
    const FontHeader *font = gfx_font;
    draw_everywhere(font, every_code(font));
    const std::string outside = {
        static_cast<char>(font->last_char < 255 ? font->last_char + 1 : 1),
        static_cast<char>(font->first_char > 1 ? font->first_char - 1 : 1)};
    draw_everywhere(font, outside);
    if (font_unload(0, number) != 3 || gfx_font_count != 3) fuzz_fail("unloading left a font");
    return 0;
}
