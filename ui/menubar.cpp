// The menu bar and the tracking of its drop-down menus.
#include "ui/menubar.hpp"

#include <cstdlib>

#include "gfx/raster.hpp"
#include "gfx/workstation.hpp"
#include "ui/menubar_internal.hpp"
#include "ui/render.hpp"
#include "ui/resource.hpp"
#include "ui/tree.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int MENUBAR_BAR = 1;       // the bar
constexpr int MENUBAR_TITLE_BOX = 2; // parent of the titles

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static struct {
    TreeObject *tree;  // the shown menu bar, null for none
    int16_t first_box; // first child of the drop-down area
    RasterForm save;   // screen rows 0 to 10 from before the bar was drawn
} menubar = {nullptr, 0, {nullptr, 0, 0}};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Copies the rectangle between the screen and a memory form at the same coordinates.
static void menubar_copy(RasterForm *memory, const CornerRect &r, int to_screen) {
    const int16_t rect[8] = {r.x1, r.y1, r.x2, r.y2, r.x1, r.y1, r.x2, r.y2};
    if (to_screen)
        gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, rect, memory, &gfx_screen_form);
    else
        gfx_copy_raster(gfx_handle, GFX_COPY_REPLACE, rect, &gfx_screen_form, memory);
}

static CornerRect menubar_bar_rows() {
    return {0, 0, static_cast<int16_t>(gfx_screen_w - 1), MENUBAR_SAVE_ROWS - 1};
}

static void menubar_free_save() {
    std::free(menubar.save.address);
    menubar.save = {nullptr, 0, 0};
}

// A memory form of w by h pixels; its address is null when it cannot be had.
static RasterForm menubar_alloc_form(int w, int h) {
    RasterForm form = {nullptr, static_cast<int16_t>(w), static_cast<int16_t>(h)};
    if (w > 0 && h > 0)
        form.address =
            static_cast<uint8_t *>(std::calloc(static_cast<size_t>(w) * static_cast<size_t>(h), 1));
    return form;
}

static void menubar_set_flag(TreeObject &o, uint8_t flag, bool on) {
    if (on)
        o.flags |= flag;
    else
        o.flags &= static_cast<uint8_t>(~flag);
}

// The box that belongs to title u, or 0 when the boxes run out first.
static int menubar_box_of(int title) {
    const TreeObject *tree = menubar.tree;
    const int area = tree[0].tail;
    int t = tree[MENUBAR_TITLE_BOX].head, box = menubar.first_box;
    while (t != title) {
        if (t == MENUBAR_TITLE_BOX || t < 0 || box == area || box < 0) return 0;
        t = tree[t].next;
        box = tree[box].next;
    }
    return box == area || box < 0 ? 0 : box;
}

// The box with a one-pixel ring, cut to the save area (the screen width and
// the root's height), which keeps the copies inside the save area's memory.
static CornerRect menubar_box_area(const MenuTracker *tracker, int box) {
    int16_t px = 0, py = 0;
    tree_object_offset(menubar.tree, box, &px, &py);
    const TreeObject &b = menubar.tree[box];
    int x1 = px - 1, y1 = py - 1, x2 = px + b.w, y2 = py + b.h;
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 > tracker->save.width - 1) x2 = tracker->save.width - 1;
    if (y2 > tracker->save.height - 1) y2 = tracker->save.height - 1;
    return {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
            static_cast<int16_t>(y2)};
}

static void menubar_open(MenuTracker *tracker, int title) {
    if (tracker->box) menubar_close_menu(tracker);
    const int box = menubar_box_of(title);
    if (box == 0) return;
    tracker->area = menubar_box_area(tracker, box);
    menubar_copy(&tracker->save, tracker->area, 0);
    tracker->title = static_cast<int16_t>(title);
    menubar_title_normal(menubar.tree, title, 0);
    tracker->box = static_cast<int16_t>(box);
    tree_draw(menubar.tree, box, 2, 0, 0, 0, 0);
}

// The mouse is off the titles: follow it inside the open box.
static void menubar_track_box(MenuTracker *tracker, int x, int y) {
    const int v = tree_find_object(menubar.tree, tracker->box, 2, x, y);
    if (v < tracker->box) {
        menubar_close_menu(tracker);
    } else if (v > tracker->box && v != tracker->item) {
        if (tracker->item) menubar_title_normal(menubar.tree, tracker->item, 1);
        tracker->item = static_cast<int16_t>(v);
        menubar_title_normal(menubar.tree, v, 0);
    }
}

// ---------------------------------------------------------------------------
// Public functions: the bar
// ---------------------------------------------------------------------------

int menubar_show(TreeObject *tree, int show) {
    if (!show) {
        if (tree != menubar.tree) return 1;
        if (menubar.save.address) menubar_copy(&menubar.save, menubar_bar_rows(), 1);
        menubar_free_save();
        menubar.tree = nullptr;
        return 1;
    }
    if (!tree) return 1;
    menubar.tree = tree;
    menubar_free_save();
    menubar.save = menubar_alloc_form(gfx_screen_w, MENUBAR_SAVE_ROWS);
    if (menubar.save.address) menubar_copy(&menubar.save, menubar_bar_rows(), 0);
    const int area = tree[0].tail;
    menubar.first_box = tree[area].head;
    tree[area].w = tree[MENUBAR_BAR].w = tree[0].w = gfx_screen_w;
    tree_draw(tree, 0, 1, 0, 0, 0, 0);
    tree_draw(tree, MENUBAR_BAR, 8, 0, 0, 0, 0);
    return 1;
}

int menubar_title_normal(TreeObject *tree, int index, int normal) {
    menubar_set_flag(tree[index], OBJ_FLAG_SELECTED, !normal);
    tree_draw(tree, index, 1, 0, 0, 0, 0);
    return 1;
}

int menubar_check_item(TreeObject *tree, int index, int check) {
    menubar_set_flag(tree[index], OBJ_FLAG_CHECKED, check != 0);
    return 1;
}

int menubar_enable_item(TreeObject *tree, int index, int enable) {
    menubar_set_flag(tree[index], OBJ_FLAG_DISABLED, !enable);
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions: tracking
// ---------------------------------------------------------------------------

void menubar_tracker_begin(MenuTracker *tracker) {
    *tracker = MenuTracker{};
}

void menubar_tracker_end(MenuTracker *tracker) {
    // NOTE: a menu still open when its wait returns (for a key, say) is
    // closed here; left drawn, nothing would ever take it off the screen.
    menubar_close_menu(tracker);
    std::free(tracker->save.address);
    *tracker = MenuTracker{};
}

int menubar_is_shown() {
    return menubar.tree != nullptr;
}

int menubar_track(MenuTracker *tracker, int x, int y) {
    if (!menubar.tree) return 0;
    const int u = tree_find_object(menubar.tree, MENUBAR_TITLE_BOX, 8, x, y);
    if (u > MENUBAR_TITLE_BOX) {
        if (!tracker->save.address)
            tracker->save = menubar_alloc_form(gfx_screen_w, menubar.tree[0].h);
        if (u != tracker->title && tracker->save.address) menubar_open(tracker, u);
        return 1;
    }
    if (tracker->box) menubar_track_box(tracker, x, y);
    return 0;
}

void menubar_close_menu(MenuTracker *tracker) {
    if (tracker->box && menubar.tree) {
        menubar_copy(&tracker->save, tracker->area, 1);
        menubar_title_normal(menubar.tree, tracker->title, 1);
        if (tracker->item) menubar_set_flag(menubar.tree[tracker->item], OBJ_FLAG_SELECTED, false);
    }
    tracker->title = tracker->box = tracker->item = 0;
}

// ---------------------------------------------------------------------------
// Test seams
// ---------------------------------------------------------------------------

void menubar_reset() {
    menubar_free_save();
    menubar.tree = nullptr;
    menubar.first_box = 0;
}
