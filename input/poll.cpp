// The input poll and the key codes.
#include "input/poll.hpp"

#include <allegro.h>

#include <algorithm>
#include <cstdint>

#include "gfx/cursor.hpp"
#include "gfx/refresh.hpp"
#include "gfx/workstation.hpp"
#include "input/clock.hpp"
#include "input/poll_internal.hpp"
#include "input/source.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// A readkey value: the scancode in bits 8 to 15, the character in bits 0 to 7.
constexpr int POLL_SCANCODE_SHIFT = 8;
constexpr int POLL_CHARACTER_MASK = 0xFF;

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

int32_t evt_ticks = 0;
uint16_t evt_flags = 0;
int16_t evt_mouse_x = 0, evt_mouse_y = 0;
uint16_t evt_buttons = 0;
uint16_t evt_key = 0;
uint16_t evt_shift = 0;
int16_t evt_wheel = 0;
uint16_t evt_jump_key = 0;

// Compared with evt_ticks in evt_poll_or_rest to tell how long the input has been quiet.
static int32_t poll_last_change = 0; // evt_ticks of the last poll that saw a change

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static uint16_t poll_shift_state() {
    uint16_t shift = 0;
    if (evt_source_key_down(KEY_RSHIFT)) shift = EVT_SHIFT_RIGHT;
    if (evt_source_key_down(KEY_LSHIFT)) shift |= EVT_SHIFT_LEFT;
    // Either control key gives the same bit, while the two shift keys keep separate ones.
    if (evt_source_key_down(KEY_RCONTROL) || evt_source_key_down(KEY_LCONTROL))
        shift |= EVT_SHIFT_CONTROL;
    if (evt_source_key_down(KEY_ALT)) shift |= EVT_SHIFT_ALT;
    return shift;
}

// Change flags of one button: bit is its evt_buttons bit.
static int poll_button_change(int now, int before, int bit, int down_flag, int up_flag) {
    // Only an edge gives a flag: a button held or left up across two polls yields 0.
    if ((now & bit) && !(before & bit)) return down_flag;
    if (!(now & bit) && (before & bit)) return up_flag;
    return 0;
}

// A window position (x when vertical is 0, else y) as the screen pixel whose
// block holds it; in a window with borders around the screen, a position on
// a border counts as the screen's nearest edge pixel.
static int poll_window_to_screen(int v, int vertical) {
    const GfxPlacement place = gfx_placement();
    const int size = vertical ? gfx_screen_h : gfx_screen_w;
    const int shown = vertical ? place.view_h : place.view_w;
    // The border is taken off first, which makes positions left of or above the screen negative.
    // With place.x 160 and factor 2, window x 100 becomes -60, then pixel -30, and the clamp below
    // brings it to 0.
    const int pixel = evt_window_to_screen(v - (vertical ? place.y : place.x), place.scale);
    // Without borders the pixel is returned unclamped. The size test also keeps std::clamp from
    // getting an upper bound below its lower one, which is undefined.
    if (shown <= size * place.scale || size <= 0) return pixel;
    return std::clamp(pixel, 0, size - 1);
}

// ---------------------------------------------------------------------------
// Public functions: key codes and the poll
// ---------------------------------------------------------------------------

int evt_key_from_allegro(int value) {
    const int scancode = static_cast<int16_t>(value) >> POLL_SCANCODE_SHIFT;
    // Relies on Allegro numbering F1 to F12 consecutively: KEY_F3 gives EVT_KEY_F1 + 2.
    if (scancode >= KEY_F1 && scancode <= KEY_F12) return EVT_KEY_F1 + (scancode - KEY_F1);
    switch (scancode) {
        case KEY_UP:
            return EVT_KEY_UP;
        case KEY_DOWN:
            return EVT_KEY_DOWN;
        case KEY_RIGHT:
            return EVT_KEY_RIGHT;
        case KEY_LEFT:
            return EVT_KEY_LEFT;
        case KEY_DEL:
            return EVT_KEY_DELETE;
        case KEY_BACKSPACE:
            return EVT_KEY_BACKSPACE;
        case KEY_SPACE:
            return EVT_KEY_SPACE;
        case KEY_ENTER:
            return EVT_KEY_ENTER;
        default:
            // A key without a character gives 0 here, so a code of 0 does not mean that no key
            // came; EVT_FLAG_KEY tells that.
            return value & POLL_CHARACTER_MASK;
    }
}

int evt_jump_key_from_allegro(int value) {
    switch (static_cast<int16_t>(value) >> POLL_SCANCODE_SHIFT) {
        case KEY_HOME:
            return EVT_KEY_HOME;
        case KEY_END:
            return EVT_KEY_END;
        case KEY_PGUP:
            return EVT_KEY_PAGE_UP;
        case KEY_PGDN:
            return EVT_KEY_PAGE_DOWN;
        default:
            return 0;
    }
}

int evt_window_to_screen(int v, int k) {
    if (k <= 1) return v;
    // Rounds down on both sides of zero, where plain division would round towards it and make
    // pixel 0 too wide. With k = 3, v = -1 gives -(3 / 3) = -1, and v = -4 gives -(6 / 3) = -2.
    return v >= 0 ? v / k : -((-v + k - 1) / k);
}

int evt_screen_to_window(int v, int k) {
    if (k <= 1) return v;
    // Aims at the middle of the block, so that converting back gives the same pixel: v = 5 with k
    // = 3 gives 16, and 16 / 3 is 5.
    return v * k + k / 2;
}

int evt_rest_ms(int32_t quiet_ms) {
    return quiet_ms < EVT_QUIET_MS ? EVT_REST_SHORT_MS : EVT_REST_LONG_MS;
}

void evt_reset_pointer(int x, int y) {
    // Recorded before the pointer is moved, so a poll that then reads this same position does not
    // report a movement. evt_move_pointer alone leaves the recorded position as it was.
    evt_mouse_x = static_cast<int16_t>(x);
    evt_mouse_y = static_cast<int16_t>(y);
    evt_move_pointer(evt_mouse_x, evt_mouse_y);
}

void evt_move_pointer(int x, int y) {
    const GfxPlacement place = gfx_placement();
    evt_source_position_mouse(place.x + evt_screen_to_window(x, place.scale),
                              place.y + evt_screen_to_window(y, place.scale));
}

void evt_poll() {
    int change = 0;
    evt_source_poll();
    // A key code lasts for one poll, whereas position and buttons are kept as the state the next
    // poll compares with.
    evt_key = 0;
    evt_jump_key = 0;
    evt_shift = poll_shift_state();
    if (gfx_hide_count == 0 && gfx_pointer_shown == 0) gfx_show_mouse();

    // At most one key is taken per poll, and both codes are made from that single value.
    if (evt_source_keypressed()) {
        change |= EVT_FLAG_KEY;
        const int value = evt_source_readkey();
        evt_key = static_cast<uint16_t>(evt_key_from_allegro(value));
        evt_jump_key = static_cast<uint16_t>(evt_jump_key_from_allegro(value));
    }

    // Converted before comparing, so movement inside one enlarged block is no change: at factor 3
    // without borders, window x 15 and 17 are both pixel 5.
    const int16_t x = static_cast<int16_t>(poll_window_to_screen(evt_source_mouse_x(), 0));
    const int16_t y = static_cast<int16_t>(poll_window_to_screen(evt_source_mouse_y(), 1));
    if (x != evt_mouse_x || y != evt_mouse_y) {
        change |= EVT_FLAG_MOVED;
        evt_mouse_x = x;
        evt_mouse_y = y;
    }

    // The wheel sets no change flag; callers look at evt_wheel itself after a poll.
    evt_wheel = static_cast<int16_t>(evt_source_wheel());

    const int b = evt_source_mouse_b() & EVT_BUTTON_MASK;
    if (b != evt_buttons) {
        // Both buttons are compared with the old evt_buttons, so it is stored only afterwards; two
        // changes in one poll set both flags.
        change |= poll_button_change(b, evt_buttons, EVT_BUTTON_RIGHT, EVT_FLAG_RIGHT_DOWN,
                                     EVT_FLAG_RIGHT_UP);
        change |= poll_button_change(b, evt_buttons, EVT_BUTTON_LEFT, EVT_FLAG_LEFT_DOWN,
                                     EVT_FLAG_LEFT_UP);
        evt_buttons = static_cast<uint16_t>(b);
    }

    evt_flags = static_cast<uint16_t>(change);
    evt_ticks = evt_read_clock();
    if (change) {
        poll_last_change = evt_ticks;
        evt_source_wake();
    }
    // Runs on every poll, with or without a change, so the screen keeps being refreshed while a
    // caller merely waits for input.
    gfx_refresh_due(evt_ticks);
}

void evt_poll_or_rest() {
    evt_poll();
    // Returns without resting after a change, so the caller handles the input at once.
    if (evt_flags != 0) return;
    // Unsigned subtraction stays right when the clock wraps: from 2147483647 to -2147483648 is 1
    // ms.
    const uint32_t quiet =
        static_cast<uint32_t>(evt_ticks) - static_cast<uint32_t>(poll_last_change);
    // The cap keeps a very long quiet time from turning negative in the cast, which would choose
    // the short rest.
    const int ms = evt_rest_ms(static_cast<int32_t>(std::min<uint32_t>(quiet, INT32_MAX)));
    if (ms == EVT_REST_LONG_MS) {
        evt_source_idle_quiet(ms);
    } else {
        evt_source_idle(ms);
    }
}

// ---------------------------------------------------------------------------
// Public functions: queries
// ---------------------------------------------------------------------------

void evt_mouse_state(int, int16_t *buttons, int16_t *x, int16_t *y) {
    // Each query makes a full poll, so a key taken here stays in evt_key only until the next poll
    // or query.
    evt_poll();
    *buttons = static_cast<int16_t>(evt_buttons & EVT_BUTTON_MASK);
    *x = evt_mouse_x;
    *y = evt_mouse_y;
}

void evt_shift_state(int, int16_t *shift) {
    evt_poll();
    *shift = static_cast<int16_t>(evt_shift);
}

void evt_key_code(int, int16_t *code) {
    evt_poll();
    *code = static_cast<int16_t>(evt_key);
}

int evt_wait_key() {
    do {
        // Rests only after polls without any change; other input, such as a movement, just starts
        // another round.
        evt_poll_or_rest();
    } while (!(evt_flags & EVT_FLAG_KEY));
    return static_cast<int16_t>(evt_key);
}

// ---------------------------------------------------------------------------
// Test seams
// ---------------------------------------------------------------------------

void evt_poll_reset() {
    // Holds until the next evt_read_clock if the clock has been started; otherwise the count stays
    // where the tests put it.
    evt_tick_count.store(0, std::memory_order_relaxed);
    evt_ticks = 0;
    evt_flags = evt_buttons = evt_key = evt_shift = 0;
    evt_mouse_x = evt_mouse_y = 0;
    poll_last_change = 0;
}
