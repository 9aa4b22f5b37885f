// Processor time of the benchmark: the whole process's, and the calling thread's split into time
// on a processor and time runnable but waiting for one.
#pragma once

namespace firmlink::bench {

// Seconds of processor time, user and system, that the process has used so far.
double ProcessCpuSeconds();

struct ThreadSchedule {
  double running = 0;  // seconds on a processor
  double waiting = 0;  // seconds runnable in a run queue
};

// The calling thread's figures so far from the scheduler's statistics; zero when unreadable.
ThreadSchedule CallingThreadSchedule();

}  // namespace firmlink::bench
