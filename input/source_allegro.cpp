// The input source on Allegro's keyboard, mouse and key buffer.
#include "input/source.hpp"

#include <allegro.h>
// Allegro's own declarations of its Unix background thread and X11 event
// handler, installed with the library's headers.
#include <allegro/platform/aintunix.h>

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

// Allegro's X11 driver keeps its state in one record, _xwin, whose first field
// has been the connection to the display in every Allegro 4 release; nothing
// past it is read here. _xwin_lock and _xwin_unlock take the lock that
// Allegro's threads hold around every Xlib call.
extern "C" {
extern struct SourceXwinHead { Display *display; } _xwin;
void _xwin_lock(BITMAP *bmp);
void _xwin_unlock(BITMAP *bmp);
}

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static std::atomic<int> source_close_requested{0};   // the window's close button was pressed
static volatile std::sig_atomic_t source_signal = 0; // SIGINT, SIGTERM or SIGHUP arrived
static void (*source_signal_hook)() = nullptr;       // called in the handler first
static int source_offer_quit = 0;                    // the main loop takes a quit as key 'q'

// The quiet spell: whether Allegro's event thread is held asleep, so that this
// thread reads the X events, and the display and its socket meanwhile.
static struct {
    bool holding;
    Display *display;
    int fd;
    bool just_taken;      // a quiet rest has read the events since the last poll
    bool release_at_exit; // an exit handler lets the thread go before Allegro ends
} source_quiet = {false, nullptr, -1, false, false};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static void source_on_close_button() {
    source_close_requested.store(1, std::memory_order_relaxed);
}
END_OF_STATIC_FUNCTION(source_on_close_button)

static void source_on_signal(int) {
    if (source_signal_hook) source_signal_hook();
    source_signal = 1;
}

// The connection to the X server is gone. Xlib calls this on the thread that
// found out, which may hold Allegro's X lock while another waits for it, so
// nothing here goes through Allegro or the exit handlers: the writes in
// progress are abandoned as for a signal, a line says why, and the program
// ends at once with status 1.
static int source_on_display_lost(Display *) {
    if (source_signal_hook) source_signal_hook();
    static const char message[] = "huesmith: the connection to the X display was lost\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

// Whether the quiet spell can take the events from Allegro's thread: the X11
// system driver with its threaded background manager, a window open, and a
// display whose connection is a socket. Looked at as each spell begins, since
// opening the screen again may open another display.
static bool source_quiet_usable() {
    if (!system_driver || system_driver->id != SYSTEM_XWINDOWS) return false;
    if (!_unix_bg_man || !_unix_bg_man->multi_threaded || !screen) return false;
    Display *display = _xwin.display;
    if (!display) return false;
    struct stat about = {};
    const int fd = ConnectionNumber(display);
    if (fd < 0 || fstat(fd, &about) != 0 || !S_ISSOCK(about.st_mode)) return false;
    source_quiet.display = display;
    source_quiet.fd = fd;
    return true;
}

// Sends what has been drawn and handles the events that have arrived, as
// Allegro's thread would, but without its round trip to the server when
// nothing came (Xlib reads what the socket holds without waiting). Returns
// whether there were events.
static bool source_take_events() {
    _xwin_lock(nullptr);
    XFlush(source_quiet.display);
    const int queued = XEventsQueued(source_quiet.display, QueuedAfterReading);
    _xwin_unlock(nullptr);
    if (queued <= 0) return false;
    _xwin_handle_input();
    return true;
}

// Holds Allegro's event thread: it stops at its next 10 ms turn and sleeps
// until evt_source_wake. NOTE: Allegro's exit waits for that thread, so an
// exit handler (run before Allegro's own, which was registered first) lets it
// go whichever way the program ends.
static bool source_hold_thread() {
    if (source_quiet.holding) return true;
    if (!source_quiet_usable()) return false;
    if (!source_quiet.release_at_exit) {
        if (std::atexit(evt_source_wake) != 0) return false;
        source_quiet.release_at_exit = true;
    }
    _unix_bg_man->disable_interrupts();
    source_quiet.holding = true;
    return true;
}

// NOTE: Allegro's own SIGINT handler crashes; a signal only sets a flag and
// the program ends from the main thread.
static void source_end_on_signal() {
    if (!source_signal) return;
    evt_source_wake();
    allegro_exit();
    std::exit(0);
}

static int source_quit_pending() {
    return source_offer_quit && source_close_requested.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void evt_source_poll() {
    source_end_on_signal();
    // The wait just before this poll has read the events already.
    if (source_quiet.holding && !source_quiet.just_taken) source_take_events();
    source_quiet.just_taken = false;
    if (keyboard_needs_poll()) poll_keyboard();
    if (mouse_needs_poll()) poll_mouse();
}

int evt_source_keypressed() {
    return source_quit_pending() || keypressed();
}

int evt_source_readkey() {
    if (source_quit_pending()) {
        source_close_requested.store(0, std::memory_order_relaxed);
        return (KEY_Q << 8) | 'q';
    }
    return readkey();
}

int evt_source_key_down(int scancode) {
    return key[scancode] != 0;
}
int evt_source_mouse_x() {
    return mouse_x;
}
int evt_source_mouse_y() {
    return mouse_y;
}
int evt_source_mouse_b() {
    return mouse_b;
}
int evt_source_wheel() {
    static int seen = 0; // mouse_z at the last call
    const int z = mouse_z, steps = z - seen;
    seen = z;
    return steps;
}
void evt_source_position_mouse(int x, int y) {
    position_mouse(x, y);
}

void evt_source_idle(int ms) {
    source_end_on_signal();
    evt_source_wake();
    rest(static_cast<unsigned>(ms > 0 ? ms : 0));
}

void evt_source_idle_quiet(int ms) {
    source_end_on_signal();
    if (!source_hold_thread()) {
        rest(static_cast<unsigned>(ms > 0 ? ms : 0));
        return;
    }
    // What the poll drew goes out, and what came meanwhile is handled,
    // before the sleep; then the socket wakes this thread when more comes.
    // A signal ends the sleep early too (Allegro's threads block them all).
    if (!source_take_events()) {
        pollfd wait = {source_quiet.fd, POLLIN, 0};
        if (poll(&wait, 1, ms > 0 ? ms : 0) > 0) _xwin_handle_input();
    }
    source_quiet.just_taken = true;
}

void evt_source_wake() {
    if (!source_quiet.holding) return;
    source_quiet.holding = false;
    _unix_bg_man->enable_interrupts();
}

void evt_source_install_quit_handlers(void (*on_signal)()) {
    set_close_button_callback(source_on_close_button);
    XSetIOErrorHandler(source_on_display_lost);
    source_signal_hook = on_signal;
    struct sigaction action = {};
    action.sa_handler = source_on_signal;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, sig);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
}

void evt_source_offer_quit(int offer) {
    source_offer_quit = offer;
}
