// The work area: the command keys, or a picture with its palette and its name.
#include "ui/workarea.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gfx/colour.hpp"
#include "gfx/cursor.hpp"
#include "gfx/detail.hpp"
#include "gfx/draw.hpp"
#include "gfx/font.hpp"
#include "gfx/raster.hpp"
#include "gfx/workstation.hpp"
#include "ui/workarea_internal.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int WORK_BACKGROUND = 0; // colour 0: black in the 320 by 200 mode
constexpr int WORK_INK = 1;        // colour 1: white in the 320 by 200 mode

constexpr int WORK_CELL_8X8 = 8; // pixels of a cell of the 8x8 font, both ways
constexpr int WORK_CELL_6X6 = 6;
constexpr int WORK_COLUMNS_8X8 = WORK_WIDTH / WORK_CELL_8X8; // 40
// The 6x6 font leaves 2 of the 320 pixels over: 53 * 6 = 318.
constexpr int WORK_COLUMNS_6X6 = WORK_WIDTH / WORK_CELL_6X6; // 53

constexpr int WORK_KEYS_TOP = WORK_TOP + WORK_CELL_8X8; // cell top of the first line of keys
constexpr int WORK_KEYS_PITCH = 10;                     // rows from one line of keys to the next
constexpr int WORK_KEYS_LEFT = WORK_CELL_8X8;           // one blank cell of margin
constexpr int WORK_KEYS_COLUMNS = WORK_COLUMNS_8X8 - 2; // margins on both sides
constexpr int WORK_KEYS_GAP = 2;                        // blanks between two keys on a line
// One screen line and its NUL. Lines are broken at WORK_KEYS_COLUMNS, two characters earlier, so
// the text always fits.
constexpr int WORK_KEYS_LINE_SIZE = WORK_COLUMNS_8X8 + 1;

// The squared distance (6-bit units) of an entry shown exactly: none.
constexpr int WORK_SAME_COLOUR = 0;

// Shown in this order, as many to a line as fit. The first four take 9 + 2 + 7 + 2 + 7 + 2 + 9 =
// 38 columns, exactly WORK_KEYS_COLUMNS, so a longer word among them moves "a Augment" to the
// second line.
constexpr const char *WORK_KEYS[] = {"s Squeeze", "b Blend", "f Force", "a Augment",
                                     "v View",    "h About", "q Quit"};
constexpr const char *WORK_ELLIPSIS = "...";

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The drawing attributes the work area changes, kept to be put back.
struct WorkAttributes {
    int16_t text_colour, fill_colour, text_effects, font;
    CornerRect clip;
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static struct {
    int kept_count; // the used count before the picture took its entries; -1: none taken
    // The picture at the window's resolution, while a detail shows it.
    bool detailed;
    // Not a copy: the detail's drawing reads it at each redraw, so the caller must keep the image
    // alive until the work area is cleared or shows something else.
    const uint8_t *pixels; // the caller's image, width x height
    int width, height, count;
    // Copied from work_show_image's local table, which is gone by the time of a later redraw.
    uint8_t map[WORK_PALETTE_MAX]; // palette entry to table entry
    int view_rows;                 // screen rows of its view, from WORK_TOP + WORK_MARGIN on
    WorkView view;
} work = {-1, false, nullptr, 0, 0, 0, {}, 0, {0, 0.0, 0.0}};

// ---------------------------------------------------------------------------
// Internal helpers: drawing
// ---------------------------------------------------------------------------

// Keeps the pointer off the screen, clips to the work area, colour 1 on 0.
static WorkAttributes work_begin() {
    // Taken before the setters below overwrite these values. Every work_begin needs its work_end,
    // which puts them back and shows the pointer again.
    const WorkAttributes saved = {gfx_text_colour, gfx_fill_colour, gfx_text_effects,
                                  gfx_font_index, gfx_clip};
    gfx_scare_mouse();
    const CornerRect area = {WORK_LEFT, WORK_TOP, WORK_RIGHT, WORK_BOTTOM};
    gfx_set_clip(gfx_handle, 1, &area);
    gfx_set_text_colour(gfx_handle, WORK_INK);
    gfx_set_fill_colour(gfx_handle, WORK_BACKGROUND);
    gfx_set_text_effects(gfx_handle, 0);
    return saved;
}

// The pointer comes back last, after the clip and the colours are the caller's again.
static void work_end(const WorkAttributes &saved) {
    gfx_text_colour = saved.text_colour;
    gfx_fill_colour = saved.fill_colour;
    gfx_text_effects = saved.text_effects;
    // With no font loaded there is none to select.
    if (gfx_font_count > 0) gfx_select_font(gfx_handle, saved.font);
    gfx_set_clip(gfx_handle, 1, &saved.clip);
    gfx_unscare_mouse();
}

// Both corners belong to the box. The fill colour is left at WORK_BACKGROUND, as work_begin set
// it, and not at the colour before the call.
static void work_fill(int x1, int y1, int x2, int y2, int colour) {
    const CornerRect box = {static_cast<int16_t>(x1), static_cast<int16_t>(y1),
                            static_cast<int16_t>(x2), static_cast<int16_t>(y2)};
    gfx_set_fill_colour(gfx_handle, colour);
    gfx_fill_rect(gfx_handle, &box);
    gfx_set_fill_colour(gfx_handle, WORK_BACKGROUND);
}

// Gives back the picture's table entries.
static void work_release() {
    // Cutting the table back to its old length drops every entry added after it. The -1 then makes
    // a second call do nothing, so a count is not put back twice.
    if (work.kept_count < 0) return;
    gfx_set_colour_count(work.kept_count);
    work.kept_count = -1;
}

// Draws a line of keys as line number line (0 the first).
static void work_keys_line(const char *text, int line) {
    gfx_draw_label(WORK_KEYS_LEFT, WORK_KEYS_TOP + line * WORK_KEYS_PITCH, 0, 0, 0, text);
}

// ---------------------------------------------------------------------------
// Internal helpers: the picture
// ---------------------------------------------------------------------------

static int work_clamp(int value, int lo, int hi) {
    return value < lo ? lo : value > hi ? hi : value;
}

static int work_ceil_div(int a, int b) {
    // For a of 0 or more and b above 0: 320 by 320 gives 1, 321 by 320 gives 2, and 0 gives 0.
    return (a + b - 1) / b;
}

// Table entries for the palette into map; returns how many are exact.
static int work_allocate(const WorkImage &image, uint8_t *map) {
    // map needs room for image.count entries; work_show_image has already cut the count to
    // WORK_PALETTE_MAX.
    int exact = 0;
    for (int i = 0; i < image.count; i++) {
        const uint8_t *wanted = image.palette + 3 * i;
        const int entry = gfx_allocate_exact(wanted);
        map[i] = static_cast<uint8_t>(entry);
        // The entry is read back because it may hold another colour than the one wanted; only the
        // comparison tells.
        unsigned char got[3];
        gfx_get_colour(entry, got);
        int distance = 0;
        for (int c = 0; c < 3; c++) {
            // Compares the upper six bits of each component, so 255 and 252 (both 63) count as the
            // same, while 255 and 251 (63 and 62) do not.
            const int d = (got[c] >> 2) - (wanted[c] >> 2);
            distance += d * d;
        }
        if (distance <= WORK_SAME_COLOUR) exact++;
    }
    return exact;
}

// Every factor-th pixel of every factor-th row, through the map, as one copy.
static void work_draw_image(const WorkImage &image, const WorkLayout &layout, const uint8_t *map) {
    // The layout rounds the size up, yet the last sample stays inside the image: 641 pixels at
    // factor 3 give 214 columns, and the last reads pixel 213 * 3 = 639.
    const Rect &r = layout.image;
    std::vector<uint8_t> scaled(static_cast<size_t>(r.w) * r.h);
    for (int y = 0; y < r.h; y++) {
        const uint8_t *row = image.pixels + static_cast<size_t>(y) * layout.factor * image.width;
        uint8_t *out = scaled.data() + static_cast<size_t>(y) * r.w;
        for (int x = 0; x < r.w; x++) {
            const uint8_t v = row[x * layout.factor];
            // A pixel value beyond the palette has no map entry and is drawn as background.
            out[x] = v < image.count ? map[v] : WORK_BACKGROUND;
        }
    }
    const RasterForm form = {scaled.data(), r.w, r.h};
    // The source corners, then the destination corners, all inclusive; both boxes have the same
    // size, so nothing is scaled in the copy.
    const int16_t rect[8] = {
        0,   0,   static_cast<int16_t>(r.w - 1),       static_cast<int16_t>(r.h - 1),
        r.x, r.y, static_cast<int16_t>(r.x + r.w - 1), static_cast<int16_t>(r.y + r.h - 1)};
    gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, rect, &form, &gfx_screen_form);
}

static void work_draw_strip(const WorkLayout &layout, int count, const uint8_t *map) {
    // count must be the one the layout was made for, so that each entry has a swatch.
    for (int i = 0; i < count; i++) {
        const CornerRect b = work_swatch_box(layout, i);
        work_fill(b.x1, b.y1, b.x2, b.y2, map[i]);
    }
}

static void work_draw_text(const char *text, int font) {
    // Without the wanted font nothing is drawn, and the rest of the picture still appears.
    if (gfx_font_count <= font) return;
    gfx_select_font(gfx_handle, font);
    const int cell = font == WORK_FONT_6X6 ? WORK_CELL_6X6 : WORK_CELL_8X8;
    // 20 characters of 8 pixels start at (320 - 160) / 2 = 80. A text wider than the area gives a
    // negative start, which becomes 0, and the clip cuts its right end.
    const int x = (WORK_WIDTH - static_cast<int>(std::strlen(text)) * cell) / 2;
    gfx_draw_label(WORK_LEFT + (x < 0 ? 0 : x), WORK_TEXT_TOP, 0, 0, 0, text);
}

// ---------------------------------------------------------------------------
// Internal helpers: the picture at the window's resolution
// ---------------------------------------------------------------------------

// Where a shown side starts in its view: centred when it fits or is not
// zoomed, else with the centre (in view pixels of the image) in the middle,
// as far as the edges allow.
static int work_detail_origin(int shown, int view, double centre, bool zoomed) {
    // With a view of 320, 640 shown pixels and the centre at 320, the origin is 160 - 320 = -160.
    // A centre of 0 would give 160 and is held at 0, so no gap opens at an edge.
    if (shown <= view || !zoomed) return (view - shown) / 2;
    const int origin = static_cast<int>(std::lround(view / 2.0 - centre));
    return work_clamp(origin, view - shown, 0);
}

// The image point in the middle of the view of a layout.
static void work_detail_centre(const WorkDetail &d, double *x, double *y) {
    *x = (d.view_w / 2.0 - d.x) * d.den / d.num;
    *y = (d.view_h / 2.0 - d.y) * d.den / d.num;
}

// Reads the picture and the view from the module state, so that state must be set before the call.
// k multiplies the view both ways, while the image keeps its own size.
static WorkDetail work_detail_now(int k) {
    return work_detail_layout(work.width, work.height, WORK_WIDTH * k, work.view_rows * k,
                              work.view);
}

// The first image column (or row) of each view pixel, -1 outside the image.
static void work_detail_steps(int view, int origin, int shown, const WorkDetail &d,
                              std::vector<int> *out) {
    out->assign(static_cast<size_t>(view), -1);
    // Covers only the part where image and view overlap. At num = 3 the first three view pixels
    // all read column 0; at den = 2 view pixel 1 reads column 2. Multiplying before dividing keeps
    // the steps exact.
    for (int v = std::max(0, origin); v < std::min(view, origin + shown); v++)
        (*out)[static_cast<size_t>(v)] = (v - origin) * d.den / d.num;
}

// The detail's drawing (gfx/detail): the view at the top of the box, black below.
static void work_detail_draw(void *, uint8_t *pixels, int width, int height, int k) {
    // Cleared first, because the loops below skip the pixels outside the image.
    std::memset(pixels, WORK_BACKGROUND, static_cast<size_t>(width) * height);
    if (!work.pixels) return;
    const WorkDetail d = work_detail_now(k);
    std::vector<int> columns, rows;
    // The smaller of view and buffer, so that a buffer smaller than the view is not overrun.
    work_detail_steps(std::min(d.view_w, width), d.x, d.shown_w, d, &columns);
    work_detail_steps(std::min(d.view_h, height), d.y, d.shown_h, d, &rows);
    for (size_t y = 0; y < rows.size(); y++) {
        if (rows[y] < 0) continue;
        const uint8_t *row = work.pixels + static_cast<size_t>(rows[y]) * work.width;
        uint8_t *out = pixels + y * static_cast<size_t>(width);
        for (size_t x = 0; x < columns.size(); x++) {
            if (columns[x] < 0) continue;
            const uint8_t v = row[columns[x]];
            out[x] = v < work.count ? work.map[v] : WORK_BACKGROUND;
        }
    }
}

// Shows the picture just drawn at the window's resolution too, in place of
// its space above the strip, the view rows high.
static void work_detail_begin(const WorkImage &image, const WorkLayout &layout, const uint8_t *map,
                              const WorkShow &how) {
    // A larger room_count means a taller strip and so less height. Pictures with different
    // palettes shown with the same room_count, none of them above it, get views of equal height.
    const int room =
        work_layout(image.width, image.height, std::max(image.count, how.room_count)).image_space_h;
    // All of the state is set before gfx_detail_show, because work_detail_draw takes everything
    // but its buffer from it.
    work.pixels = image.pixels;
    work.width = image.width;
    work.height = image.height;
    work.count = image.count;
    // Copies the whole table, so map must have WORK_PALETTE_MAX entries even for a small palette.
    std::memcpy(work.map, map, WORK_PALETTE_MAX);
    work.view_rows = std::max(1, std::min(room, layout.image_space_h));
    work.view = how.view;
    const int top = WORK_TOP + WORK_MARGIN;
    // The box covers this picture's full space above the strip, which can be taller than
    // view_rows; the drawing leaves the rows below the view black.
    const CornerRect box = {WORK_LEFT, static_cast<int16_t>(top), WORK_RIGHT,
                            static_cast<int16_t>(top + std::max(1, layout.image_space_h) - 1)};
    work.detailed = gfx_detail_show(box, work_detail_draw, nullptr) != 0;
    // When the detail is refused, the plain picture already drawn stays, and the cleared state
    // makes work_zoom and work_pan return 0.
    if (!work.detailed) {
        work.pixels = nullptr;
        work.view = {0, 0.0, 0.0};
        return;
    }
    // The centre as the edges allow it.
    const WorkDetail d = work_detail_now(gfx_scale());
    // Keeps the centre really shown and not the one asked for, so the next pan starts from what is
    // seen.
    if (work.view.zoom > 0) work_detail_centre(d, &work.view.centre_x, &work.view.centre_y);
}

// Looks at the picture by view, when that changes what is seen.
static int work_detail_look(const WorkView &wanted) {
    const int k = gfx_scale();
    const WorkView before = work.view;
    // Taken before work.view changes, since work_detail_now reads it.
    const WorkDetail old_layout = work_detail_now(k);
    work.view = wanted;
    const WorkDetail d = work_detail_now(k);
    if (work.view.zoom > 0) work_detail_centre(d, &work.view.centre_x, &work.view.centre_y);
    // Equal scale, origin and zoom mean the same pixels, as when a pan pushes against an edge. The
    // old view is then put back whole, and no redraw is made.
    if (d.num == old_layout.num && d.den == old_layout.den && d.x == old_layout.x &&
        d.y == old_layout.y && before.zoom == work.view.zoom) {
        work.view = before;
        return 0;
    }
    gfx_detail_redraw();
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions: layout
// ---------------------------------------------------------------------------

WorkLayout work_layout(int width, int height, int count) {
    // Works upwards from the text line: the strip ends a margin above it, and the image gets the
    // height left between the strip and the top margin.
    WorkLayout l = {};
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    count = work_clamp(count, 0, WORK_PALETTE_MAX);

    // A short palette gets one row of just its own columns, which are then widened up to
    // WORK_SWATCH_MAX_WIDTH. A count of 0 gives no columns, hence the test before the division.
    l.columns = count < WORK_SWATCH_COLUMNS ? count : WORK_SWATCH_COLUMNS;
    l.rows = work_ceil_div(count, WORK_SWATCH_COLUMNS);
    l.swatch_w = l.columns ? WORK_WIDTH / l.columns : 0;
    if (l.swatch_w > WORK_SWATCH_MAX_WIDTH) l.swatch_w = WORK_SWATCH_MAX_WIDTH;
    const int strip_h = l.rows * WORK_SWATCH_HEIGHT;
    const int strip_w = l.columns * l.swatch_w;
    const int strip_top = WORK_TEXT_TOP - WORK_MARGIN - strip_h;
    l.strip = {static_cast<int16_t>(WORK_LEFT + (WORK_WIDTH - strip_w) / 2),
               static_cast<int16_t>(strip_top), static_cast<int16_t>(strip_w),
               static_cast<int16_t>(strip_h)};

    const int space_top = WORK_TOP + WORK_MARGIN;
    l.image_space_h = strip_top - WORK_MARGIN - space_top;
    l.factor = 1;
    // The smallest whole step at which both sides fit: a width of 640 needs 2, and a height that
    // needs 3 raises it to 3. It never falls below 1, so small images are not enlarged.
    if (work_ceil_div(width, WORK_WIDTH) > l.factor) l.factor = work_ceil_div(width, WORK_WIDTH);
    if (work_ceil_div(height, l.image_space_h) > l.factor)
        l.factor = work_ceil_div(height, l.image_space_h);
    const int w = work_ceil_div(width, l.factor), h = work_ceil_div(height, l.factor);
    l.image = {static_cast<int16_t>(WORK_LEFT + (WORK_WIDTH - w) / 2),
               static_cast<int16_t>(space_top + (l.image_space_h - h) / 2), static_cast<int16_t>(w),
               static_cast<int16_t>(h)};
    return l;
}

CornerRect work_swatch_box(const WorkLayout &layout, int entry) {
    // The empty box, its right and bottom corner before its left and top. The test also keeps the
    // divisions below from a column count of 0.
    if (entry < 0 || entry >= layout.columns * layout.rows) return {0, 0, -1, -1};
    const int x = layout.strip.x + (entry % layout.columns) * layout.swatch_w;
    const int y = layout.strip.y + (entry / layout.columns) * WORK_SWATCH_HEIGHT;
    // The corners are inclusive, so the 2 leaves one column and one row free between swatches: a
    // width of 8 at x = 100 fills 100 to 106.
    return {static_cast<int16_t>(x), static_cast<int16_t>(y),
            static_cast<int16_t>(x + layout.swatch_w - 2),
            static_cast<int16_t>(y + WORK_SWATCH_HEIGHT - 2)};
}

int work_text(char *out, int size, const char *which, const char *name, int count, int exact) {
    char tail[WORK_TEXT_SIZE];
    const char *unit = count == 1 ? "colour" : "colours";
    // The result is the font the line needs, which the caller must pass on to work_draw_text.
    if (exact >= count) {
        std::snprintf(tail, sizeof tail, ", %d %s", count, unit);
    } else {
        std::snprintf(tail, sizeof tail, ", shown with %d of %d %s", exact, count, unit);
    }
    // The 2 stands for the colon and blank after which. With a which of one character and ", 16
    // colours" this is 1 + 2 + 12 = 15, so names of up to 25 characters get the 8x8 font and names
    // of up to 38 fit whole in the 6x6 font.
    const int fixed = static_cast<int>(std::strlen(which) + 2 + std::strlen(tail));
    const int name_length = static_cast<int>(std::strlen(name));
    if (fixed + name_length <= WORK_COLUMNS_8X8) {
        std::snprintf(out, static_cast<size_t>(size), "%s: %s%s", which, name, tail);
        return WORK_FONT_8X8;
    }
    const int room = WORK_COLUMNS_6X6 - fixed;
    if (name_length <= room) {
        std::snprintf(out, static_cast<size_t>(size), "%s: %s%s", which, name, tail);
    } else {
        // Keeps the end of the name: with 38 columns of room, the dots take 3 and the last 35
        // characters stay. If there is no room at all, end points at the name's NUL and only the
        // dots appear.
        const int keep = room - static_cast<int>(std::strlen(WORK_ELLIPSIS));
        const char *end = name + name_length - (keep > 0 ? keep : 0);
        std::snprintf(out, static_cast<size_t>(size), "%s: %s%s%s", which, WORK_ELLIPSIS, end,
                      tail);
    }
    return WORK_FONT_6X6;
}

WorkDetail work_detail_layout(int width, int height, int view_w, int view_h, const WorkView &view) {
    width = std::max(width, 1), height = std::max(height, 1);
    view_w = std::max(view_w, 1), view_h = std::max(view_h, 1);
    // The scale is num / den, and at least one of the two is always 1: the image is either
    // enlarged or thinned out by a whole step.
    WorkDetail d = {view_w, view_h, 1, 1, 0, 0, 0, 0};
    if (view.zoom >= 1) {
        d.num = std::min(view.zoom, WORK_ZOOM_MAX);
    } else if (width <= view_w && height <= view_h) {
        // The largest whole enlargement that fits both ways: 100 by 50 in a view of 640 by 400
        // gives the smaller of 6 and 8, so 6, before the cap.
        d.num = work_clamp(std::min(view_w / width, view_h / height), 1, WORK_ZOOM_MAX);
    } else {
        // Too large on at least one side: 1000 by 500 in a view of 640 by 400 needs step 2 and is
        // shown as 500 by 250.
        d.den = std::max(work_ceil_div(width, view_w), work_ceil_div(height, view_h));
    }
    d.shown_w = d.den > 1 ? work_ceil_div(width, d.den) : width * d.num;
    d.shown_h = d.den > 1 ? work_ceil_div(height, d.den) : height * d.num;
    const bool zoomed = view.zoom >= 1;
    // The centre is kept in image pixels and scaled here to view pixels, so it stays on the same
    // image point when the zoom changes.
    d.x = work_detail_origin(d.shown_w, view_w, view.centre_x * d.num / d.den, zoomed);
    d.y = work_detail_origin(d.shown_h, view_h, view.centre_y * d.num / d.den, zoomed);
    return d;
}

int work_sampling_step(int width, int height, int count) {
    const WorkLayout layout = work_layout(width, height, count);
    // Without a detail the plain drawing is what is seen, so its factor is the answer. With one, a
    // picture 640 wide has factor 2, but at k = 2 its step is 1 if the height fits too.
    if (!gfx_detail_available()) return layout.factor;
    const int k = gfx_scale();
    return work_detail_layout(width, height, WORK_WIDTH * k, layout.image_space_h * k,
                              {0, 0.0, 0.0})
        .den;
}

WorkView work_view() {
    // A copy, which can be handed back as the view of a WorkShow to show the next picture at the
    // same zoom and centre.
    return work.view;
}

int work_zoom(int step) {
    // Only single steps are taken, and only while a detail is up. Each refusal in this function
    // returns 0 and leaves the view as it was.
    if (!work.detailed || (step != 1 && step != -1)) return 0;
    const WorkDetail d = work_detail_now(gfx_scale());
    WorkView next = work.view;
    // The fitting view has no centre of its own, so the first zoom starts from the middle of the
    // image.
    if (work.view.zoom == 0) {
        next.centre_x = work.width / 2.0;
        next.centre_y = work.height / 2.0;
    }
    // The scale now: the fitting view's, or the zoom.
    const int scale = work.view.zoom > 0 ? work.view.zoom : d.den > 1 ? 0 : d.num;
    if (step > 0) {
        // A thinned-out view counts as scale 0, so its first step in is 1, one pixel for one. A
        // fitting view already enlarged 3 times goes to 4.
        next.zoom = scale + 1;
    } else if (scale >= 2) {
        next.zoom = scale - 1;
    } else if (work.view.zoom == 1 &&
               work_detail_layout(work.width, work.height, d.view_w, d.view_h, {0, 0.0, 0.0}).den >
                   1) {
        // Going out from 1 returns to the fitting view only if that one is thinned out. If the
        // image fits whole at 1, there is nothing smaller to show.
        next.zoom = 0;
    } else {
        return 0;
    }
    if (next.zoom > WORK_ZOOM_MAX) return 0;
    return work_detail_look(next);
}

int work_pan(int dx, int dy) {
    if (!work.detailed || work.view.zoom == 0) return 0;
    const WorkDetail d = work_detail_now(gfx_scale());
    // The -1 tells a side that is already wholly visible apart from the 0 of a pan stopped at an
    // edge.
    if ((dx != 0 && d.shown_w <= d.view_w) || (dy != 0 && d.shown_h <= d.view_h)) return -1;
    WorkView next = work.view;
    // One step is the view's width over WORK_PAN_PARTS, at least one view pixel, divided by num to
    // give image pixels. den can be left out because it is 1 at any zoom above 0.
    next.centre_x += static_cast<double>(dx) * std::max(1, d.view_w / WORK_PAN_PARTS) / d.num;
    next.centre_y += static_cast<double>(dy) * std::max(1, d.view_h / WORK_PAN_PARTS) / d.num;
    return work_detail_look(next);
}

// ---------------------------------------------------------------------------
// Public functions: drawing
// ---------------------------------------------------------------------------

void work_clear() {
    // The detail goes first, while the pixels its drawing reads are still set; the pointer is
    // dropped after that.
    gfx_detail_hide();
    work.detailed = false;
    work.pixels = nullptr;
    work.view = {0, 0.0, 0.0};
    // Must run before a new picture records its own count, or the old picture's entries would be
    // kept for good.
    work_release();
    const WorkAttributes saved = work_begin();
    work_fill(WORK_LEFT, WORK_TOP, WORK_RIGHT, WORK_BOTTOM, WORK_BACKGROUND);
    work_end(saved);
}

void work_show_keys() {
    work_clear();
    // Begun after work_clear has ended its own pair, so what is saved here is the caller's state
    // again.
    const WorkAttributes saved = work_begin();
    if (gfx_font_count > WORK_FONT_8X8) gfx_select_font(gfx_handle, WORK_FONT_8X8);
    char line[WORK_KEYS_LINE_SIZE] = "";
    int line_number = 0;
    for (const char *key : WORK_KEYS) {
        const size_t used = std::strlen(line);
        const size_t gap = used ? WORK_KEYS_GAP : 0;
        // An empty line takes a key without this test, so no blank line is ever drawn.
        if (used && used + gap + std::strlen(key) > WORK_KEYS_COLUMNS) {
            work_keys_line(line, line_number++);
            line[0] = '\0';
        }
        // The length is measured anew, because the line may just have been emptied and used would
        // then be out of date.
        std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line), "%s%s",
                      line[0] ? "  " : "", key);
    }
    // The loop draws a line only when the next key does not fit, so the last one is still waiting
    // here.
    if (line[0]) work_keys_line(line, line_number);
    work_end(saved);
}

int work_show_image(const WorkImage &image) {
    // A room_count of 0 leaves the view height to the picture's own palette, and zoom 0 is the
    // fitting view.
    return work_show_image(image, {.room_count = 0, .view = {0, 0.0, 0.0}});
}

int work_show_image(const WorkImage &image, const WorkShow &how) {
    // Clears before the arguments are checked, so a refused image leaves an empty work area and
    // not the earlier picture.
    work_clear();
    if (!image.pixels || !image.palette || image.width < 1 || image.height < 1 || image.count < 1)
        return -1;
    const int count = image.count < WORK_PALETTE_MAX ? image.count : WORK_PALETTE_MAX;
    const WorkImage shown = {image.pixels, image.width, image.height, image.palette,
                             count,        image.which, image.name};
    // Read after work_clear has given back the earlier entries and before work_allocate adds new
    // ones; at any other point the release would cut the table at the wrong length.
    work.kept_count = gfx_get_colour_count();
    uint8_t map[WORK_PALETTE_MAX] = {};
    const int exact = work_allocate(shown, map);
    // The new entries are put into effect before anything is drawn with them.
    gfx_apply_palette();

    const WorkLayout layout = work_layout(shown.width, shown.height, count);
    char text[WORK_TEXT_SIZE];
    const int font = work_text(text, sizeof text, shown.which ? shown.which : "",
                               shown.name ? shown.name : "", count, exact);
    const WorkAttributes saved = work_begin();
    work_draw_image(shown, layout, map);
    work_draw_strip(layout, count, map);
    work_draw_text(text, font);
    // Comes after the plain drawing, which is what remains on the screen if the detail is refused.
    work_detail_begin(shown, layout, map, how);
    work_end(saved);
    return exact;
}

void work_show_message(const char *text) {
    work_clear();
    // A longer message is cut to 53 characters, the most one line of the 6x6 font holds. Up to 40
    // characters it appears in the 8x8 font.
    char line[WORK_COLUMNS_6X6 + 1];
    std::snprintf(line, sizeof line, "%s", text ? text : "");
    const int font = std::strlen(line) <= WORK_COLUMNS_8X8 ? WORK_FONT_8X8 : WORK_FONT_6X6;
    const WorkAttributes saved = work_begin();
    work_draw_text(line, font);
    work_end(saved);
}

// ---------------------------------------------------------------------------
// Test seams
// ---------------------------------------------------------------------------

int work_holds_colours() {
    // A kept count of 0 is valid too, for a table that was empty before the picture; only -1 means
    // none held.
    return work.kept_count >= 0;
}

void work_reset() {
    gfx_detail_hide();
    // Forgets the kept count without cutting the colour table back, and paints nothing; work_clear
    // does both.
    work.kept_count = -1;
    work.detailed = false;
    work.pixels = nullptr;
    work.view = {0, 0.0, 0.0};
}
