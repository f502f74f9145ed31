// Program entry, start-up and shutdown.
#include "app/startup.hpp"

#include <allegro.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/mainloop.hpp"
#include "data/app_resource.hpp"
#include "data/cursors.hpp"
#include "data/font_builtin.hpp"
#include "data/system_resource.hpp"
#include "filesel/selector.hpp"
#include "formats/fileio.hpp"
#include "gfx/cursor.hpp"
#include "gfx/font.hpp"
#include "gfx/workstation.hpp"
#include "input/clock.hpp"
#include "input/poll.hpp"
#include "input/source.hpp"
#include "palette/imageset.hpp"
#include "palette/interactive.hpp"
#include "ui/alert.hpp"
#include "ui/input_dialog.hpp"
#include "ui/resource.hpp"
#include "ui/workarea.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// The window's title, and the instance and class names that window managers
// and the desktop entry (StartupWMClass) know it by.
constexpr const char *APP_WINDOW_TITLE = "Huesmith";
constexpr const char *APP_WINDOW_NAME = "huesmith";
constexpr const char *APP_WINDOW_CLASS = "Huesmith";

// How late the thread that Allegro starts to read the X events may wake up
// (see app_start_allegro).
constexpr unsigned long APP_EVENT_THREAD_SLACK_NS = 9000000UL;

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static BITMAP *app_cursor_sprite = nullptr; // 16 by 16 bitmap the pointer shows

// The files of the command line, until the main loop has started.
static struct {
    const char *const *files;
    int count;
} app_given;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

[[noreturn]] static void app_fail(const char *what) {
    std::fprintf(stderr, "huesmith: %s: %s\n", what,
                 allegro_error[0] ? allegro_error : "no reason given");
    std::exit(1);
}

// Starts Allegro; returns whether it started. NOTE: under X11 Allegro starts
// a thread that reads the X events every 10 ms but wakes every millisecond
// to look at the time, which alone costs a few per cent of a core in an idle
// program. Created with a timer slack of 9 ms it wakes a few times per 10 ms
// instead and reads the events as often as before; the threads started
// later (Allegro's timer, which moves the pointer) keep the normal slack.
static int app_start_allegro() {
#ifdef PR_SET_TIMERSLACK
    prctl(PR_SET_TIMERSLACK, APP_EVENT_THREAD_SLACK_NS, 0UL, 0UL, 0UL);
#endif
    const int started = install_allegro(SYSTEM_AUTODETECT, &errno, atexit) == 0;
#ifdef PR_SET_TIMERSLACK
    prctl(PR_SET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL); // back to the thread's default
#endif
    return started;
}

// The main screen is up: the files given are handed over, one shown at once;
// of several, the text line says which commands take them.
static void app_take_given_files() {
    const int kept = pal_give_files(app_given.files, app_given.count);
    if (kept == 1) {
        app_dispatch('v');
    } else if (kept > 1) {
        char line[WORK_TEXT_SIZE];
        std::snprintf(line, sizeof line, "%d images given: b, f or a takes them", kept);
        work_show_message(line);
    }
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void app_install_hooks() {
    gfx_set_pointer_hook(evt_reset_pointer);
    alert_hook_copy_failures();
    res_set_fatal_handler(app_shutdown);
}

int app_startup(int mode) {
    app_install_hooks();
    gfx_name_window(APP_WINDOW_TITLE, APP_WINDOW_NAME, APP_WINDOW_CLASS);
    if (!app_start_allegro()) {
        const char *display = std::getenv("DISPLAY");
        if (!display || !*display) {
            std::fputs("huesmith: cannot open a window: no X display (is DISPLAY set?)\n", stderr);
            std::exit(1);
        }
        app_fail("cannot start Allegro (is there an X display?)");
    }
    if (install_keyboard() != 0) app_fail("cannot start the keyboard");
    if (install_mouse() < 0) app_fail("cannot start the mouse");
    if (install_timer() != 0) app_fail("cannot start the timer");
    evt_source_install_quit_handlers(fmt_abandon_write);
    if (!evt_start_clock()) app_fail("cannot install the clock");

    gfx_screen_control(GFX_CTL_OPEN, mode);
    if (!gfx_open_succeeded()) app_fail("cannot open the screen");
    evt_flags = EVT_FLAGS_AT_START;

    app_cursor_sprite = create_bitmap(GFX_CURSOR_SIZE, GFX_CURSOR_SIZE);
    if (!app_cursor_sprite) app_fail("cannot make the pointer's bitmap");
    gfx_cursor_init(app_cursor_sprite);
    gfx_set_cursor_form(&gfx_cursor_forms[GFX_CURSOR_ARROW]);
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    res_install(res_system_block());
    res_get_address(RES_TREE, RES_TREE_FILESEL, &filesel_tree);
    res_get_address(RES_TREE, RES_TREE_ALERT, &alert_tree);
    res_get_address(RES_TREE, RES_TREE_INPUT, &dlg_input_tree);

    font_install(gfx_handle, font_8x8_record);
    font_install(gfx_handle, font_8x16_record);
    font_install(gfx_handle, font_6x6_record);
    gfx_select_font(gfx_handle, 0);
    return 1;
}

void app_shutdown() {
    gfx_cursor_init(nullptr);
    if (app_cursor_sprite) destroy_bitmap(app_cursor_sprite);
    evt_source_wake();
    allegro_exit();
    std::exit(0);
}

int app_main(int scale, const char *const *files, int file_count) {
    gfx_set_scale(scale);
    app_startup(GFX_MODE_320X200);
    res_install(app_resource_block());
    res_get_address(RES_TREE, APP_TREE_MENU, &app_menu_tree);
    res_get_address(RES_TREE, APP_TREE_ABOUT, &app_about_tree);
    app_given = {.files = files, .count = file_count};
    app_main_loop(file_count > 0 ? app_take_given_files : nullptr);
    pal_forget_written();
    pal_free_images(pal_engine);
    app_shutdown();
}
