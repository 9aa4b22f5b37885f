// Processor time from getrusage and the scheduler's per-thread statistics.
#include "bench/cpu_clock.h"

#include <sys/resource.h>

#include <fstream>

namespace firmlink::bench {

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

ThreadSchedule CallingThreadSchedule() {
  // nanoseconds running, nanoseconds waiting, turns
  std::ifstream stat("/proc/thread-self/schedstat");
  double running = 0;
  double waiting = 0;
  if (!(stat >> running >> waiting)) return {};
  return {running / 1e9, waiting / 1e9};
}

}  // namespace firmlink::bench
