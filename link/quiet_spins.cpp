// Sleeping through a wait's quiet spins, and counting them.

#include "link/quiet_spins.h"

#include <algorithm>

namespace firmlink {
namespace {

// No one sleep runs longer, whatever a cost says, so that the deadline's arithmetic stays in range;
// a longer stretch of quiet spins is slept in several.
constexpr std::chrono::minutes kLongestSleep{1};

}  // namespace

std::uint64_t SpinCount::QuietLeft(const WaitLimits& limits) const {
  const std::uint64_t left =
      (limits.outerLimit - outer - 1) * limits.innerLimit + (limits.innerLimit - inner);
  return left - 1;
}

void SpinCount::Add(std::uint64_t spins, const WaitLimits& limits) {
  failedTests += spins;
  const std::uint64_t total = inner + spins;
  outer += total / limits.innerLimit;
  inner = total % limits.innerLimit;
}

QuietSpins::QuietSpins(LinkState& link, WaitUse use, platform::MessageLoop* pumped)
    : link_(link),
      limits_(Limits(*link.Waits, use)),
      pumped_(pumped),
      use_(use),
      phase_(pumped != nullptr ? kPumpingSpinPhase : kTestingSpinPhase) {}

std::uint64_t QuietSpins::AfterSpin(SpinCount& count, std::uint32_t seen) {
  if (!limits_.sleeps || limits_.innerLimit == 0) return 0;
  if (!sampled_) {
    // timed from the end of the first spin, whose per-spin action may be the one that does work
    if (count.failedTests == 1) phaseStart_ = Clock::now();
    if (count.failedTests < 1 + phase_) return 0;
    link_.QuietSpinCosts->Offer(use_, (Clock::now() - phaseStart_) / static_cast<double>(phase_));
    sampled_ = true;
  }
  const std::uint64_t left = count.QuietLeft(limits_);
  const std::optional<SpinCosts::Nanoseconds> cost = link_.QuietSpinCosts->Get(use_);
  if (left == 0 || !cost || cost->count() <= 0) return 0;

  const Clock::time_point start = Clock::now();
  const SpinCosts::Nanoseconds lastQuiet =
      std::min<SpinCosts::Nanoseconds>(*cost * static_cast<double>(left), kLongestSleep);
  const Clock::time_point deadline = start + std::chrono::ceil<Clock::duration>(lastQuiet);
  const Clock::time_point end = pumped_ != nullptr
                                    ? link_.ReportStored.SleepInLoop(*pumped_, seen, deadline)
                                    : link_.ReportStored.SleepUntil(seen, deadline);
  const double worth = std::max(SpinCosts::Nanoseconds(end - start) / *cost, 0.0);
  const std::uint64_t spins =
      worth >= static_cast<double>(left) ? left : static_cast<std::uint64_t>(worth);
  count.Add(spins, limits_);
  return spins;
}

}  // namespace firmlink
