// Busy child processes for the benchmark's loaded runs.
#include "bench/busy_load.h"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <stdexcept>

#include <unistd.h>

namespace firmlink::bench {
namespace {

// Runs in the forked child, which may hold copies of other threads' locks: it calls nothing.
[[noreturn]] void Spin() {
  volatile std::uint64_t turns = 0;
  for (;;) turns = turns + 1;
}

}  // namespace

BusyLoad::BusyLoad(int processes) {
  const pid_t parent = ::getpid();
  for (int i = 0; i < processes; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      // a benchmark that dies must not leave its load behind
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(0);
      Spin();
    }
    if (child < 0) {
      End();
      throw std::runtime_error("cannot start a busy process");
    }
    children_.push_back(child);
  }
}

BusyLoad::~BusyLoad() {
  End();
}

void BusyLoad::End() {
  for (const pid_t child : children_) ::kill(child, SIGKILL);
  for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
  children_.clear();
}

}  // namespace firmlink::bench
