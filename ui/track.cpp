// Interactive box tracking.
#include "ui/track.hpp"

#include <algorithm>
#include <cstdint>

#include "gfx/cursor.hpp"
#include "gfx/draw.hpp"
#include "gfx/workstation.hpp"
#include "input/poll.hpp"
#include "ui/render.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int TRACK_SLIDER_DEPTH = 8; // levels of the parent redrawn as the slider moves

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// What one poll of a tracking loop saw.
struct TrackSample {
    int16_t buttons, x, y;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Polls once and gives up the processor when nothing changed, so that a held
// button does not keep a core busy.
static TrackSample track_poll() {
    evt_poll_or_rest();
    return {static_cast<int16_t>(evt_buttons & EVT_BUTTON_MASK), evt_mouse_x, evt_mouse_y};
}

static void track_outline(int x, int y, int w, int h) {
    gfx_invert_box(x, y, x + w - 1, y + h - 1);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int gfx_track_rubber_box(int x, int y, int min_w, int min_h, short *out_w, short *out_h) {
    const int16_t lx = static_cast<int16_t>(x + min_w), ly = static_cast<int16_t>(y + min_h);
    TrackSample s = track_poll();
    int16_t cx = s.x, cy = s.y;
    gfx_invert_box(x, y, cx, cy);
    for (;;) {
        s = track_poll();
        if (!s.buttons) break;
        if ((s.x == cx && s.y == cy) || s.x < lx || s.y < ly) continue;
        gfx_invert_box(x, y, cx, cy);
        cx = s.x, cy = s.y;
        gfx_invert_box(x, y, cx, cy);
    }
    gfx_invert_box(x, y, cx, cy);
    *out_w = static_cast<short>(std::max(min_w, cx - x + 1));
    *out_h = static_cast<short>(std::max(min_h, cy - y + 1));
    return 1;
}

// NOTE: the limits are checked against the box that the grab offset puts
// under the new position; a refused axis keeps its last accepted position,
// and the pointer is put back there. Only then: Allegro's X11 driver counts a
// warp to where the pointer already is as one more movement.
int gfx_track_drag_box(int w, int h, int x, int y, int bx, int by, int bw, int bh, short *out_x,
                       short *out_y) {
    const int16_t rx = static_cast<int16_t>(bx + bw), ry = static_cast<int16_t>(by + bh);
    TrackSample s = track_poll();
    int16_t mx = s.x, my = s.y;
    const int16_t ox = static_cast<int16_t>(mx - x), oy = static_cast<int16_t>(my - y);
    int16_t bx1 = static_cast<int16_t>(x), by1 = static_cast<int16_t>(y);
    track_outline(bx1, by1, w, h);
    for (;;) {
        s = track_poll();
        if (!s.buttons) break;
        if (s.x == mx && s.y == my) continue;
        if (s.x - ox >= bx && s.x - ox + w < rx) mx = s.x;
        if (s.y - oy >= by && s.y - oy + h < ry) my = s.y;
        if (mx - ox != bx1 || my - oy != by1) {
            track_outline(bx1, by1, w, h);
            bx1 = static_cast<int16_t>(mx - ox), by1 = static_cast<int16_t>(my - oy);
            track_outline(bx1, by1, w, h);
        }
        if (mx != s.x || my != s.y) evt_move_pointer(mx, my);
    }
    track_outline(bx1, by1, w, h);
    *out_x = bx1;
    *out_y = by1;
    return 1;
}

// NOTE: the slider follows pointer movements, not positions: movement that
// would take it past an end is dropped, and it moves back as soon as the
// pointer does. Its far edge stays at least one pixel inside the parent.
int gfx_track_slider(TreeObject *tree, int parent, int slider, int vertical) {
    const int16_t saved_text = gfx_text_colour;
    TreeObject &knob = tree[slider];
    int16_t &place = vertical ? knob.y : knob.x;
    const int16_t size = vertical ? knob.h : knob.w;
    const int16_t range = static_cast<int16_t>((vertical ? tree[parent].h : tree[parent].w) - size);
    TrackSample s = track_poll();
    int16_t pos = place;
    while (s.buttons) {
        const int16_t last = vertical ? s.y : s.x;
        s = track_poll();
        pos = static_cast<int16_t>(pos + ((vertical ? s.y : s.x) - last));
        if (pos != place && pos >= 0 && pos < range) {
            place = pos;
            gfx_hide_mouse();
            tree_draw(tree, parent, TRACK_SLIDER_DEPTH, 0, 0, 0, 0);
            gfx_show_mouse();
        } else {
            pos = place;
        }
    }
    gfx_set_text_colour(gfx_handle, saved_text);
    return pos + size / 2;
}
