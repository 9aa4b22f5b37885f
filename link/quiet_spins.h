// The part of a wait that sleeps in place of quiet spins and counts them afterwards, so that the
// counted limits last what spinning them takes on an idle machine without burning a core.
#pragma once

#include <chrono>
#include <cstdint>

#include "link/link_state.h"
#include "link/spin_cost.h"
#include "link/wait_table.h"
#include "platform/message_loop.h"

namespace firmlink {

// Real spins at the start of every wait after its first: they catch a quick reply without a
// wake-up and are timed for the cost of one quiet spin. A table whose limits end within them
// never sleeps.
inline constexpr std::uint64_t kTestingSpinPhase = 1U << 14;
inline constexpr std::uint64_t kPumpingSpinPhase = 1U << 8;

// A wait's counters: failed tests in all, and the inner and outer counts of its limits.
struct SpinCount {
  std::uint64_t failedTests = 0;
  std::uint64_t inner = 0;
  std::uint64_t outer = 0;

  // After a spin was counted and rolled over: the spins that may still go by before the one
  // that reaches the limit.
  std::uint64_t QuietLeft(const WaitLimits& limits) const;
  // Counts `spins` more failed tests, which stay within QuietLeft.
  void Add(std::uint64_t spins, const WaitLimits& limits);
};

class QuietSpins {
 public:
  // `pumped` is the loop a pumping wait pumps, null for a wait that does not pump.
  QuietSpins(LinkState& link, WaitUse use, platform::MessageLoop* pumped);

  // At the end of a spin that goes on, `seen` being the report generation taken before its
  // test: once the spin phase is over, sleeps until a report is stored after `seen`, a message
  // can be delivered (a pumping wait), or the last quiet spin's time, then counts the quiet
  // spins the sleep was worth. Returns the spins it counted.
  std::uint64_t AfterSpin(SpinCount& count, std::uint32_t seen);

 private:
  using Clock = std::chrono::steady_clock;

  LinkState& link_;
  const WaitLimits& limits_;
  platform::MessageLoop* pumped_;
  WaitUse use_;
  std::uint64_t phase_;
  bool sampled_ = false;
  Clock::time_point phaseStart_;
};

}  // namespace firmlink
