// The detail of an enlarged window.
#include "gfx/detail.hpp"

#include <allegro.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "gfx/refresh.hpp"
#include "gfx/workstation.hpp"

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// Which pixels of a screen area showed the detail when it was copied into memory.
struct DetailSave {
    const uint8_t *address;           // the memory raster, null for an unused entry
    int mem_width, mx, my;            // the raster's width and where in it the copy went
    int sx, sy, w, h;                 // the screen area copied
    uint32_t generation;              // the detail shown then
    std::unique_ptr<uint8_t[]> shown; // w x h, 1 where the detail showed
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static struct {
    // Outside gfx_detail_show, both buffers below are held exactly while this is true; other
    // functions test it before touching them.
    bool active;
    CornerRect box;                    // screen pixels the detail stands for
    int k;                             // the factor it was drawn at
    uint32_t generation;               // counts the details shown
    GfxDetailDraw draw;                // draws it, with context
    void *context;                     //
    // One byte a pixel, row after row without padding, so a row is the box width times k bytes
    // long.
    std::unique_ptr<uint8_t[]> pixels; // box size times k each way
    std::unique_ptr<uint8_t[]> shown;  // per screen pixel of the box: 1 where the detail shows
    DetailSave saves[GFX_DETAIL_SAVES_MAX];
    int next_save; // the entry the next save takes when none is free
} detail = {};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int detail_box_w() {
    return detail.box.x2 - detail.box.x1 + 1;
}
static int detail_box_h() {
    return detail.box.y2 - detail.box.y1 + 1;
}

// Whether a detail can be shown: drawing does not land on the window.
static bool detail_possible() {
    return gfx_surface(0) && gfx_window() && gfx_surface(0) != gfx_window();
}

static void detail_mark_box() {
    gfx_mark_window(detail.box.x1, detail.box.y1, detail.box.x2, detail.box.y2);
}

// Returns null instead of throwing when memory runs out, so each caller has to test the result.
static std::unique_ptr<uint8_t[]> detail_bytes(size_t n, uint8_t value) {
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[n]);
    if (bytes) std::memset(bytes.get(), value, n);
    return bytes;
}

// Draws the picture at the window's factor; false when its memory cannot be had.
static bool detail_render() {
    const int k = gfx_scale();
    const size_t w = static_cast<size_t>(detail_box_w()) * k;
    const size_t h = static_cast<size_t>(detail_box_h()) * k;
    // The buffer is kept while the factor stays the same, so draw then finds its previous picture
    // in it; only a new buffer starts as zeros. A box 10 wide and 5 high at factor 3 takes 30 * 15
    // = 450 bytes.
    if (!detail.pixels || k != detail.k) detail.pixels = detail_bytes(w * h, 0);
    if (!detail.pixels) return false;
    // Recorded for gfx_detail_compose, which copies nothing while its factor differs from the one
    // drawn here.
    detail.k = k;
    detail.draw(detail.context, detail.pixels.get(), static_cast<int>(w), static_cast<int>(h), k);
    return true;
}

static void detail_forget_saves() {
    for (DetailSave &s : detail.saves) {
        s.address = nullptr;
        s.shown.reset();
    }
}

// The part of the screen rectangle (x, y, w, h) inside the box, as corners;
// false when they do not meet.
static bool detail_meet(int x, int y, int w, int h, CornerRect *out) {
    // With the box at x 10 to 19, x = 15 and w = 10 give 15 to min(24, 19) = 19. A width or height
    // of 0 never meets, as the right end then lies before the left. The results lie inside the
    // box, so the casts to int16_t lose nothing.
    const int x1 = std::max<int>(x, detail.box.x1), y1 = std::max<int>(y, detail.box.y1);
    const int x2 = std::min<int>(x + w - 1, detail.box.x2);
    const int y2 = std::min<int>(y + h - 1, detail.box.y2);
    if (x1 > x2 || y1 > y2) return false;
    *out = {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
            static_cast<int16_t>(y2)};
    return true;
}

// Does no range check: the pixel must lie inside the box and the mask must exist, which callers
// ensure by testing active and clipping with detail_meet. For a box 10 wide from (10, 20), pixel
// (12, 21) is byte 1 * 10 + 2 = 12.
static uint8_t &detail_shown_at(int x, int y) {
    return detail
        .shown[static_cast<size_t>(y - detail.box.y1) * detail_box_w() + (x - detail.box.x1)];
}

// Matches only when all eight values agree, so copying back just a part, or to another place,
// finds nothing. The address must not be null, since that marks unused entries.
static DetailSave *detail_find_save(const uint8_t *address, int mem_width, int mx, int my, int sx,
                                    int sy, int w, int h) {
    for (DetailSave &s : detail.saves)
        if (s.address == address && s.mem_width == mem_width && s.mx == mx && s.my == my &&
            s.sx == sx && s.sy == sy && s.w == w && s.h == h)
            return &s;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Public functions: the detail
// ---------------------------------------------------------------------------

int gfx_detail_show(const CornerRect &box, GfxDetailDraw draw, void *context) {
    // The old detail goes first, even if the new one then fails to show.
    gfx_detail_hide();
    const CornerRect cut = {std::max<int16_t>(box.x1, 0), std::max<int16_t>(box.y1, 0),
                            std::min<int16_t>(box.x2, static_cast<int16_t>(gfx_screen_w - 1)),
                            std::min<int16_t>(box.y2, static_cast<int16_t>(gfx_screen_h - 1))};
    if (!draw || !detail_possible() || cut.x1 > cut.x2 || cut.y1 > cut.y2) return 0;
    // These three must be set before detail_render, which takes its size from the box and calls
    // draw with the context.
    detail.box = cut;
    detail.draw = draw;
    detail.context = context;
    detail.shown = detail_bytes(static_cast<size_t>(detail_box_w()) * detail_box_h(), 1);
    detail.pixels.reset();
    if (!detail.shown || !detail_render()) {
        detail.shown.reset();
        detail.pixels.reset();
        return 0;
    }
    // Ties later saves to this detail; gfx_detail_restore ignores a mask saved under another
    // number.
    detail.generation++;
    detail.active = true;
    detail_mark_box();
    return 1;
}

void gfx_detail_redraw() {
    if (!detail.active) return;
    // Only the picture is drawn anew; the mask stays, so pixels that were covered remain covered.
    if (!detail_render()) {
        gfx_detail_hide();
        return;
    }
    detail_mark_box();
}

void gfx_detail_hide() {
    if (!detail.active) return;
    detail.active = false;
    detail_mark_box();
    detail.pixels.reset();
    detail.shown.reset();
    // The context is only dropped, not freed: it stays the caller's.
    detail.draw = nullptr;
    detail.context = nullptr;
    detail_forget_saves();
}

int gfx_detail_active() {
    return detail.active ? 1 : 0;
}

int gfx_detail_available() {
    return detail_possible() ? 1 : 0;
}

void gfx_detail_rescale() {
    if (!detail.active) return;
    if (!detail_possible()) {
        gfx_detail_hide();
        return;
    }
    // The mask and the saves count screen pixels, not enlarged ones, so they stay valid at the new
    // factor.
    gfx_detail_redraw();
}

// ---------------------------------------------------------------------------
// Public functions: what drawing does to it
// ---------------------------------------------------------------------------

void gfx_detail_cover(int x1, int y1, int x2, int y2) {
    CornerRect r;
    // The corners may come in either order: x1 = 30 and x2 = 20 become x = 20 with width 11.
    if (!detail.active || !detail_meet(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1,
                                       std::abs(y2 - y1) + 1, &r))
        return;
    // Clears the mask only; the picture is kept so that gfx_detail_restore can bring these pixels
    // back.
    for (int y = r.y1; y <= r.y2; y++)
        std::memset(&detail_shown_at(r.x1, y), 0, static_cast<size_t>(r.x2 - r.x1 + 1));
}

void gfx_detail_save(const uint8_t *address, int mem_width, int mx, int my, int sx, int sy, int w,
                     int h) {
    CornerRect r;
    if (!detail.active || !address || !detail_meet(sx, sy, w, h, &r)) return;
    // A repeated save of the same copy replaces its own entry, then the first free one is tried,
    // then the entries are overwritten in turn.
    DetailSave *s = detail_find_save(address, mem_width, mx, my, sx, sy, w, h);
    if (!s) {
        for (DetailSave &free_entry : detail.saves)
            if (!free_entry.address && !s) s = &free_entry;
    }
    if (!s) {
        s = &detail.saves[detail.next_save];
        detail.next_save = (detail.next_save + 1) % GFX_DETAIL_SAVES_MAX;
    }
    std::unique_ptr<uint8_t[]> shown = detail_bytes(static_cast<size_t>(w) * h, 0);
    // Without a new mask the entry is emptied, or a restore would apply an older mask from the
    // same key.
    if (!shown) {
        s->address = nullptr;
        s->shown.reset();
        return;
    }
    *s = {address, mem_width, mx, my, sx, sy, w, h, detail.generation, std::move(shown)};
    // Pixels of the copied area outside the box keep their 0.
    for (int y = r.y1; y <= r.y2; y++)
        for (int x = r.x1; x <= r.x2; x++)
            s->shown[static_cast<size_t>(y - sy) * w + (x - sx)] = detail_shown_at(x, y);
}

void gfx_detail_restore(const uint8_t *address, int mem_width, int mx, int my, int sx, int sy,
                        int w, int h) {
    if (!detail.active || !address) return;
    DetailSave *s = detail_find_save(address, mem_width, mx, my, sx, sy, w, h);
    if (!s) return;
    CornerRect r;
    // Copies zeros as well as ones, so the overlap ends up just as it was when saved.
    if (s->generation == detail.generation && detail_meet(sx, sy, w, h, &r)) {
        for (int y = r.y1; y <= r.y2; y++)
            for (int x = r.x1; x <= r.x2; x++)
                detail_shown_at(x, y) = s->shown[static_cast<size_t>(y - sy) * w + (x - sx)];
        gfx_mark_window(r.x1, r.y1, r.x2, r.y2);
    }
    // A save serves one restore, and its entry is freed even if the mask was not applied.
    s->address = nullptr;
    s->shown.reset();
}

// ---------------------------------------------------------------------------
// Public functions: the refresh
// ---------------------------------------------------------------------------

void gfx_detail_compose(const CornerRect &r, BITMAP *enlarged, int k) {
    CornerRect m;
    if (!detail.active || !enlarged || k != detail.k ||
        !detail_meet(r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1, &m))
        return;
    const size_t pitch = static_cast<size_t>(detail_box_w()) * k;
    for (int y = m.y1; y <= m.y2; y++) {
        for (int x = m.x1; x <= m.x2; x++) {
            if (!detail_shown_at(x, y)) continue;
            int end = x;
            // Neighbouring shown pixels are gathered into one run. At factor 3, pixels 4 to 6
            // become 9 bytes from column 12 on, copied in each of 3 rows.
            while (end < m.x2 && detail_shown_at(end + 1, y))
                end++;
            const size_t bytes = static_cast<size_t>(end - x + 1) * k;
            for (int row = 0; row < k; row++) {
                const int wy = y * k + row;
                // A run that would pass the bitmap's right edge is left out whole, not shortened.
                if (wy >= enlarged->h || (end + 1) * k > enlarged->w) continue;
                // The source counts from the box's corner, the target from the bitmap's: with
                // box.x1 = 10 and k = 3, pixel 12 is read at column 6 and written at column 36.
                const uint8_t *from = detail.pixels.get() +
                                      static_cast<size_t>((y - detail.box.y1) * k + row) * pitch +
                                      static_cast<size_t>(x - detail.box.x1) * k;
                std::memcpy(static_cast<uint8_t *>(enlarged->line[wy]) + x * k, from, bytes);
            }
            // The loop's own step then moves past the run.
            x = end;
        }
    }
}
