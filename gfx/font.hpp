// Fonts and text: the font table of up to eight fonts, the stored font record,
// the current font, opaque text output with five effects, and labels.
//
// A stored font record is 88 header bytes, an offset table of 16-bit glyph
// positions and one monochrome bitmap holding all glyphs side by side; its
// 16-bit values are little-endian unless the flags carry the big-endian
// marker. Installed fonts are described by a FontHeader, whose address fields
// are real pointers into the record.
//
// Uses: gfx/workstation (clip rectangle, screen size and form, drawing
// handle), gfx/draw (text colour, fill colour, text effects), gfx/raster (the
// copy of rendered text to the drawing surface). Test seams are in
// gfx/font_internal.
#pragma once
#include <cstdint>

constexpr int FONT_MAX = 8;                  // slots of the font table
constexpr int FONT_BUILTIN_COUNT = 3;        // numbers 0 to 2, never unloaded
constexpr int FONT_HEADER_SIZE = 88;         // bytes of a stored header
constexpr int FONT_FILE_MAX = 32767;         // largest font file font_load accepts
constexpr int FONT_FLAG_BIG_ENDIAN = 0x0400; // in the flags read little-endian

// Text effect bits (gfx_text_effects); any combination.
constexpr int GFX_TEXT_BOLD = 1;      // a pixel is also set where its left neighbour is
constexpr int GFX_TEXT_LIGHT = 2;     // set pixels only where column + row is even
constexpr int GFX_TEXT_SKEW = 4;      // row r shifted right by (height - r) >> 1
constexpr int GFX_TEXT_UNDERLINE = 8; // last row solid across the advance
constexpr int GFX_TEXT_WIDE = 16;     // every column painted twice

// Label flags (tested in the low byte).
constexpr int GFX_LABEL_CHECK = 0x04;  // the check mark, code 8, over the first cell
constexpr int GFX_LABEL_CENTRE = 0x80; // centre the string in the box

// An installed font: the header of its stored record in host order, with the
// address fields and the link as pointers. Field order follows the record.
struct FontHeader {
    int16_t font_id;
    int16_t size;
    char name[32];          // zero-padded, not read by the toolkit
    int16_t first_char;     // lowest code in the font
    int16_t last_char;      // highest code in the font
    int16_t baseline;       // rows from the cell's top down to the baseline row
    int16_t words_a[4];     // kept, not read
    int16_t char_width;     // reported by gfx_text_metrics
    int16_t cell_width;     // label centring, gfx_text_metrics
    int16_t words_b[6];     // kept, not read
    int16_t flags;          // after installation without the big-endian marker
    uint8_t *record;        // the stored record
    const uint8_t *offsets; // offset table: last - first + 2 little-endian entries
    const uint8_t *glyphs;  // glyph bitmap, form_width x form_height bytes
    int16_t form_width;     // bytes per bitmap row
    int16_t form_height;    // bitmap rows, the cell height
    FontHeader *next;       // the font installed after this one; not repaired on unload
};

// Written only by this module: the number of installed fonts, the current
// font's number and header (null while no font is installed).
extern int16_t gfx_font_count;
extern int16_t gfx_font_index;
extern const FontHeader *gfx_font;

// Installs a stored record in place (it is not copied and must stay valid
// while installed); a big-endian record is converted in place first. Returns
// the new font's number, or -1 when eight fonts are installed. The handle is
// not used.
// NOTE: the record is trusted; records from outside go through font_load.
int font_install(int handle, uint8_t *record);
// Reads a font file and installs it. Returns the new number, or -1 (table
// unchanged) when the table is full, the file cannot be read, or it is not a
// sound record (see font_check_record).
int font_load(int handle, const char *path);
// 1 if size bytes hold a sound stored record: at most FONT_FILE_MAX bytes, a
// whole header, last_char not below first_char, a cell from 1 to 255 rows high
// and no higher than the open screen, offset table and bitmap inside the
// bytes, offsets that never decrease and stay inside a bitmap row.
int font_check_record(const uint8_t *record, int32_t size);
// Removes font number (3 or above; a loaded font's memory is freed) and moves
// the later fonts down. Returns the number of fonts left, or 0 when number is
// a built-in font or not installed.
int font_unload(int handle, int number);
// Makes font number current; a number outside the table selects font 0.
// Returns the selected number.
int gfx_select_font(int handle, int number);
// Stores char_width, form_height, cell_width, form_height of the current font;
// returns 0.
int gfx_text_metrics(int16_t *char_w, int16_t *char_h, int16_t *cell_w, int16_t *cell_h);
// Exchanges the two bytes of a 16-bit value in place.
void font_swap16(int16_t *value);

// Draws a zero-terminated string opaquely with the current font, text colour,
// fill colour and effects: x is the first character's left edge, y the
// baseline row. The background takes the fill colour across the advance.
// Edges: clipped to the clip rectangle, except that nothing is drawn at or
// right of its x2 column; rows above row 0 are dropped; a code outside the
// font ends the string. Draws nothing without a current font. Only the glyph
// rows and columns that land inside the clip rectangle are looked at, so a
// string costs its visible pixels and a few steps per character.
void gfx_draw_text(int handle, int x, int y, const char *text);
// Draws a string in the box (x, y, w, h) on gfx_handle's surface, its cell top
// at y; GFX_LABEL_CENTRE centres it (halves rounded down, so a string wider
// than the box starts left of it), GFX_LABEL_CHECK puts the check mark over
// its first cell. Edges as gfx_draw_text.
void gfx_draw_label(int x, int y, int w, int h, int flags, const char *text);
