// The work area: the screen below the menu bar (rows 11 to 199 of the 320 by
// 200 surface). It shows either the list of command keys or one picture: an
// image scaled down to fit, its palette as a strip of swatches, and a line of
// text that names it. The picture's colours come from the colour table: each
// palette entry gets a table entry of its exact colour while the table has
// room (gfx_allocate_exact), and the entries taken are given back when the
// area is cleared or shows something else.
//
// Uses: gfx/workstation (drawing handle, screen form, clip rectangle),
// gfx/raster (the scaled image as one copy), gfx/draw (filled boxes, text and
// fill colours), gfx/font (the 8x8 and 6x6 fonts, labels), gfx/colour (the
// allocator, the used count, the hardware palette), gfx/cursor (keeping the
// pointer off what is drawn), gfx/detail (the picture at the window's
// resolution). Test seams are in ui/workarea_internal.
#pragma once
#include <cstdint>

#include "gfx/types.hpp"

constexpr int WORK_LEFT = 0;
constexpr int WORK_RIGHT = 319; // inclusive
constexpr int WORK_TOP = 11;    // the first row below the menu bar
constexpr int WORK_BOTTOM = 199;
constexpr int WORK_WIDTH = WORK_RIGHT - WORK_LEFT + 1;

constexpr int WORK_MARGIN = 2;            // blank rows around the image, the strip, the text
constexpr int WORK_TEXT_TOP = 190;        // cell top of the text line
constexpr int WORK_SWATCH_COLUMNS = 32;   // swatches in a full row of the strip
constexpr int WORK_SWATCH_MAX_WIDTH = 20; // pixels of a swatch cell when few colours fill a row
constexpr int WORK_SWATCH_HEIGHT = 5;     // rows of a swatch cell; its last row stays blank
constexpr int WORK_PALETTE_MAX = 256;     // entries of a palette shown
constexpr int WORK_TEXT_SIZE = 64;        // bytes of the composed text line

constexpr int WORK_FONT_8X8 = 0; // font numbers as start-up installs them
constexpr int WORK_FONT_6X6 = 2;

// Where a picture goes. All boxes are in screen pixels; the image box has the
// scaled size, the strip box spans the swatches actually drawn.
struct WorkLayout {
    int factor;        // the image is shown as every factor-th pixel of every factor-th row
    Rect image;        // the scaled image, centred in the space above the strip
    int image_space_h; // rows available for the image (from WORK_TOP + WORK_MARGIN on)
    int columns, rows; // the strip's grid (0, 0 for an empty palette)
    int swatch_w;      // pixels of a swatch cell; its last column stays blank
    Rect strip;        // the grid's box, centred across the screen
};

// A picture as plain buffers, owned by the caller and only read.
struct WorkImage {
    const uint8_t *pixels;  // width x height palette indices, row by row, no gaps
    int width, height;      // 1 or more
    const uint8_t *palette; // count triplets of r, g, b, each 0 to 255
    int count;              // palette entries, 1 to 256
    const char *which;      // "after", "before", "view"
    const char *name;       // the file's name, without its folder
};

// The layout of a width x height image with a palette of count entries. The
// factor is the smallest whole number at which the image, its sides rounded
// up (so no pixel row or column is lost), fits the space above the strip;
// every image gets one (4000 x 10: 13, shown as 308 x 1). Images never grow.
// The strip has min(count, 32) columns and count / 32 rows rounded up; a
// swatch is 320 / columns pixels wide, at most 20. Counts above 256 count as
// 256, below 0 as 0; width or height below 1 as 1.
WorkLayout work_layout(int width, int height, int count);

// The coloured box (inclusive corners) of swatch entry in the layout: the
// cell less its last column and its last row. Entries outside 0 to
// columns x rows - 1 give the empty box (0, 0, -1, -1).
CornerRect work_swatch_box(const WorkLayout &layout, int entry);

// The text line of a picture: "which: name, count colours" when every entry
// is shown exactly, else "which: name, shown with exact of count colours".
// A text wider than 40 columns of the 8x8 font is meant for the 6x6 font
// (53 columns); a name that still does not fit loses its start, replaced by
// "...". Writes at most size bytes (size 1 or more) and returns the font
// number to draw it in (WORK_FONT_8X8 or WORK_FONT_6X6).
int work_text(char *out, int size, const char *which, const char *name, int count, int exact);

// Gives back the table entries of the picture shown (the used count returns
// to what it was before the picture took its entries) and fills the work area
// with colour 0. The pointer is kept off the screen while it draws.
void work_clear();

// Clears the work area and writes the command keys in the 8x8 font ("s
// Squeeze", "b Blend", "f Force", "a Augment", "v View", "h About", "q Quit"),
// as many per line as fit with a blank cell of margin on both sides.
void work_show_keys();

// Clears the work area, takes a table entry for every palette entry (the
// exact allocator's rule: an entry of the same 6-bit colour, else a new entry
// while the table has room, else the nearest), applies the palette and draws
// the image by the layout, the strip and the text line. A pixel whose index
// is not below count is drawn in colour 0. Returns the number of palette
// entries shown exactly (their 6-bit colour in their table entry), or
// -1 and draws nothing but the clearing for an image without pixels or
// palette.
int work_show_image(const WorkImage &image);

// ---------------------------------------------------------------------------
// The picture at the window's resolution
// ---------------------------------------------------------------------------
//
// Where the window is larger than the screen (gfx/detail), the image is also
// drawn at the window's own resolution in place of the space above the
// strip: enlarged by the largest whole factor that fits (at most
// WORK_ZOOM_MAX), or shown as every d-th pixel of every d-th row for the
// smallest d that fits, centred; or zoomed, each image pixel a square of
// 1 to WORK_ZOOM_MAX window pixels, around a centre that the arrow keys move.
// The screen itself shows the picture by work_layout whatever the window.

constexpr int WORK_ZOOM_MAX = 16; // window pixels per image pixel, at most
constexpr int WORK_PAN_PARTS = 8; // an arrow key moves the view by this part of its size

// How the picture is looked at: zoom 0 fits it, else zoom window pixels per
// image pixel with the image point centre_x, centre_y (image pixels) in the
// middle of the view, as near as the image's edges allow.
struct WorkView {
    int zoom;
    double centre_x, centre_y;
};

// How a picture is shown: its place leaves room for a strip of room_count
// entries (when more than its own), so that two pictures of one size take the
// same place whatever their palettes; view as above.
struct WorkShow {
    int room_count;
    WorkView view;
};

// Where the window's picture goes, in window pixels of the view (the space
// above the strip, view_w x view_h): the image's pixel (i, j) covers the
// view's pixels from (x + i num / den, y + j num / den) on, num / den of them
// each way (den > 1 shows every den-th pixel); x and y are negative when a
// zoomed image is larger than the view.
struct WorkDetail {
    int view_w, view_h;
    int num, den;
    int x, y;
    int shown_w, shown_h; // the image's size in view pixels
};

// The window's picture of a width x height image in a view of view_w x
// view_h window pixels, looked at by view (its centre cut to what the edges
// allow). Sides below 1 count as 1.
WorkDetail work_detail_layout(int width, int height, int view_w, int view_h, const WorkView &view);

// The sampling step at which the work area shows a width x height image of
// count palette entries, for a reduced copy that keeps what is seen: where
// the window shows the picture at its own resolution, the step of its
// fitting view (work_detail_layout's den, 1 for an image that fits), else
// work_layout's factor.
int work_sampling_step(int width, int height, int count);

// The same as work_show_image(image), the image placed and looked at by how.
// The pixels must stay valid until the work area is cleared or shows
// something else.
int work_show_image(const WorkImage &image, const WorkShow &how);

// How the picture shown is looked at (zoom 0 when none is shown).
WorkView work_view();
// Zooms the window's picture in (step 1) or out (step -1): from the fitting
// view to the next whole factor, from 1 back to the fitting view when that
// is smaller. Returns 1 when the view changed, else 0 (no picture at the
// window's resolution, the end of the range).
int work_zoom(int step);
// Moves a zoomed view by 1 / WORK_PAN_PARTS of its size left, right (dx -1,
// 1), up or down (dy -1, 1), as far as the image's edges allow. Returns 1
// when it moved; -1 when the zoomed image is no larger than the view that
// way, so that there is nothing to move; else 0 (not zoomed, at the edge, no
// picture at the window's resolution).
int work_pan(int dx, int dy);

// Clears the work area and writes text on the text line, centred: in the
// 8x8 font when it fits 40 columns, else in the 6x6 font, cut after 53
// characters. For a picture that cannot be shown.
void work_show_message(const char *text);
