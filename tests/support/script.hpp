// The scripted input source: unit tests describe what each poll sees, frame
// by frame, in place of Allegro's keyboard and mouse. Every poll consumes one
// frame; when the frames run out the last state stays, and a test that keeps
// polling long after that is stopped with a message instead of hanging.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Forgets all frames and starts from the mouse at (x, y), no button, no key.
void script_reset(int x = 160, int y = 100);
// Appends one frame in which the mouse is at (x, y).
void script_move(int x, int y);
// Appends one frame in which the buttons are held as given (bit 0 left, 1 right, 2 middle).
void script_buttons(int buttons);
// Appends one frame in which a key press arrives in the key buffer.
void script_key(int scancode, int ascii);
// Appends one frame in which several presses arrive at once.
void script_keys(const char *text);
// Appends one frame in which the key with this scancode goes down (held) or up.
void script_hold(int scancode, int down);
// Appends one frame in which the mouse wheel turns (above 0 away from the user).
void script_wheel(int steps);
// Appends frames in which nothing changes.
void script_idle(int polls);
// Appends one frame that changes position, buttons and key at once.
void script_frame(int x, int y, int buttons, int scancode = -1, int ascii = 0);
// Milliseconds that evt_tick_count advances at every poll (default 1).
void script_ms_per_poll(int ms);

// How many polls have been made since script_reset, and how many frames remain.
int script_polls();
int script_remaining();
// How often the waits gave up the processor, for how many milliseconds each
// time, and where the mouse was put last (in window pixels).
int script_idles();
const std::vector<int> &script_rests();
// The waits' calls to the source since script_reset, in order, as
// "rest MS; ", "quiet MS; " (a quiet spell's rest) and "wake; ".
const std::string &script_source_calls();
int script_positioned_x();
int script_positioned_y();
// How many polls past the last frame are allowed before the test is stopped.
void script_overrun_limit(int polls);
// Calls check at the start of every poll from now until script_reset, so a
// test can look at the screen and the state while a loop runs.
void script_on_poll(std::function<void()> check);
