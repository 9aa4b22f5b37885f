// The thread hints on each system.
#include "platform/thread_hints.h"

#ifdef __linux__
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace firmlink::platform {

#ifdef __linux__

namespace {

// The kernel's struct sched_attr, first version; the C library declares no wrapper for it.
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime;
  std::uint64_t deadline;
  std::uint64_t period;
};

constexpr std::uint64_t kResetOnFork = 0x01;
// The shortest slice the kernel grants; a worker's turn takes microseconds.
constexpr std::uint64_t kSliceNanoseconds = 100'000;

}  // namespace

// Since Linux 6.12 the fair scheduler takes the runtime of a normal thread as its slice: a short
// slice gives an earlier deadline, so the thread is picked when it wakes. Older kernels ignore it.
void PreferPromptWakeups() {
  SchedAttr attr{};
  if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return;
  if (attr.policy != SCHED_OTHER) return;  // someone chose another policy for the process
  attr.size = sizeof attr;
  attr.flags &= kResetOnFork;
  attr.runtime = kSliceNanoseconds;
  ::syscall(SYS_sched_setattr, 0, &attr, 0);
}

#else

// Windows raises a thread's priority for a moment when its wait is satisfied: nothing to ask.
void PreferPromptWakeups() {}

#endif

}  // namespace firmlink::platform
