// Per-image work spread over threads: a number of jobs, each an index, taken
// in turn by the calling thread and up to jobs - 1 threads of its own.
//
// Uses: nothing from other modules.
#pragma once
#include <cstdint>

constexpr int PAL_MAX_JOBS = 40;    // the most threads one call uses (one per image slot)
constexpr int PAL_DEFAULT_JOBS = 8; // the most threads the default gives

// The default number of threads: the processors this process may run on, at
// most PAL_DEFAULT_JOBS, at least 1.
int pal_default_jobs();

// Calls work(context, index) once for every index from 0 to count - 1, on
// `threads` threads at once (at most count and PAL_MAX_JOBS; 1 or fewer: all
// on the calling thread, in order of index). Each thread takes the next index
// not yet taken, so indices start in order but end in any order; work must
// touch only what its index owns, or what no other call changes. The calling
// thread is one of them; the others hold off SIGINT, SIGTERM and SIGHUP, so
// that these reach the calling thread. A thread that cannot be started leaves
// its share to the others. Returns when every call has returned. context is
// the caller's own record (palette/runner passes its run), handed to every
// call as it is: the threads share nothing else of this module.
void pal_parallel_for(int count, int threads, void (*work)(void *context, int index),
                      void *context);
