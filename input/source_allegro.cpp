// The input source on Allegro's keyboard, mouse and key buffer.
#include "input/source.hpp"

#include <allegro.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static std::atomic<int> source_close_requested{0};   // the window's close button was pressed
static volatile std::sig_atomic_t source_signal = 0; // SIGINT, SIGTERM or SIGHUP arrived
static void (*source_signal_hook)() = nullptr;       // called in the handler first
static int source_offer_quit = 0;                    // the main loop takes a quit as key 'q'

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

// NOTE: Allegro's own SIGINT handler crashes; a signal only sets a flag and
// the program ends from the main thread.
static void source_end_on_signal() {
    if (!source_signal) return;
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
void evt_source_position_mouse(int x, int y) {
    position_mouse(x, y);
}

void evt_source_idle(int ms) {
    source_end_on_signal();
    rest(static_cast<unsigned>(ms > 0 ? ms : 0));
}

void evt_source_install_quit_handlers(void (*on_signal)()) {
    set_close_button_callback(source_on_close_button);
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
