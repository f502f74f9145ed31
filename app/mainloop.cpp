// The main loop and the command table.
#include "app/mainloop.hpp"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/menu_options.hpp"
#include "app/preview.hpp"
#include "data/menu_resource.hpp"
#include "input/poll.hpp"
#include "input/source.hpp"
#include "palette/interactive.hpp"
#include "ui/menubar.hpp"
#include "ui/place.hpp"
#include "ui/resource.hpp"
#include "ui/wait.hpp"
#include "hs_version.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int APP_ABOUT_DATE = 2;    // the about box's date object
constexpr int APP_WAIT_TIMER_MS = 4; // the main loop's wait: a timer span it does not ask for

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

TreeObject *app_menu_tree = nullptr;
TreeObject *app_about_tree = nullptr;

// The date the about box shows, and the version beside it.
static constexpr char APP_ABOUT_DATE_TEXT[] = "03/09/00";
static char app_about_date[sizeof APP_ABOUT_DATE_TEXT + 2 + sizeof HS_VERSION];

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The command letter of a chosen menu item: the key its text shows at its
// end (a blank and one character), else the third character of its text.
static int app_menu_command(const EventMessage &message) {
    if (!app_menu_tree) return 0;
    const char *text = app_menu_tree[message.word[4]].spec.string;
    if (!text || !text[0] || !text[1] || !text[2]) return 0;
    const size_t length = std::strlen(text);
    const bool shows_key = text[length - 1] != ' ' && text[length - 2] == ' ';
    return std::tolower(static_cast<unsigned char>(shows_key ? text[length - 1] : text[2]));
}

static void app_about() {
    if (!app_about_tree) return;
    // The date's object is as wide as the date alone; it grows by as many
    // cells as the version takes (its text is clipped to it).
    TreeObject &date = app_about_tree[APP_ABOUT_DATE];
    static const int16_t date_cell =
        static_cast<int16_t>(date.w / (sizeof APP_ABOUT_DATE_TEXT - 1));
    const int length = std::snprintf(app_about_date, sizeof app_about_date, "%s  %s",
                                     APP_ABOUT_DATE_TEXT, HS_VERSION);
    date.w = static_cast<int16_t>(date_cell * length);
    date.spec.string = app_about_date;
    dlg_show(app_about_tree);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

// Waits for one key press or menu choice and returns the key's code
// (lower-cased when it is a character) or the menu item's letter, or 0.
static int app_next_input() {
    // The button fields name presses of either button: the menu bar chooses
    // an item on the left press, though the button event is not asked for.
    // The timer's span is given and not asked for either.
    constexpr EventRequest request = {.kinds = EVT_KEYBOARD | EVT_MESSAGE,
                                      .clicks = 1,
                                      .mask = EVT_BUTTON_MASK,
                                      .state = EVT_BUTTON_MASK,
                                      .low = APP_WAIT_TIMER_MS};
    EventSeen seen = {};
    evt_source_offer_quit(1);
    const int events = evt_wait_events(request, &seen);
    evt_source_offer_quit(0);
    if (events & EVT_KEYBOARD) {
        const int code = static_cast<uint16_t>(seen.key);
        return code > 255 ? code : std::tolower(code);
    }
    if (events & EVT_MESSAGE) {
        evt_wait_button(1, EVT_BUTTON_LEFT, 0, &seen.mouse_x, &seen.mouse_y, &seen.buttons,
                        &seen.shift);
        if (seen.message.word[0] != MSG_MENU_SELECTED) return 0;
        if (app_menu_tree) menubar_title_normal(app_menu_tree, seen.message.word[3], 1);
        return app_menu_command(seen.message);
    }
    return 0;
}

// Runs one of the four operations on a cleared work area, then shows what it wrote.
static void app_operation(void (*operation)()) {
    app_preview_clear();
    operation();
    app_preview_outputs();
    app_options_refresh();
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int app_next_command() {
    const int input = app_next_input();
    return input > 255 ? 0 : input;
}

int app_dispatch(int command) {
    switch (command) {
        case 'e':
        case 'q':
            return 0;
        case 'h':
            app_about();
            return 1;
        case 's':
            app_operation(pal_squeeze);
            return 1;
        case 'b':
            app_operation(pal_blend);
            return 1;
        case 'f':
            app_operation(pal_force);
            return 1;
        case 'a':
            app_operation(pal_augment);
            return 1;
        case 'v':
            app_preview_clear();
            app_preview_view();
            return 1;
        default:
            if (!app_options_command(command)) app_preview_key(command);
            return 1;
    }
}

void app_main_loop(void (*at_start)()) {
    // The menu bar is the one with the Edit and Options menus, once start-up
    // installed the application resource (its about box stays).
    TreeObject *menu = nullptr;
    if (app_menu_tree && res_install(app_menu_block()) &&
        res_get_address(RES_TREE, APP_MENU_TREE, &menu))
        app_menu_tree = menu;
    app_options_start(app_menu_tree);
    if (app_menu_tree) menubar_show(app_menu_tree, 1);
    app_preview_keys();
    if (at_start) at_start();
    while (app_dispatch(app_next_input() & 0xFFFF)) {}
    app_options_end();
}
