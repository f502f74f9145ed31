// The millisecond clock of the input layer: milliseconds since start-up,
// which every poll records (input/poll) and the timer waits compare against;
// and the installing of timer procedures with Allegro.
//
// The clock is read from the system's monotonic clock when a poll asks for
// it, so nothing runs a thousand times a second to count it.
//
// Uses: the standard library's steady clock; Allegro's install_int.
#pragma once
#include <atomic>
#include <cstdint>

// Milliseconds since the clock was started, as the last read left it (it
// wraps around after 2^31 ms like any 32-bit counter). Before evt_start_clock
// nothing writes it but whoever stands in for the clock (the unit tests
// advance it themselves).
extern std::atomic<int32_t> evt_tick_count;

// Starts the clock at 0. Returns 1.
int evt_start_clock();
// Brings evt_tick_count up to the milliseconds passed since evt_start_clock
// and returns it; before the clock was started, returns evt_tick_count as it is.
int32_t evt_read_clock();

// Installs proc with Allegro to run every ms milliseconds; returns install_int's result.
int evt_set_timer_proc(int handle, void (*proc)(), int old, int ms);
