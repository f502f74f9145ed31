// The refresh of an enlarged window.
#include "gfx/refresh.hpp"

#include <allegro.h>

#include <algorithm>
#include <cstring>

#include "gfx/detail.hpp"
#include "gfx/refresh_internal.hpp"
#include "gfx/workstation.hpp"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static struct {
    CornerRect rects[GFX_DIRTY_MAX]; // marked since the last refresh, none touching another
    int count;
    BITMAP *enlarged; // window-sized memory bitmap the enlarged rectangles are built in
    bool refreshed;   // the poll has refreshed since the last open
    int32_t last_ms;  // when it did, on the input clock
} refresh = {{}, 0, nullptr, false, 0};

// ---------------------------------------------------------------------------
// Internal helpers: rectangles
// ---------------------------------------------------------------------------

static long long refresh_area(const CornerRect &r) {
    // Corners are inclusive, hence the + 1: x 0..9 is 10 pixels wide. The cast applies to the
    // first factor, so the product is formed in long long.
    return static_cast<long long>(r.x2 - r.x1 + 1) * (r.y2 - r.y1 + 1);
}

static CornerRect refresh_union(const CornerRect &a, const CornerRect &b) {
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

// Whether the two overlap or share an edge (their union then wastes nothing
// along that edge).
static bool refresh_touch(const CornerRect &a, const CornerRect &b) {
    // The + 1 lets neighbours count: 0..9 and 10..19 touch, 0..9 and 11..19 do not. Rectangles
    // that meet only at a corner pass as well.
    return a.x1 <= b.x2 + 1 && b.x1 <= a.x2 + 1 && a.y1 <= b.y2 + 1 && b.y1 <= a.y2 + 1;
}

// The last rectangle moves into the gap, so order is not kept and an index held for the last one
// must become i.
static void refresh_remove(int i) {
    refresh.rects[i] = refresh.rects[refresh.count - 1];
    refresh.count--;
}

// Merges rectangle i into every other that it touches, until none touches it.
static void refresh_settle(int i) {
    for (int j = 0; j < refresh.count; j++) {
        if (j == i || !refresh_touch(refresh.rects[i], refresh.rects[j])) continue;
        refresh.rects[i] = refresh_union(refresh.rects[i], refresh.rects[j]);
        // The removal below moves the last rectangle into slot j. If that is the merged one, i
        // follows it: with three marked, i = 2 and j = 0, it ends up in slot 0.
        if (i == refresh.count - 1) i = j;
        refresh_remove(j);
        // The grown rectangle may now touch ones already passed over, so the scan starts again.
        // Each merge lowers the count, which ends the loop.
        j = -1;
    }
}

// The marked rectangle whose area grows least when r joins it.
static int refresh_cheapest(const CornerRect &r) {
    int best = 0;
    // -1 means no candidate yet; real growth is never negative because the union contains d. Ties
    // keep the lower index.
    long long best_growth = -1;
    for (int i = 0; i < refresh.count; i++) {
        const CornerRect &d = refresh.rects[i];
        const long long growth = refresh_area(refresh_union(d, r)) - refresh_area(d);
        if (best_growth < 0 || growth < best_growth) best = i, best_growth = growth;
    }
    return best;
}

// ---------------------------------------------------------------------------
// Internal helpers: the copy
// ---------------------------------------------------------------------------

// NOTE: the working bitmap holds the screen enlarged from its corner; the
// window holds it at the placement's offset.
static void refresh_show(const CornerRect &r, const GfxPlacement &place) {
    BITMAP *window = gfx_window();
    if (!refresh.enlarged || !window) return;
    const int k = place.scale;
    // Pixels first, then the detail over them, so that the window gets the finished picture in a
    // single blit.
    gfx_enlarge(gfx_surface(0), r, refresh.enlarged, k);
    gfx_detail_compose(r, refresh.enlarged, k);
    const int x = r.x1 * k, y = r.y1 * k;
    const int w = (r.x2 - r.x1 + 1) * k, h = (r.y2 - r.y1 + 1) * k;
    // Window coordinates include the offset, those of the working bitmap do not: columns 10..19 at
    // factor 3 and offset 5 are read from 30..59 and land on 35..64.
    scare_mouse_area(place.x + x, place.y + y, w, h);
    blit(refresh.enlarged, window, x, y, place.x + x, place.y + y, w, h);
    unscare_mouse();
}

// Whether drawing lands on a bitmap that the refresh copies into the window.
static bool refresh_wanted() {
    return gfx_window() && gfx_surface(0) && gfx_surface(0) != gfx_window();
}

// ---------------------------------------------------------------------------
// Public functions: marks
// ---------------------------------------------------------------------------

void gfx_mark(int handle, int x1, int y1, int x2, int y2) {
    // Handles above 3 draw on the backing bitmap, which the window does not show; copying it back
    // to the screen marks the whole screen.
    if (handle > 3) return;
    gfx_detail_cover(x1, y1, x2, y2);
    gfx_mark_window(x1, y1, x2, y2);
}

void gfx_mark_window(int x1, int y1, int x2, int y2) {
    if (!refresh_wanted()) return;
    // Corners are sorted, then cut: on a 320 wide screen, 330 and -5 become 0..319, while 330..340
    // becomes 330..319 and is dropped below.
    CornerRect r = {static_cast<int16_t>(std::max(std::min(x1, x2), 0)),
                    static_cast<int16_t>(std::max(std::min(y1, y2), 0)),
                    static_cast<int16_t>(std::min(std::max(x1, x2), gfx_screen_w - 1)),
                    static_cast<int16_t>(std::min(std::max(y1, y2), gfx_screen_h - 1))};
    if (r.x1 > r.x2 || r.y1 > r.y2) return;
    for (int i = 0; i < refresh.count; i++) {
        if (!refresh_touch(refresh.rects[i], r)) continue;
        refresh.rects[i] = refresh_union(refresh.rects[i], r);
        // The union may have reached further rectangles; settling restores the rule that no two
        // touch.
        refresh_settle(i);
        return;
    }
    if (refresh.count < GFX_DIRTY_MAX) {
        refresh.rects[refresh.count++] = r;
        return;
    }
    const int i = refresh_cheapest(r);
    refresh.rects[i] = refresh_union(refresh.rects[i], r);
    refresh_settle(i);
}

int gfx_dirty_count() {
    return refresh.count;
}

CornerRect gfx_dirty_rect(int i) {
    if (i < 0 || i >= refresh.count) return {0, 0, -1, -1};
    return refresh.rects[i];
}

// ---------------------------------------------------------------------------
// Public functions: refreshing
// ---------------------------------------------------------------------------

void gfx_refresh() {
    const GfxPlacement place = gfx_placement();
    for (int i = 0; i < refresh.count; i++)
        refresh_show(refresh.rects[i], place);
    refresh.count = 0;
}

int gfx_refresh_due(int32_t now_ms) {
    // Following a resize comes first: a new placement redraws the whole window itself and leaves
    // no marks, so 0 is returned then.
    gfx_follow_window(now_ms);
    if (refresh.count == 0) return 0;
    // Unsigned subtraction keeps the interval right when the clock wraps: from 2147483640 to
    // -2147483646 is 10 ms.
    const uint32_t since = static_cast<uint32_t>(now_ms) - static_cast<uint32_t>(refresh.last_ms);
    // Marks held back here stay in the table and keep merging until a later poll shows them.
    if (refresh.refreshed && since < static_cast<uint32_t>(GFX_REFRESH_INTERVAL_MS)) return 0;
    gfx_refresh();
    refresh.refreshed = true;
    refresh.last_ms = now_ms;
    return 1;
}

void gfx_refresh_reset() {
    refresh.count = 0;
    refresh.refreshed = false;
    // Depends on the surfaces, screen size and factor already being the new ones, so the
    // workstation must set them before calling this.
    const bool wanted = refresh_wanted();
    const int w = gfx_screen_w * gfx_scale(), h = gfx_screen_h * gfx_scale();
    // A bitmap of the right size is kept; 320 by 200 at factor 3 needs 960 by 600, borders not
    // included.
    if (refresh.enlarged && (!wanted || refresh.enlarged->w != w || refresh.enlarged->h != h)) {
        destroy_bitmap(refresh.enlarged);
        refresh.enlarged = nullptr;
    }
    if (wanted && !refresh.enlarged && w > 0 && h > 0) refresh.enlarged = create_bitmap_ex(8, w, h);
}

void gfx_enlarge(BITMAP *from, const CornerRect &box, BITMAP *to, int k) {
    if (!from || !to || k < 1) return;
    const int x1 = std::max<int>(box.x1, 0), y1 = std::max<int>(box.y1, 0);
    // Only whole blocks fit: a target 100 pixels wide at factor 3 ends at source column 32, which
    // fills 96..98.
    const int x2 = std::min({static_cast<int>(box.x2), from->w - 1, to->w / k - 1});
    const int y2 = std::min({static_cast<int>(box.y2), from->h - 1, to->h / k - 1});
    if (x1 > x2 || y1 > y2) return;
    const size_t row_bytes = static_cast<size_t>(x2 - x1 + 1) * static_cast<size_t>(k);
    for (int y = y1; y <= y2; y++) {
        const uint8_t *source = from->line[y];
        uint8_t *first = to->line[y * k] + x1 * k;
        for (int x = x1; x <= x2; x++)
            std::memset(first + (x - x1) * k, source[x], static_cast<size_t>(k));
        // The first row of each block line is built pixel by pixel; the other k - 1 rows are
        // copies of it.
        for (int r = 1; r < k; r++)
            std::memcpy(to->line[y * k + r] + x1 * k, first, row_bytes);
    }
}
