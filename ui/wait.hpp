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

// A rectangle of an event request: the event holds while the mouse is inside
// it (EVT_RECT_ENTER) or outside it (EVT_RECT_LEAVE).
struct EventRect {
    int mode = EVT_RECT_ENTER;
    int x = 0, y = 0, w = 0, h = 0;
};

// What a multi-event wait waits for, by name; fields of kinds not requested
// are not looked at. Written with designated initializers; what is left out
// is 0.
struct EventRequest {
    int kinds = 0;                    // EVT_KEYBOARD, EVT_BUTTON, ... combined
    int clicks = 0;                   // EVT_BUTTON: transitions to count (0 counts as 1)
    int mask = 0, state = 0;          // EVT_BUTTON: the buttons looked at, and down (bit set) or up
    EventRect rect1 = {}, rect2 = {}; // EVT_MOUSE_RECT1, EVT_MOUSE_RECT2
    int low = 0, high = 0;            // EVT_TIMER: low + high * 65536 milliseconds
};

// What the last poll of a multi-event wait saw. The message is written only
// when a menu item is chosen and the click count only when the button event
// holds; the other fields at every poll.
struct EventSeen {
    EventMessage message;
    int16_t mouse_x, mouse_y, buttons, shift, key, click_count;
};

// evt_wait_multi for the request, its results stored in *seen; returns the
// set of kinds that held.
int evt_wait_events(const EventRequest &request, EventSeen *seen);
