// Program entry, start-up and shutdown.
//
// Uses: gfx/workstation, gfx/cursor, input/source, input/poll, app/mainloop,
// palette/fileio (a write in progress is abandoned on a quit signal).
#pragma once
#include <atomic>
#include <cstdint>

// Milliseconds since start-up; written only by app_tick (Allegro's timer context).
extern std::atomic<int32_t> app_tick_count;

// The process entry: starts, runs the main loop, shuts down. Never returns.
int app_main();
// Brings up Allegro, the input drivers, the clock and the screen in the given
// mode. Returns 1; when Allegro, a driver or the mode cannot be started it
// prints one line to standard error and ends the process with status 1.
int app_startup(int mode);
// Releases what start-up made and ends the process with status 0.
[[noreturn]] void app_shutdown();
// The one-millisecond timer callback.
void app_tick();
