// Dialog placement and the stack of saved screen areas.
#include "ui/place.hpp"

#include <cstdlib>

#include "gfx/cursor.hpp"
#include "gfx/raster.hpp"
#include "gfx/types.hpp"
#include "gfx/workstation.hpp"
#include "ui/dialog.hpp"
#include "ui/place_internal.hpp"
#include "ui/render.hpp"
#include "ui/resource.hpp"

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// One saved area: the pixels (null when they could not be kept) and where they came from.
struct DlgArea {
    uint8_t *pixels;
    Rect area;
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static struct {
    DlgArea entries[DLG_AREA_STACK_SIZE];
    int level; // index of the top save, -1 when none; may run past the entries
} dlg_areas = {{}, -1};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The area a box covers: one pixel more on every side, an origin of 0 kept.
static Rect dlg_area_of(int x, int y, int w, int h) {
    Rect r;
    r.x = static_cast<int16_t>(x == 0 ? 0 : x - 1);
    r.y = static_cast<int16_t>(y == 0 ? 0 : y - 1);
    r.w = static_cast<int16_t>(w + 2);
    r.h = static_cast<int16_t>(h + 2);
    return r;
}

// Copies between the screen rectangle of the area and the buffer.
static void dlg_area_copy(const DlgArea &entry, int to_screen) {
    const Rect &a = entry.area;
    RasterForm buffer = {entry.pixels, a.w, a.h};
    const int16_t screen_x2 = static_cast<int16_t>(a.x + a.w - 1);
    const int16_t screen_y2 = static_cast<int16_t>(a.y + a.h - 1);
    const int16_t buffer_x2 = static_cast<int16_t>(a.w - 1);
    const int16_t buffer_y2 = static_cast<int16_t>(a.h - 1);
    if (to_screen) {
        const int16_t rect[8] = {0, 0, buffer_x2, buffer_y2, a.x, a.y, screen_x2, screen_y2};
        gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, rect, &buffer, &gfx_screen_form);
    } else {
        const int16_t rect[8] = {a.x, a.y, screen_x2, screen_y2, 0, 0, buffer_x2, buffer_y2};
        gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, rect, &gfx_screen_form, &buffer);
    }
}

static void dlg_area_save(const Rect &area) {
    dlg_areas.level++;
    if (dlg_areas.level >= DLG_AREA_STACK_SIZE) return; // counted, not kept
    DlgArea &entry = dlg_areas.entries[dlg_areas.level];
    entry.area = area;
    entry.pixels = nullptr;
    if (area.w <= 0 || area.h <= 0) return;
    // NOTE: zeroed so that the parts of the area off the screen, which the
    // copy does not write, hold defined bytes.
    entry.pixels = static_cast<uint8_t *>(
        std::calloc(static_cast<size_t>(area.w) * static_cast<size_t>(area.h), 1));
    if (entry.pixels) dlg_area_copy(entry, 0);
}

static void dlg_area_restore() {
    if (dlg_areas.level < 0) return;
    if (dlg_areas.level < DLG_AREA_STACK_SIZE) {
        DlgArea &entry = dlg_areas.entries[dlg_areas.level];
        if (entry.pixels) dlg_area_copy(entry, 1);
        std::free(entry.pixels);
        entry.pixels = nullptr;
    }
    dlg_areas.level--;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int dlg_center(TreeObject *tree, int16_t *x, int16_t *y, int16_t *w, int16_t *h) {
    TreeObject &root = tree[0];
    root.x = static_cast<int16_t>((gfx_screen_w - root.w) >> 1);
    root.y = static_cast<int16_t>((gfx_screen_h - root.h) >> 1);
    *x = root.x;
    *y = root.y;
    *w = root.w;
    *h = root.h;
    return 1;
}

int dlg_placement(int command, int x, int y, int w, int h) {
    gfx_hide_mouse();
    if (command <= 1)
        dlg_area_save(dlg_area_of(x, y, w, h));
    else
        dlg_area_restore();
    gfx_show_mouse();
    return 1;
}

int dlg_show(TreeObject *tree) {
    return dlg_show_with(tree, DlgRunExtras{});
}

int dlg_show_with(TreeObject *tree, const DlgRunExtras &extras) {
    int16_t x, y, w, h;
    dlg_center(tree, &x, &y, &w, &h);
    dlg_placement(DLG_SAVE, x, y, w, h);
    tree_draw(tree, 0, 8, x, y, w, h);
    const int chosen = dlg_run_with(tree, 0, extras);
    dlg_placement(DLG_RESTORE, x, y, w, h);
    tree[chosen].flags &= static_cast<uint8_t>(~OBJ_FLAG_SELECTED);
    return 1;
}

int dlg_area_count() {
    return dlg_areas.level + 1;
}
