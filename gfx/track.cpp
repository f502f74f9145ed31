// Interactive box tracking.
#include "gfx/track.hpp"

#include <algorithm>
#include <cstdint>

#include "gfx/draw.hpp"
#include "input/poll.hpp"
#include "input/source.hpp"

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
    return {static_cast<int16_t>(evt_buttons & 3), evt_mouse_x, evt_mouse_y};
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
// and the pointer is put back there.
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
        evt_source_position_mouse(mx, my);
    }
    track_outline(bx1, by1, w, h);
    *out_x = bx1;
    *out_y = by1;
    return 1;
}
