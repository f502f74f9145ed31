// The main loop and the command table.
#include "app/mainloop.hpp"

#include <cctype>
#include <cstdint>

#include "input/source.hpp"
#include "input/wait.hpp"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

TreeObject *app_menu_tree = nullptr;
TreeObject *app_about_tree = nullptr;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The command letter of a chosen menu item: the third character of its text.
static int app_menu_command(const EventMessage &message) {
    (void)message;
    return 0;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int app_next_command() {
    EventMessage message = {};
    int16_t x, y, buttons, shift, key, clicks;
    evt_source_offer_quit(1);
    const int events = evt_wait_multi(EVT_KEYBOARD | EVT_MESSAGE, 1, 3, 3, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, &message, 4, 0, &x, &y, &buttons, &shift, &key,
                                      &clicks);
    evt_source_offer_quit(0);
    if (events & EVT_KEYBOARD) {
        const int code = static_cast<uint16_t>(key);
        return code > 255 ? 0 : std::tolower(code);
    }
    if (events & EVT_MESSAGE) {
        evt_wait_button(1, 1, 0, &x, &y, &buttons, &shift);
        if (message.word[0] != MSG_MENU_SELECTED) return 0;
        return app_menu_command(message);
    }
    return 0;
}

int app_dispatch(int command) {
    switch (command) {
        case 'e':
        case 'q': return 0;
        default: return 1;
    }
}

void app_main_loop() {
    while (app_dispatch(app_next_command() & 0xFFFF)) {
    }
}
