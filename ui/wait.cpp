// The event waits.
#include "ui/wait.hpp"

#include "input/poll.hpp"
#include "ui/menubar.hpp"

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The change flags that count as one transition for a button description.
static int wait_transition_set(int mask, int state) {
    // Bits of state for buttons outside mask are ignored. A mask of the left button with state 0
    // gives EVT_FLAG_LEFT_UP alone; a mask with neither button gives 0, which no poll can match.
    int set = 0;
    if (mask & EVT_BUTTON_LEFT)
        set |= (state & EVT_BUTTON_LEFT) ? EVT_FLAG_LEFT_DOWN : EVT_FLAG_LEFT_UP;
    if (mask & EVT_BUTTON_RIGHT)
        set |= (state & EVT_BUTTON_RIGHT) ? EVT_FLAG_RIGHT_DOWN : EVT_FLAG_RIGHT_UP;
    return set;
}

static int wait_rect_holds(int mode, int x, int y, int w, int h) {
    // The right and bottom edges are excluded: x = 10 with w = 5 covers 10 to 14. A rectangle of
    // no width holds no point, so a leave mode is met at the first test.
    const bool inside =
        x <= evt_mouse_x && evt_mouse_x < x + w && y <= evt_mouse_y && evt_mouse_y < y + h;
    return mode ? !inside : inside;
}

// Copies the state the last poll left behind; all four pointers are written without a test, so
// none may be null.
static void wait_store(int16_t *x, int16_t *y, int16_t *buttons, int16_t *shift) {
    *x = evt_mouse_x;
    *y = evt_mouse_y;
    *buttons = static_cast<int16_t>(evt_buttons);
    *shift = static_cast<int16_t>(evt_shift);
}

// Title and item are read before the close, because the close is handed the tracker itself. Words
// 1, 2 and 5 to 7 keep what the caller had there.
static void wait_select(MenuTracker *tracker, EventMessage *message) {
    message->word[0] = MSG_MENU_SELECTED;
    message->word[3] = tracker->title;
    message->word[4] = tracker->item;
    menubar_close_menu(tracker);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int evt_wait_button(int count, int mask, int state, int16_t *x, int16_t *y, int16_t *buttons,
                    int16_t *shift) {
    const int set = wait_transition_set(mask, state);
    int n = 0;
    // With a count of 0 or less no poll is made, and the outputs get the state as it already
    // stood.
    while (n < count) {
        evt_poll_or_rest();
        // A poll adds one at most, even if both buttons changed in it.
        if (evt_flags & set) n++;
    }
    wait_store(x, y, buttons, shift);
    return n;
}

int evt_wait_timer(int low, int high) {
    // Polls first so that the wait starts from a fresh tick count.
    evt_poll();
    // Added as unsigned so that a wrap is well defined. low = 464 and high = 1 give 464 + 65536 =
    // 66000 ticks.
    const int32_t deadline =
        static_cast<int32_t>(static_cast<uint32_t>(evt_ticks) + static_cast<uint32_t>(low) +
                             static_cast<uint32_t>(high) * 65536u);
    while (deadline > evt_ticks)
        evt_poll_or_rest();
    return 1;
}

int evt_wait_mouse_rect(int mode, int x, int y, int w, int h, int16_t *mouse_x, int16_t *mouse_y,
                        int16_t *buttons, int16_t *shift) {
    do {
        // Polls before the first test, so the answer rests on a new mouse position and not on one
        // from before the call.
        evt_poll_or_rest();
    } while (!wait_rect_holds(mode, x, y, w, h));
    wait_store(mouse_x, mouse_y, buttons, shift);
    return 1;
}

int evt_wait_menu(EventMessage *message) {
    MenuTracker tracker;
    menubar_tracker_begin(&tracker);
    // Word 0 is the loop's condition; a choice left in it by an earlier wait would end this one
    // before its first poll.
    message->word[0] = 0;
    while (message->word[0] == 0) {
        evt_poll_or_rest();
        // Tracking comes before the click test, so a move and a press seen in the same poll choose
        // the item at the new position.
        if ((evt_flags & EVT_FLAG_MOVED) && menubar_is_shown())
            menubar_track(&tracker, evt_mouse_x, evt_mouse_y);
        if ((evt_flags & EVT_FLAG_LEFT_DOWN) && tracker.item) wait_select(&tracker, message);
    }
    menubar_tracker_end(&tracker);
    return 1;
}

int evt_wait_multi(int kinds, int clicks, int mask, int state, int mode1, int x1, int y1, int w1,
                   int h1, int mode2, int x2, int y2, int w2, int h2, EventMessage *message,
                   int low, int high, int16_t *mouse_x, int16_t *mouse_y, int16_t *buttons,
                   int16_t *shift, int16_t *key, int16_t *click_count) {
    // The button transitions go into the mask whether or not EVT_BUTTON is requested. EVT_MESSAGE
    // depends on this: a menu choice is taken only if mask and state ask for the left button going
    // down.
    int poll_mask = wait_transition_set(mask, state);
    if (kinds & EVT_KEYBOARD) poll_mask |= EVT_FLAG_KEY;
    const bool timer_requested = kinds & EVT_TIMER;
    int32_t deadline = 0;
    if (timer_requested)
        deadline =
            static_cast<int32_t>(static_cast<uint32_t>(evt_ticks) + static_cast<uint32_t>(low) +
                                 static_cast<uint32_t>(high) * 65536u);
    MenuTracker tracker;
    menubar_tracker_begin(&tracker);
    // Only the timer bit of working is cleared and set again; the other kinds are tested against
    // kinds. The loop ends only with a non-empty result, so kinds must name at least one event
    // that can occur.
    int working = kinds, n = 0, result = 0;
    while (result == 0) {
        evt_poll_or_rest();
        wait_store(mouse_x, mouse_y, buttons, shift);
        *key = static_cast<int16_t>(evt_key);
        const int seen = evt_flags & poll_mask;
        if ((evt_flags & EVT_FLAG_MOVED) && menubar_is_shown() &&
            menubar_track(&tracker, evt_mouse_x, evt_mouse_y))
            working &= ~EVT_TIMER;
        // The deadline does not move while a menu holds the timer back. If it passes in that time,
        // the timer event is reported by the first poll after the bit returns.
        if ((working & EVT_TIMER) && evt_ticks >= deadline) result |= EVT_TIMER;
        if ((kinds & EVT_MOUSE_RECT1) && wait_rect_holds(mode1, x1, y1, w1, h1))
            result |= EVT_MOUSE_RECT1;
        if ((kinds & EVT_MOUSE_RECT2) && wait_rect_holds(mode2, x2, y2, w2, h2))
            result |= EVT_MOUSE_RECT2;
        if (seen & EVT_FLAG_KEY) result |= EVT_KEYBOARD;
        if ((kinds & EVT_MESSAGE) && (seen & EVT_FLAG_LEFT_DOWN) && tracker.item) {
            wait_select(&tracker, message);
            result |= EVT_MESSAGE;
        }
        // The order of the tests matters: n grows only in a poll with a wanted transition. The
        // press that chooses a menu item is counted here too, so one result can hold both kinds.
        if ((kinds & EVT_BUTTON) && (seen & EVT_FLAGS_TRANSITIONS) && ++n >= clicks) {
            result |= EVT_BUTTON;
            *click_count = static_cast<int16_t>(n);
        }
        // Runs at the end of the pass, so the timer counts again from the poll after the one that
        // found no title open.
        if (timer_requested && tracker.title == 0) working |= EVT_TIMER;
    }
    menubar_tracker_end(&tracker);
    return result;
}

int evt_wait_events(const EventRequest &request, EventSeen *seen) {
    // Only unpacks the request. Nearly all parameters of evt_wait_multi are plain ints, so the
    // compiler would not notice two of them swapped here.
    const EventRect &r1 = request.rect1, &r2 = request.rect2;
    return evt_wait_multi(request.kinds, request.clicks, request.mask, request.state, r1.mode, r1.x,
                          r1.y, r1.w, r1.h, r2.mode, r2.x, r2.y, r2.w, r2.h, &seen->message,
                          request.low, request.high, &seen->mouse_x, &seen->mouse_y, &seen->buttons,
                          &seen->shift, &seen->key, &seen->click_count);
}
