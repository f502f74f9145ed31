// The millisecond clock and the timer procedures.
#include "input/clock.hpp"

#include <allegro.h>

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

std::atomic<int32_t> evt_tick_count{0};
static_assert(std::atomic<int32_t>::is_always_lock_free);

static void (*clock_timer_proc)() = nullptr; // procedure installed last, if any

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void evt_tick() {
    evt_tick_count.fetch_add(1, std::memory_order_relaxed);
}
END_OF_FUNCTION(evt_tick)

int evt_start_clock() {
    LOCK_FUNCTION(evt_tick);
    return install_int(evt_tick, 1) == 0;
}

int evt_set_timer_proc(int, void (*proc)(), int old, int ms) {
    (void)old; // tested for non-zero and then without effect in the toolkit
    clock_timer_proc = proc;
    return install_int(clock_timer_proc, ms);
}
