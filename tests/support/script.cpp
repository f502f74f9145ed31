// The scripted input source.
#include "tests/support/script.hpp"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "input/clock.hpp"
#include "input/source.hpp"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

struct ScriptFrame {
    int x, y, buttons;
    std::vector<int> keys; // readkey values that arrive in this frame
    int hold_scancode;     // -1 for none
    int hold_down;
    int wheel; // notches the wheel turns in this frame
};

// Frames below next are consumed, those from next on are pending. Consumed frames stay until
// script_reset, so script_last_state can still copy the last one.
static struct {
    std::vector<ScriptFrame> frames;
    size_t next;       // next frame to be consumed
    int x, y, buttons; // state the last consumed frame left
    bool held[KEY_MAX];
    std::deque<int> buffer; // key presses waiting
    int wheel;              // notches not yet read
    int polls, idles, overrun, overrun_limit;
    std::vector<int> rests; // the length of every rest asked for, in order
    std::string calls;      // the rests, quiet rests and wakes asked for, in order
    int ms_per_poll;
    int positioned_x, positioned_y;
    std::function<void()> on_poll; // the test's check, if any
} script;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static ScriptFrame script_last_state() {
    // With no frames yet, a new frame starts from the live mouse state, otherwise from the last
    // appended frame, played or not. Keys, hold and wheel start empty, since copying them would
    // replay one event in later frames.
    if (script.frames.empty()) return {script.x, script.y, script.buttons, {}, -1, 0, 0};
    const ScriptFrame &last = script.frames.back();
    return {last.x, last.y, last.buttons, {}, -1, 0, 0};
}

// Relies on Allegro numbering KEY_A to KEY_Z and KEY_1 to KEY_9 consecutively: 'c' gives KEY_A +
// 2. Both letter cases share a scancode, so only the ASCII byte tells them apart. Characters
// outside the list give 0, and their press carries the ASCII code alone.
static int script_ascii_scancode(int c) {
    if (c >= 'a' && c <= 'z') return KEY_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') return KEY_A + (c - 'A');
    if (c >= '1' && c <= '9') return KEY_1 + (c - '1');
    if (c == '0') return KEY_0;
    if (c == ' ') return KEY_SPACE;
    if (c == '\r') return KEY_ENTER;
    if (c == '.') return KEY_STOP;
    if (c == '-') return KEY_MINUS;
    if (c == '/') return KEY_SLASH;
    if (c == 27) return KEY_ESC;
    if (c == '\t') return KEY_TAB;
    return 0;
}

// ---------------------------------------------------------------------------
// Public functions: building scripts
// ---------------------------------------------------------------------------

void script_reset(int x, int y) {
    // evt_tick_count is left as it is, so the clock runs on from one script to the next.
    script.frames.clear();
    script.next = 0;
    script.x = x, script.y = y, script.buttons = 0;
    std::memset(script.held, 0, sizeof script.held);
    script.buffer.clear();
    script.wheel = 0;
    script.polls = script.idles = script.overrun = 0;
    script.rests.clear();
    script.calls.clear();
    script.overrun_limit = 200000;
    script.on_poll = nullptr;
    script.ms_per_poll = 1;
    script.positioned_x = script.positioned_y = -1;
}

void script_move(int x, int y) {
    ScriptFrame f = script_last_state();
    f.x = x, f.y = y;
    script.frames.push_back(f);
}

void script_buttons(int buttons) {
    ScriptFrame f = script_last_state();
    f.buttons = buttons;
    script.frames.push_back(f);
}

void script_key(int scancode, int ascii) {
    ScriptFrame f = script_last_state();
    // The value has the layout of Allegro's readkey, ASCII in the low byte and the scancode above
    // it: scancode 2 with ASCII 98 gives 610. The mask keeps a negative ascii from overwriting the
    // scancode bits.
    f.keys.push_back((scancode << 8) | (ascii & 0xFF));
    script.frames.push_back(f);
}

void script_keys(const char *text) {
    ScriptFrame f = script_last_state();
    // The cast to unsigned char matters for bytes above 127: where char is signed, they would
    // sign-extend and set the scancode bits too.
    for (const char *c = text; *c; c++)
        f.keys.push_back((script_ascii_scancode(*c) << 8) | static_cast<unsigned char>(*c));
    script.frames.push_back(f);
}

void script_hold(int scancode, int down) {
    ScriptFrame f = script_last_state();
    f.hold_scancode = scancode;
    f.hold_down = down;
    script.frames.push_back(f);
}

void script_wheel(int steps) {
    ScriptFrame f = script_last_state();
    f.wheel = steps;
    script.frames.push_back(f);
}

void script_idle(int polls) {
    for (int i = 0; i < polls; i++)
        script.frames.push_back(script_last_state());
}

void script_frame(int x, int y, int buttons, int scancode, int ascii) {
    ScriptFrame f = script_last_state();
    f.x = x, f.y = y, f.buttons = buttons;
    // A scancode of 0 still queues a press; only a negative one means no key.
    if (scancode >= 0) f.keys.push_back((scancode << 8) | (ascii & 0xFF));
    script.frames.push_back(f);
}

void script_ms_per_poll(int ms) {
    script.ms_per_poll = ms;
}
int script_polls() {
    return script.polls;
}
int script_remaining() {
    return static_cast<int>(script.frames.size() - script.next);
}
int script_idles() {
    return script.idles;
}
const std::vector<int> &script_rests() {
    return script.rests;
}
const std::string &script_source_calls() {
    return script.calls;
}
int script_positioned_x() {
    return script.positioned_x;
}
int script_positioned_y() {
    return script.positioned_y;
}
void script_overrun_limit(int polls) {
    script.overrun_limit = polls;
}
void script_on_poll(std::function<void()> check) {
    script.on_poll = std::move(check);
}

// ---------------------------------------------------------------------------
// Public functions: the input source
// ---------------------------------------------------------------------------

void evt_source_poll() {
    // The check runs before this poll is counted or its frame consumed, so it sees the state the
    // previous poll left. A frame it appends can still be played in this same poll.
    if (script.on_poll) script.on_poll();
    script.polls++;
    evt_tick_count.fetch_add(script.ms_per_poll, std::memory_order_relaxed);
    // Polls past the end have already advanced the clock, so a loop waiting for a time can still
    // finish. Frames appended later do not clear the overrun count, only script_reset does. With a
    // limit of 3, the fourth extra poll aborts.
    if (script.next >= script.frames.size()) {
        if (++script.overrun > script.overrun_limit) {
            std::fprintf(stderr, "script: the test polled %d times past its last frame\n",
                         script.overrun);
            std::abort();
        }
        return;
    }
    const ScriptFrame &f = script.frames[script.next++];
    script.x = f.x, script.y = f.y, script.buttons = f.buttons;
    for (int k : f.keys)
        script.buffer.push_back(k);
    // The key stays down until a later frame releases it, and holding it puts no press into the
    // buffer.
    if (f.hold_scancode >= 0) script.held[f.hold_scancode] = f.hold_down != 0;
    script.wheel += f.wheel;
}

int evt_source_keypressed() {
    return !script.buffer.empty();
}

int evt_source_readkey() {
    // Allegro's readkey waits for a key; here an empty buffer gives 0 at once.
    if (script.buffer.empty()) return 0;
    const int value = script.buffer.front();
    script.buffer.pop_front();
    return value;
}

int evt_source_key_down(int scancode) {
    return scancode >= 0 && scancode < KEY_MAX && script.held[scancode];
}
int evt_source_mouse_x() {
    return script.x;
}
int evt_source_mouse_y() {
    return script.y;
}
int evt_source_mouse_b() {
    return script.buttons;
}
int evt_source_wheel() {
    // Notches add up until read, and a read takes them all: two frames of 1 give 2, then 0.
    const int steps = script.wheel;
    script.wheel = 0;
    return steps;
}

void evt_source_position_mouse(int x, int y) {
    script.positioned_x = x, script.positioned_y = y;
    // This moves the live mouse too, but the next consumed frame overwrites it with its own
    // position.
    script.x = x, script.y = y;
}

// The rest is only recorded: nothing sleeps, and the tick count moves in evt_source_poll, not
// here.
void evt_source_idle(int ms) {
    script.idles++;
    script.rests.push_back(ms);
    script.calls += "rest " + std::to_string(ms) + "; ";
}
void evt_source_idle_quiet(int ms) {
    script.idles++;
    script.rests.push_back(ms);
    script.calls += "quiet " + std::to_string(ms) + "; ";
}
void evt_source_wake() {
    script.calls += "wake; ";
}
void evt_source_install_quit_handlers(void (*)()) {}
void evt_source_offer_quit(int) {}
