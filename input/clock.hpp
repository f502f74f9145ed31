// The millisecond clock of the input layer: a counter that Allegro's timer
// advances once a millisecond, which every poll records (input/poll) and the
// timer waits compare against; and the installing of other timer procedures.
//
// Uses: Allegro's install_int and LOCK_FUNCTION.
#pragma once
#include <atomic>
#include <cstdint>

// Milliseconds since the clock was started; written only by evt_tick (in
// Allegro's timer context), read everywhere without a lock.
extern std::atomic<int32_t> evt_tick_count;

// Starts the clock: evt_tick runs every millisecond from now on. Needs
// Allegro's timer installed. Returns 1, or 0 when Allegro refuses the timer
// procedure (allegro_error may say why).
int evt_start_clock();
// The one-millisecond timer procedure: adds one to evt_tick_count.
void evt_tick();

// Installs proc with Allegro to run every ms milliseconds; returns install_int's result.
int evt_set_timer_proc(int handle, void (*proc)(), int old, int ms);
