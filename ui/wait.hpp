// The event waits: each loops on the input poll until its condition holds.
// The menu wait and the multi-event wait keep the menu bar live meanwhile,
// which is why they sit in the ui layer, above the renderer, and not beside
// the poll.
//
// Uses: input/poll (the input state), ui/menubar (the tracking).
#pragma once
#include <cstdint>

// Event kinds of evt_wait_multi, in its request and its result.
constexpr int EVT_KEYBOARD = 1;
constexpr int EVT_BUTTON = 2;
constexpr int EVT_MOUSE_RECT1 = 4;
constexpr int EVT_MOUSE_RECT2 = 8;
constexpr int EVT_MESSAGE = 16;
constexpr int EVT_TIMER = 32;

// Rectangle modes: the event holds while the mouse is inside, or outside.
constexpr int EVT_RECT_ENTER = 0;
constexpr int EVT_RECT_LEAVE = 1;

constexpr int MSG_MENU_SELECTED = 10;

// Eight words; for a menu choice word 0 is MSG_MENU_SELECTED, word 3 the open
// title and word 4 the chosen item.
struct EventMessage {
    int16_t word[8];
};

// Waits for count button transitions (mask: which buttons, state: down or up);
// returns count, or 0 at once for a count of 0 or less.
int evt_wait_button(int count, int mask, int state, int16_t *x, int16_t *y, int16_t *buttons,
                    int16_t *shift);
// Waits low + high * 65536 milliseconds from its first poll; returns 1.
int evt_wait_timer(int low, int high);
// Waits until the mouse is inside (mode 0) or outside (mode non-zero) the rectangle.
int evt_wait_mouse_rect(int mode, int x, int y, int w, int h, int16_t *mouse_x, int16_t *mouse_y,
                        int16_t *buttons, int16_t *shift);
// Waits for a menu choice, keeping the menu bar live; returns 1.
int evt_wait_menu(EventMessage *message);
// Waits for any of the requested kinds of event and returns the set that held
// in its last poll (never 0); the menu bar stays live meanwhile.
int evt_wait_multi(int kinds, int clicks, int mask, int state, int mode1, int x1, int y1, int w1,
                   int h1, int mode2, int x2, int y2, int w2, int h2, EventMessage *message,
                   int low, int high, int16_t *mouse_x, int16_t *mouse_y, int16_t *buttons,
                   int16_t *shift, int16_t *key, int16_t *click_count);
