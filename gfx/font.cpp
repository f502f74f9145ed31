// Fonts and text: the font table, stored records, text and label output.
#include "gfx/font.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "gfx/draw.hpp"
#include "gfx/font_internal.hpp"
#include "gfx/raster.hpp"
#include "gfx/workstation.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// Byte positions of the stored header's fields.
constexpr int FONT_AT_FONT_ID = 0;
constexpr int FONT_AT_SIZE = 2;
constexpr int FONT_AT_NAME = 4;
constexpr int FONT_AT_FIRST = 36; // first_char; sixteen 16-bit values up to flags
constexpr int FONT_AT_FLAGS = 66;
constexpr int FONT_AT_FORM_WIDTH = 80;
constexpr int FONT_AT_FORM_HEIGHT = 82;
constexpr int FONT_WORDS_FROM_FIRST = 16;

// The tallest cell a stored record may have; an open screen lower than that
// lowers it to its own height.
constexpr int FONT_HEIGHT_MAX = 255;

constexpr int FONT_CHECK_MARK = 8;   // code of the check mark glyph
constexpr int FONT_SPACE_INDEX = 32; // glyph index that is never underlined

// The rendered text never needs more than the largest screen.
constexpr int FONT_BUFFER_W = 800;
constexpr int FONT_BUFFER_H = 600;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The part of the drawing surface that one text output can change: screen
// columns x1..x2 and rows y1..y2, inclusive. Pixels outside it are clipped
// away by the copy, so the buffer holds only this part.
struct TextWindow {
    int x1, y1, x2, y2;
};

// One string being rendered: the font, the effects, where its rows land.
struct TextRun {
    const FontHeader *font;
    int effects;
    int clip_x2; // glyph pixels stay left of this column
    int top;     // screen row of the first rendered glyph row
    int skip;    // glyph rows above row 0, not rendered
    TextWindow window;
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

int16_t gfx_font_count = 0;
int16_t gfx_font_index = 0;
const FontHeader *gfx_font = nullptr;

static struct {
    FontHeader *slots[FONT_MAX];                   // installed fonts by number
    FontHeader headers[FONT_MAX];                  // header storage, handed out to slots
    bool header_used[FONT_MAX];                    // storage entries in use
    std::unique_ptr<uint8_t[]> owned[FONT_MAX];    // file bytes of loaded fonts, by storage entry
    uint8_t buffer[FONT_BUFFER_W * FONT_BUFFER_H]; // rendered text, one window at a time
    uint64_t pixels_read;                          // glyph pixels text output looked at
} fonts;

// ---------------------------------------------------------------------------
// Internal helpers: stored records
// ---------------------------------------------------------------------------

static int16_t font_read16(const uint8_t *at, bool big_endian) {
    const int value = big_endian ? (at[0] << 8) | at[1] : at[0] | (at[1] << 8);
    return static_cast<int16_t>(value);
}

static void font_swap_at(uint8_t *at) {
    std::swap(at[0], at[1]);
}

static bool font_is_big_endian(const uint8_t *record) {
    return (font_read16(record + FONT_AT_FLAGS, false) & FONT_FLAG_BIG_ENDIAN) != 0;
}

static int font_glyph_count(int first, int last) {
    return last - first + 1;
}

// Converts a big-endian record to little-endian in place: the 16-bit header
// fields, then the offset table as the converted range gives it.
static void font_convert(uint8_t *record) {
    font_swap_at(record + FONT_AT_FONT_ID);
    font_swap_at(record + FONT_AT_SIZE);
    for (int k = 0; k < FONT_WORDS_FROM_FIRST; k++)
        font_swap_at(record + FONT_AT_FIRST + 2 * k);
    font_swap_at(record + FONT_AT_FORM_WIDTH);
    font_swap_at(record + FONT_AT_FORM_HEIGHT);
    const int first = font_read16(record + FONT_AT_FIRST, false);
    const int last = font_read16(record + FONT_AT_FIRST + 2, false);
    const int entries = font_glyph_count(first, last) + 1;
    for (int k = 0; k < entries; k++)
        font_swap_at(record + FONT_HEADER_SIZE + 2 * k);
}

// Fills a header from a little-endian record and points it into the record.
static void font_decode(FontHeader *font, uint8_t *record) {
    int16_t words[FONT_WORDS_FROM_FIRST];
    for (int k = 0; k < FONT_WORDS_FROM_FIRST; k++)
        words[k] = font_read16(record + FONT_AT_FIRST + 2 * k, false);
    font->font_id = font_read16(record + FONT_AT_FONT_ID, false);
    font->size = font_read16(record + FONT_AT_SIZE, false);
    std::memcpy(font->name, record + FONT_AT_NAME, sizeof font->name);
    font->first_char = words[0];
    font->last_char = words[1];
    font->baseline = words[2];
    std::copy(words + 3, words + 7, font->words_a);
    font->char_width = words[7];
    font->cell_width = words[8];
    std::copy(words + 9, words + 15, font->words_b);
    font->flags = words[15];
    font->record = record;
    font->offsets = record + FONT_HEADER_SIZE;
    font->glyphs = font->offsets + 2 * (font_glyph_count(font->first_char, font->last_char) + 1);
    font->form_width = font_read16(record + FONT_AT_FORM_WIDTH, false);
    font->form_height = font_read16(record + FONT_AT_FORM_HEIGHT, false);
    font->next = nullptr;
}

static int font_height_limit() {
    return gfx_screen_h > 0 && gfx_screen_h < FONT_HEIGHT_MAX ? gfx_screen_h : FONT_HEIGHT_MAX;
}

static int font_free_storage() {
    for (int k = 0; k < FONT_MAX; k++)
        if (!fonts.header_used[k]) return k;
    return -1;
}

static int font_storage_of(const FontHeader *font) {
    return static_cast<int>(font - fonts.headers);
}

// Installs a record, taking over owned (the record's memory, or null).
static int font_install_record(uint8_t *record, std::unique_ptr<uint8_t[]> owned) {
    const int entry = font_free_storage();
    if (gfx_font_count >= FONT_MAX || entry < 0) return -1;
    if (font_is_big_endian(record)) font_convert(record);
    FontHeader *font = &fonts.headers[entry];
    font_decode(font, record);
    fonts.header_used[entry] = true;
    fonts.owned[entry] = std::move(owned);
    const int number = gfx_font_count;
    fonts.slots[number] = font;
    if (number > 0) fonts.slots[number - 1]->next = font;
    gfx_font_count++;
    return number;
}

// ---------------------------------------------------------------------------
// Internal helpers: rendering
// ---------------------------------------------------------------------------

static int font_offset(const FontHeader *font, int index) {
    return font_read16(font->offsets + 2 * index, false);
}

static int font_bit(const FontHeader *font, int row, int x) {
    const uint8_t byte = font->glyphs[row * font->form_width + (x >> 3)];
    return (byte >> (7 - (x & 7))) & 1;
}

// Sets the pixel at screen column x of glyph row r, if it lies in the window.
static void font_paint(const TextRun &run, int x, int r) {
    const int y = run.top + r - run.skip;
    const TextWindow &w = run.window;
    if (x < w.x1 || x > w.x2 || y < w.y1 || y > w.y2) return;
    fonts.buffer[(y - w.y1) * (w.x2 - w.x1 + 1) + (x - w.x1)] =
        static_cast<uint8_t>(gfx_text_colour);
}

// a / b rounded towards minus infinity, for b > 0.
static int font_floor_div(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Where glyph row r of a glyph gw wide starts at pen: glyph column k lands on
// screen column pen + shift + step * k, for k below `columns`, the columns
// left of the clip's x2. The row's advance is shift + step * columns.
struct TextRowPlace {
    int shift, step, columns;
};

static TextRowPlace font_row_place(const TextRun &run, int pen, int gw, int r) {
    TextRowPlace p;
    p.shift = (run.effects & GFX_TEXT_SKEW) ? (run.font->form_height - r) >> 1 : 0;
    p.step = (run.effects & GFX_TEXT_WIDE) ? 2 : 1;
    const int room = run.clip_x2 - pen - p.shift;
    p.columns = room <= 0 ? 0 : std::min(gw, (room + p.step - 1) / p.step);
    return p;
}

static int font_row_advance(const TextRun &run, int pen, int gw, int r) {
    const TextRowPlace p = font_row_place(run, pen, gw, r);
    return p.shift + p.step * p.columns;
}

// Renders glyph row r of the glyph at bitmap position o, gw wide, from column
// pen: only the glyph columns whose pixels can land inside the window are read.
static void font_row(const TextRun &run, int pen, int o, int gw, int r) {
    const bool bold = run.effects & GFX_TEXT_BOLD, light = run.effects & GFX_TEXT_LIGHT;
    const bool wide = run.effects & GFX_TEXT_WIDE;
    const TextRowPlace p = font_row_place(run, pen, gw, r);
    const int origin = pen + p.shift;
    // Column k paints origin + step * k and, wide, the column after it.
    const int first = std::max(0, font_floor_div(run.window.x1 - origin - p.step + 1, p.step));
    const int last = std::min(p.columns - 1, font_floor_div(run.window.x2 - origin, p.step));
    if (first > last) return;
    int prev = 0;
    if (first > 0) prev = font_bit(run.font, r, o + first - 1), fonts.pixels_read++;
    for (int k = first; k <= last; k++) {
        const int bit = font_bit(run.font, r, o + k);
        const int x = origin + p.step * k;
        fonts.pixels_read++;
        if ((bold && prev) || (bit && (!light || ((k + r) & 1) == 0))) font_paint(run, x, r);
        if (wide && bit) font_paint(run, x + 1, r);
        prev = bit;
    }
}

// The glyph rows from..to (inclusive) that land inside the window.
static void font_visible_rows(const TextRun &run, int rows, int *from, int *to) {
    *from = std::max(run.skip, run.window.y1 - run.top + run.skip);
    *to = std::min(rows - 1, run.window.y2 - run.top + run.skip);
}

// Renders one glyph at pen and returns its advance: that of its last row.
static int font_glyph(const TextRun &run, int pen, int index) {
    const FontHeader *font = run.font;
    const int h = font->form_height;
    const int o = font_offset(font, index);
    const int gw = font_offset(font, index + 1) - o;
    const bool underline = run.effects & GFX_TEXT_UNDERLINE;
    const int rows = underline ? h - 1 : h;
    // No row of the glyph reaches past this column (slant and doubled width
    // included), so a glyph wholly left or right of the window is only measured.
    const int reach = pen + (h >> 1) + 2 * gw + 1;
    int from = 0, to = -1;
    if (reach >= run.window.x1 && pen <= run.window.x2) font_visible_rows(run, rows, &from, &to);
    for (int r = from; r <= to; r++)
        font_row(run, pen, o, gw, r);
    const int j = rows > 0 ? font_row_advance(run, pen, gw, rows - 1) : gw;
    if (underline && index != FONT_SPACE_INDEX) {
        const int x1 = std::max(pen, run.window.x1), x2 = std::min(pen + j - 1, run.window.x2);
        for (int x = x1; x <= x2; x++)
            font_paint(run, x, h - 1);
    }
    return j;
}

// Renders the string from x and returns the pen after it.
static int font_string(const TextRun &run, int x, const char *text) {
    const FontHeader *font = run.font;
    int pen = x;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text);
         *c != 0 && pen < run.clip_x2; c++) {
        if (*c < font->first_char || *c > font->last_char) break;
        pen += font_glyph(run, pen, *c - font->first_char);
    }
    return pen;
}

// The extra width a slanted string gets at its end.
static int font_skew_extra(int effects, int h) {
    if (!(effects & GFX_TEXT_SKEW)) return 0;
    const bool bold = effects & GFX_TEXT_BOLD, wide = effects & GFX_TEXT_WIDE;
    const int shift = wide ? (bold ? 1 : 0) : (bold ? 2 : 1);
    return h >> shift;
}

// The surface pixels that a string at (x, top) of rows rows may change.
static TextWindow font_window(int x, int top, int rows) {
    TextWindow w;
    w.x1 = std::max({x, static_cast<int>(gfx_clip.x1), 0});
    w.x2 = std::min({gfx_clip.x2 - 1, gfx_screen_w - 1, w.x1 + FONT_BUFFER_W - 1});
    w.y1 = std::max({top, static_cast<int>(gfx_clip.y1), 0});
    w.y2 = std::min({top + rows - 1, static_cast<int>(gfx_clip.y2), gfx_screen_h - 1,
                     w.y1 + FONT_BUFFER_H - 1});
    return w;
}

// Copies columns w.x1..x2 of the rendered window to the drawing surface with
// one raster copy, which scares the pointer.
static void font_copy_out(int handle, const TextWindow &w, int x2) {
    const RasterForm source = {fonts.buffer, static_cast<int16_t>(w.x2 - w.x1 + 1),
                               static_cast<int16_t>(w.y2 - w.y1 + 1)};
    if (x2 < w.x1) return;
    const short rect[8] = {0,
                           0,
                           static_cast<short>(x2 - w.x1),
                           static_cast<short>(w.y2 - w.y1),
                           static_cast<short>(w.x1),
                           static_cast<short>(w.y1),
                           static_cast<short>(x2),
                           static_cast<short>(w.y2)};
    gfx_copy_raster(handle, GFX_COPY_REPLACE, rect, &source, &gfx_screen_form);
}

// ---------------------------------------------------------------------------
// Public functions: the font table
// ---------------------------------------------------------------------------

int font_install(int, uint8_t *record) {
    return font_install_record(record, nullptr);
}

int font_check_record(const uint8_t *record, int32_t size) {
    if (!record || size < FONT_HEADER_SIZE || size > FONT_FILE_MAX) return 0;
    const bool big = font_is_big_endian(record);
    const int first = font_read16(record + FONT_AT_FIRST, big);
    const int last = font_read16(record + FONT_AT_FIRST + 2, big);
    const int form_width = font_read16(record + FONT_AT_FORM_WIDTH, big);
    const int form_height = font_read16(record + FONT_AT_FORM_HEIGHT, big);
    if (last < first || form_width < 0 || form_height < 1) return 0;
    if (form_height > font_height_limit()) return 0;
    const int32_t entries = font_glyph_count(first, last) + 1;
    const int32_t table_end = FONT_HEADER_SIZE + 2 * entries;
    if (table_end > size || table_end + int32_t{form_width} * form_height > size) return 0;
    int previous = 0;
    for (int k = 0; k < entries; k++) {
        const int offset = font_read16(record + FONT_HEADER_SIZE + 2 * k, big);
        if (offset < previous || offset > form_width * 8) return 0;
        previous = offset;
    }
    return 1;
}

int font_load(int, const char *path) {
    if (gfx_font_count >= FONT_MAX) return -1;
    FILE *file = std::fopen(path, "rb");
    if (!file) return -1;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    std::unique_ptr<uint8_t[]> bytes;
    if (length >= FONT_HEADER_SIZE && length <= FONT_FILE_MAX &&
        std::fseek(file, 0, SEEK_SET) == 0) {
        bytes.reset(new (std::nothrow) uint8_t[length]);
        if (bytes && std::fread(bytes.get(), 1, length, file) != static_cast<size_t>(length))
            bytes.reset();
    }
    std::fclose(file);
    if (!bytes || !font_check_record(bytes.get(), static_cast<int32_t>(length))) return -1;
    uint8_t *record = bytes.get();
    return font_install_record(record, std::move(bytes));
}

int font_unload(int, int number) {
    if (number < FONT_BUILTIN_COUNT || number >= gfx_font_count) return 0;
    const int entry = font_storage_of(fonts.slots[number]);
    fonts.owned[entry].reset();
    fonts.header_used[entry] = false;
    gfx_font_count--;
    for (int k = number; k < gfx_font_count; k++)
        fonts.slots[k] = fonts.slots[k + 1];
    fonts.slots[gfx_font_count] = nullptr;
    if (number <= gfx_font_index) {
        const int current = gfx_font_index == FONT_BUILTIN_COUNT ? 0 : gfx_font_index - 1;
        gfx_select_font(0, current);
    }
    return gfx_font_count;
}

int gfx_select_font(int, int number) {
    if (number < 0 || number >= gfx_font_count) number = 0;
    gfx_font_index = static_cast<int16_t>(number);
    gfx_font = gfx_font_count > 0 ? fonts.slots[number] : nullptr;
    return number;
}

int gfx_text_metrics(int16_t *char_w, int16_t *char_h, int16_t *cell_w, int16_t *cell_h) {
    const FontHeader *font = gfx_font;
    *char_w = font ? font->char_width : 0;
    *char_h = font ? font->form_height : 0;
    *cell_w = font ? font->cell_width : 0;
    *cell_h = font ? font->form_height : 0;
    return 0;
}

uint64_t font_pixels_read() {
    return fonts.pixels_read;
}

void font_swap16(int16_t *value) {
    const uint16_t bits = static_cast<uint16_t>(*value);
    *value = static_cast<int16_t>((bits >> 8) | (bits << 8));
}

void font_reset() {
    for (int k = 0; k < FONT_MAX; k++) {
        fonts.slots[k] = nullptr;
        fonts.header_used[k] = false;
        fonts.owned[k].reset();
    }
    gfx_font_count = 0;
    gfx_select_font(0, 0);
}

// ---------------------------------------------------------------------------
// Public functions: text and labels
// ---------------------------------------------------------------------------

void gfx_draw_text(int handle, int x, int y, const char *text) {
    const FontHeader *font = gfx_font;
    if (!font || !text || x >= gfx_clip.x2) return;
    const int h = font->form_height;
    TextRun run = {font, gfx_text_effects & 0xFF, gfx_clip.x2, y - font->baseline, 0, {}};
    if (run.top < 0) run.skip = -run.top, run.top = 0;
    if (run.skip >= h) return;
    run.window = font_window(x, run.top, h - run.skip);
    const TextWindow &w = run.window;
    if (w.x1 > w.x2 || w.y1 > w.y2) return;
    std::memset(fonts.buffer, gfx_fill_colour, (w.x2 - w.x1 + 1) * (w.y2 - w.y1 + 1));
    int pen = font_string(run, x, text);
    pen += font_skew_extra(run.effects, h);
    font_copy_out(handle, w, std::min(pen - 1, w.x2));
}

void gfx_draw_label(int x, int y, int w, int h, int flags, const char *text) {
    const FontHeader *font = gfx_font;
    if (!font || !text) return;
    if (flags & 0xFF & GFX_LABEL_CENTRE) {
        const int length = static_cast<int>(std::strlen(text));
        x += (w - length * font->cell_width) >> 1;
        y += (h - font->form_height) >> 1;
    }
    gfx_draw_text(gfx_handle, x, y + font->baseline, text);
    if (flags & GFX_LABEL_CHECK) {
        const char mark[2] = {FONT_CHECK_MARK, 0};
        gfx_draw_text(gfx_handle, x, y + font->baseline, mark);
    }
}
