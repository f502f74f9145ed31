// The millisecond clock and the timer procedures.
#include "input/clock.hpp"

#include <allegro.h>

#include <chrono>

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

std::atomic<int32_t> evt_tick_count{0};
static_assert(std::atomic<int32_t>::is_always_lock_free);

static struct {
    bool started;
    std::chrono::steady_clock::time_point start; // when evt_tick_count was 0
} clock_state = {false, {}};

static void (*clock_timer_proc)() = nullptr; // procedure installed last, if any

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int evt_start_clock() {
    clock_state.start = std::chrono::steady_clock::now();
    clock_state.started = true;
    evt_tick_count.store(0, std::memory_order_relaxed);
    return 1;
}

int32_t evt_read_clock() {
    if (clock_state.started) {
        const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - clock_state.start);
        // Kept to 32 bits as the counter always was: it wraps, never overflows.
        evt_tick_count.store(static_cast<int32_t>(static_cast<uint32_t>(passed.count())),
                             std::memory_order_relaxed);
    }
    return evt_tick_count.load(std::memory_order_relaxed);
}

int evt_set_timer_proc(int, void (*proc)(), int old, int ms) {
    (void)old; // tested for non-zero and then without effect in the toolkit
    clock_timer_proc = proc;
    return install_int(clock_timer_proc, ms);
}
