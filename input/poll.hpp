// The input poll: samples keyboard and mouse once and keeps the toolkit's
// input state, with change flags that tell what changed since the last poll.
// Positions are screen pixels: in a window enlarged k times the poll maps the
// pointer's window position back to the screen pixel whose block holds it
// (the screen's place in the window as gfx/workstation has it), and a
// pointer put somewhere goes to the middle of that pixel's block. In a window
// with black borders around the screen, a pointer on a border is at the
// screen's nearest edge pixel.
//
// Uses: input/source (Allegro's input), input/clock (the millisecond clock),
// gfx/cursor (bringing the pointer back), gfx/workstation (the window's
// factor and the screen's place in it), gfx/refresh (the window brought up to date as the input is
// polled). Test seams are in input/poll_internal.
#pragma once
#include <cstdint>

// Change flags of a poll (evt_flags).
constexpr int EVT_FLAG_MOVED = 0x01;
constexpr int EVT_FLAG_LEFT_DOWN = 0x02;
constexpr int EVT_FLAG_LEFT_UP = 0x04;
constexpr int EVT_FLAG_RIGHT_DOWN = 0x08;
constexpr int EVT_FLAG_RIGHT_UP = 0x10;
constexpr int EVT_FLAG_KEY = 0x80;
// Bits 0x20 and 0x40 are never set by a poll.
constexpr int EVT_FLAG_SPARE_20 = 0x20;
constexpr int EVT_FLAG_SPARE_40 = 0x40;
// The button transition bits, 0x02 to 0x40 (the spare bits included): the
// multi-event wait counts a poll that shows any of them as one click.
constexpr int EVT_FLAGS_TRANSITIONS = EVT_FLAG_LEFT_DOWN | EVT_FLAG_LEFT_UP | EVT_FLAG_RIGHT_DOWN |
                                      EVT_FLAG_RIGHT_UP | EVT_FLAG_SPARE_20 | EVT_FLAG_SPARE_40;
static_assert(EVT_FLAGS_TRANSITIONS == 0x7E);
// What start-up stores in evt_flags once, before the first poll overwrites it.
constexpr int EVT_FLAGS_AT_START = EVT_FLAG_LEFT_UP | EVT_FLAG_RIGHT_UP | EVT_FLAG_SPARE_40;
static_assert(EVT_FLAGS_AT_START == 0x54);

// Button state (evt_buttons): the two bits of Allegro's mouse_b that the toolkit keeps.
constexpr int EVT_BUTTON_LEFT = 1;
constexpr int EVT_BUTTON_RIGHT = 2;
constexpr int EVT_BUTTON_MASK = EVT_BUTTON_LEFT | EVT_BUTTON_RIGHT;

// Shift-state bits (evt_shift).
constexpr int EVT_SHIFT_RIGHT = 1;
constexpr int EVT_SHIFT_LEFT = 2;
constexpr int EVT_SHIFT_CONTROL = 4;
constexpr int EVT_SHIFT_ALT = 8;

// The waits' rests: short while the input changes, long after a quiet spell.
constexpr int EVT_REST_SHORT_MS = 1;
constexpr int EVT_REST_LONG_MS = 10;
constexpr int EVT_QUIET_MS = 1000; // without a change for this long, the rests are long

// Key codes that are not the character itself.
constexpr int EVT_KEY_F1 = 323; // F1 to F12 are 323 to 334
constexpr int EVT_KEY_F12 = 334;
constexpr int EVT_KEY_UP = 354;
constexpr int EVT_KEY_LEFT = 356;
constexpr int EVT_KEY_RIGHT = 358;
constexpr int EVT_KEY_DOWN = 360;
// Keys whose code (evt_key) is 0, told apart in evt_jump_key.
constexpr int EVT_KEY_HOME = 362;
constexpr int EVT_KEY_END = 363;
constexpr int EVT_KEY_PAGE_UP = 364;
constexpr int EVT_KEY_PAGE_DOWN = 365;
constexpr int EVT_KEY_DELETE = 128;
constexpr int EVT_KEY_BACKSPACE = 127;
constexpr int EVT_KEY_SPACE = 32;
constexpr int EVT_KEY_ENTER = 13;
constexpr int EVT_KEY_ESCAPE = 27;
constexpr int EVT_KEY_TAB = 9;

// The input state. Written only by evt_poll, except the pointer position,
// which evt_reset_pointer also sets (the screen's open command calls it
// through its pointer hook); start-up sets evt_flags once.
extern int32_t evt_ticks;  // evt_tick_count at the end of the last poll
extern uint16_t evt_flags; // change flags of the last poll
extern int16_t evt_mouse_x, evt_mouse_y;
extern uint16_t evt_buttons; // 0 to 3
extern uint16_t evt_key;     // key code taken by the last poll, 0 if none
extern uint16_t evt_shift;
// Notches the mouse wheel turned since the last poll (above 0 away from the
// user). A turn alone sets no change flag: only loops that look at it see it.
extern int16_t evt_wheel;
// The key taken by the last poll when it is Home, End, PageUp or PageDown
// (EVT_KEY_HOME ... EVT_KEY_PAGE_DOWN; evt_key is 0 for them), else 0.
extern uint16_t evt_jump_key;

// Maps a value of Allegro's readkey to the toolkit's key code.
int evt_key_from_allegro(int value);
// Maps a value of Allegro's readkey to EVT_KEY_HOME, EVT_KEY_END,
// EVT_KEY_PAGE_UP or EVT_KEY_PAGE_DOWN, any other key to 0.
int evt_jump_key_from_allegro(int value);

// Window position v (one coordinate) to the screen pixel whose k by k block
// holds it: v / k rounded down, also for negative v. k of 1 or less maps v to itself.
int evt_window_to_screen(int v, int k);
// Screen pixel v to the window position in the middle of its block, k v + k / 2.
int evt_screen_to_window(int v, int k);
// How long a wait rests after a poll without change, given the milliseconds
// since the last poll that saw one: EVT_REST_SHORT_MS below EVT_QUIET_MS,
// else EVT_REST_LONG_MS.
int evt_rest_ms(int32_t quiet_ms);

// Puts the pointer at (x, y): the stored position and the input source's
// pointer alike, so that the next poll sees no movement from it. The values
// are kept as 16-bit coordinates.
void evt_reset_pointer(int x, int y);
// Puts the input source's pointer at (x, y) and leaves the stored position
// alone: the next poll reports the movement, if it is one.
void evt_move_pointer(int x, int y);

// Samples the input once and updates the whole input state; then refreshes an
// enlarged window where something was drawn (gfx_refresh_due). A poll that
// sees a change ends a quiet spell of the input source (evt_source_wake).
void evt_poll();
// Polls once; when that poll saw no change, gives up the processor for
// evt_rest_ms of the time since the last change: the long rests are the
// source's quiet ones (evt_source_idle_quiet), which end early when an event
// arrives. Every loop that waits on the input polls through this.
void evt_poll_or_rest();

// The query functions: each polls once and stores part of the state.
void evt_mouse_state(int handle, int16_t *buttons, int16_t *x, int16_t *y);
void evt_shift_state(int handle, int16_t *shift);
void evt_key_code(int handle, int16_t *code);
// Waits for a key press and returns its code (also 0, for keys without one).
int evt_wait_key();
