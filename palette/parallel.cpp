// Per-image work spread over threads.
#include "palette/parallel.hpp"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <system_error>
#include <thread>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int PAL_QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// What the threads of one call share.
struct PalJobs {
    void (*work)(void *context, int index);
    void *context;
    int count;
    std::atomic<int> next; // the next index not yet taken
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static void pal_take_jobs(PalJobs *jobs) {
    // fetch_add returns the value before the increment, so no two threads get the same index.
    // Threads that find none left still raise the counter: with count 3 and two threads, 0, 1 and
    // 2 are worked on, and 3 and 4 end the loops.
    for (int index; (index = jobs->next.fetch_add(1)) < jobs->count;)
        jobs->work(jobs->context, index);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_default_jobs() {
    cpu_set_t set;
    int processors = 0;
    // The affinity mask counts only processors this process may use; if the call fails,
    // hardware_concurrency stands in, and that may itself return 0.
    if (sched_getaffinity(0, sizeof set, &set) == 0) processors = CPU_COUNT(&set);
    if (processors < 1) processors = static_cast<int>(std::thread::hardware_concurrency());
    if (processors < 1) return 1;
    return processors < PAL_DEFAULT_JOBS ? processors : PAL_DEFAULT_JOBS;
}

void pal_parallel_for(int count, int threads, void (*work)(void *context, int index),
                      void *context) {
    if (threads > count) threads = count;
    if (threads > PAL_MAX_JOBS) threads = PAL_MAX_JOBS;
    // Lives on this stack frame while the helpers hold a pointer to it, so the function must not
    // return before they are joined.
    PalJobs jobs = {work, context, count, {0}};
    // Also takes a count of 0 or less, where the first index already ends the loop.
    if (threads <= 1) return pal_take_jobs(&jobs);
    // The threads start with the quit signals held off (they inherit the mask).
    sigset_t quit, old;
    sigemptyset(&quit);
    for (const int sig : PAL_QUIT_SIGNALS)
        sigaddset(&quit, sig);
    pthread_sigmask(SIG_BLOCK, &quit, &old);
    std::thread helpers[PAL_MAX_JOBS - 1];
    int started = 0;
    // started counts only threads that really run; the remaining array entries stay empty and must
    // not be joined.
    for (; started < threads - 1; started++) {
        try {
            helpers[started] = std::thread(pal_take_jobs, &jobs);
        } catch (const std::system_error &) {
            break; // no more threads: the ones running share the rest
        }
    }
    // Restored before the calling thread takes jobs, so the quit signals can reach it during the
    // work.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pal_take_jobs(&jobs);
    for (int i = 0; i < started; i++)
        helpers[i].join();
}
