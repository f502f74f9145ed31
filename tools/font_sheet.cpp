// Renders each built-in font's 256 glyphs, a sample line and the five text
// effects through the toolkit's own text output into a PNG sheet:
//
//     font_sheet OUTPUT_DIR     makes the folder, writes font_8x8.png, font_8x16.png
//                               and font_6x6.png into it
//
// The glyphs sit in a 16 by 16 grid, code = row * 16 + column. Allegro runs
// without drivers; the screen is a memory bitmap. Exits 1 if a file cannot be
// written.
#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/font_builtin.hpp"
#include "gfx/draw.hpp"
#include "gfx/font.hpp"
#include "gfx/workstation.hpp"
#include "gfx/workstation_internal.hpp"

namespace {

// Draws three fonts one after another into a single 640 by 480 memory bitmap that serves as the
// toolkit's screen, and saves a cropped copy of it as a palette PNG after each. Since the bitmap
// and the text state are shared, each pass clears the picture, and the samples must leave the text
// effects off. The PNG is built in memory from chunks and written in one go. The three colours are
// palette indices, so they must match the order of the PLTE entries.
constexpr int SHEET_PAPER = 0, SHEET_INK = 1, SHEET_GRID = 2;
constexpr int SHEET_W = 640, SHEET_H = 480;

// ---------------------------------------------------------------------------
// A small PNG writer: 8-bit palette image, stored (uncompressed) deflate.
// ---------------------------------------------------------------------------

uint32_t crc32_of(const std::vector<uint8_t> &bytes, size_t from) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); i++) {
        crc ^= bytes[i];
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    // Highest byte first, as PNG and the zlib checksum need: 640 becomes 00 00 02 80.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
    put32(out, static_cast<uint32_t>(data.size()));
    // Marks the place after the length, because the checksum covers the type and data but not the
    // length.
    const size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32_of(out, from));
}

std::vector<uint8_t> zlib_stored(const std::vector<uint8_t> &raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // A stored block holds at most 65535 bytes. 307680 bytes give four full blocks and one of
    // 45540; empty input still gets its one final block.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        // Deflate wants the length low byte first, unlike put32, followed by its complement.
        z.push_back(n & 0xFF), z.push_back(n >> 8);
        z.push_back(~n & 0xFF), z.push_back((~n >> 8) & 0xFF);
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes. The modulus keeps both sums within 16 bits, so they pack
    // without overlap: the single byte 97 gives 0x00620062.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw)
        a = (a + byte) % 65521, b = (b + a) % 65521;
    put32(z, (b << 16) | a);
    return z;
}

bool write_png(const std::string &path, BITMAP *bmp, int w, int h) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; y++) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < w; x++)
            raw.push_back(static_cast<uint8_t>(getpixel(bmp, x, y)));
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, w), put32(header, h);
    // 8 bits per pixel, colour type 3 (palette), then the standard compression and filter methods
    // and no interlacing.
    header.insert(header.end(), {8, 3, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    put_chunk(png, "PLTE", {255, 255, 255, 0, 0, 0, 160, 160, 160, 200, 0, 0});
    put_chunk(png, "IDAT", zlib_stored(raw));
    put_chunk(png, "IEND", {});
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Closing comes first so that it happens even after a short write; it can also fail while
    // flushing.
    return std::fclose(file) == 0 && ok;
}

// ---------------------------------------------------------------------------
// The sheet
// ---------------------------------------------------------------------------

// Draws the 16 by 16 glyph grid from (0, 0); returns the grid's height.
int draw_grid(BITMAP *bmp, int cell_w, int cell_h, int baseline) {
    // Leaves a grid line and a blank pixel on either side: a cell 8 wide has lines at 0 and 11 and
    // its glyph in 2 to 9.
    const int pitch_x = cell_w + 3, pitch_y = cell_h + 3;
    for (int k = 0; k <= 16; k++) {
        vline(bmp, k * pitch_x, 0, 16 * pitch_y, SHEET_GRID);
        hline(bmp, 0, k * pitch_y, 16 * pitch_x, SHEET_GRID);
    }
    // Code 0 would end the string, so its cell stays empty. Code 65 lands in row 4, column 1.
    for (int code = 1; code < 256; code++) {
        const char text[2] = {static_cast<char>(code), 0};
        gfx_draw_text(0, (code % 16) * pitch_x + 2, (code / 16) * pitch_y + 2 + baseline, text);
    }
    return 16 * pitch_y + 1;
}

// Draws sample lines under the grid; returns the y below them.
int draw_samples(int y, int cell_h, int baseline) {
    const char *lines[] = {"The quick brown fox jumps over", "the lazy dog. 0123456789 !?",
                           "\xC0\xE9\xEE\xF5\xFC\xE7\xF1\xDF \xA9\xB0\xB1\xBD\x80\x8A\x9A\x8C"
                           " \x01\x02\x03\x04\x07\x08 \x0E\x0F"};
    for (const char *line : lines) {
        gfx_draw_text(0, 2, y + baseline, line);
        y += cell_h + 2;
    }
    const int effects[] = {GFX_TEXT_BOLD, GFX_TEXT_LIGHT,
                           GFX_TEXT_SKEW, GFX_TEXT_UNDERLINE,
                           GFX_TEXT_WIDE, GFX_TEXT_BOLD | GFX_TEXT_SKEW | GFX_TEXT_UNDERLINE};
    const char *names[] = {"Bold", "Light", "Skew", "Underline", "Wide", "Bold skew under"};
    for (int k = 0; k < 6; k++) {
        gfx_set_text_effects(0, effects[k]);
        gfx_draw_text(0, 2, y + baseline, names[k]);
        y += cell_h + 2;
    }
    // The effects stay set on the handle and would otherwise carry into the next font's grid.
    gfx_set_text_effects(0, 0);
    return y;
}

bool render_sheet(BITMAP *bmp, int number, const std::string &path) {
    clear_to_color(bmp, SHEET_PAPER);
    gfx_select_font(0, number);
    int16_t char_w, char_h, cell_w, cell_h;
    gfx_text_metrics(&char_w, &char_h, &cell_w, &cell_h);
    const int grid_h = draw_grid(bmp, cell_w, cell_h, gfx_font->baseline);
    const int bottom = draw_samples(grid_h + 4, cell_h, gfx_font->baseline);
    // Room for 34 cells, as the longest sample has 30 characters: with cells 8 wide, 272 beats the
    // grid's 177.
    const int width = std::max(16 * (cell_w + 3) + 1, 17 * cell_w * 2);
    return write_png(path, bmp, std::min(width, SHEET_W), std::min(bottom, SHEET_H));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: font_sheet OUTPUT_DIR\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(argv[1], error);
    install_allegro(SYSTEM_NONE, &errno, atexit);
    // Must precede create_bitmap, which uses the current depth; at 8 bits a pixel is a palette
    // index.
    set_color_depth(8);
    BITMAP *bmp = create_bitmap(SHEET_W, SHEET_H);
    gfx_attach_screen(bmp);
    gfx_screen_control(GFX_CTL_OPEN, GFX_MODE_640X480);
    gfx_set_fill_colour(0, SHEET_PAPER);
    gfx_set_text_colour(0, SHEET_INK);

    // The install order must match the file names below, which share the loop's font number.
    font_install(gfx_handle, font_8x8_record);
    font_install(gfx_handle, font_8x16_record);
    font_install(gfx_handle, font_6x6_record);
    const char *names[] = {"font_8x8.png", "font_8x16.png", "font_6x6.png"};
    int status = 0;
    for (int number = 0; number < 3; number++) {
        const std::string path = std::string(argv[1]) + "/" + names[number];
        if (!render_sheet(bmp, number, path)) {
            std::fprintf(stderr, "font_sheet: cannot write %s\n", path.c_str());
            // The loop goes on, so one failed file does not stop the other sheets.
            status = 1;
        }
    }
    // Detached first, so the toolkit is not left with a destroyed bitmap as its screen.
    gfx_attach_screen(nullptr);
    destroy_bitmap(bmp);
    return status;
}
