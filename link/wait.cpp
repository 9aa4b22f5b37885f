// The window thread's counted spin on one byte of InputReport.

#include "link/wait.h"

#include "link/quiet_spins.h"

namespace firmlink {
namespace {

// Publishes a wait that does not pump for its lifetime.
class UnpumpedWaitMark {
 public:
  UnpumpedWaitMark(LinkState& link, bool unpumped) : flag_(unpumped ? link.UnpumpedWait : nullptr) {
    if (flag_ != nullptr) flag_->store(1);
  }
  ~UnpumpedWaitMark() {
    if (flag_ != nullptr) flag_->store(0);
  }
  UnpumpedWaitMark(const UnpumpedWaitMark&) = delete;
  UnpumpedWaitMark& operator=(const UnpumpedWaitMark&) = delete;

 private:
  std::atomic<std::uint8_t>* flag_;
};

}  // namespace

void PumpMessages(platform::MessageLoop& loop) {
  loop.PumpPending();
}

WaitResult WaitForInputByte(LinkState& link, WaitUse use, std::uint8_t awaited,
                            const WaitHooks& hooks) {
  const WaitLimits& limits = Limits(*link.Waits, use);
  const auto aborts = [&](AbortCheck when) {
    return limits.abort == when && hooks.abortTest && hooks.abortTest();
  };
  platform::MessageLoop* const pumped = limits.pumps ? hooks.loop : nullptr;
  QuietSpins quiet(link, use, pumped);
  SpinCount count;
  std::uint64_t slept = 0;
  const auto ended = [&](WaitOutcome outcome) {
    return WaitResult{outcome, count.failedTests, slept};
  };
  const UnpumpedWaitMark unpumped(link, !limits.pumps);
  for (;;) {
    // taken before the test, so that a report stored after it ends the sleep at once
    const std::uint32_t seen = link.ReportStored.Generation();
    // Atomic load every spin: the reader thread writes the buffer behind this thread's back.
    if (link.InputReport.Await(limits.byteIndex) == awaited) {
      link.InputReport.Settle();
      return ended(WaitOutcome::kMatched);
    }
    ++count.failedTests;
    ++count.inner;
    if (pumped != nullptr) PumpMessages(*pumped);
    if (link.Closing == 1) return ended(WaitOutcome::kAborted);
    if (aborts(AbortCheck::kBeforeCounting)) return ended(WaitOutcome::kAborted);
    if (count.inner == limits.innerLimit) {
      count.inner = 0;
      if (++count.outer == limits.outerLimit) return ended(WaitOutcome::kTimedOut);
    }
    if (aborts(AbortCheck::kAfterCounting)) return ended(WaitOutcome::kAborted);
    if (hooks.perSpin) hooks.perSpin();
    slept += quiet.AfterSpin(count, seen);
  }
}

WaitResult WaitForInputByte(LinkState& link, WaitUse use, const WaitHooks& hooks) {
  return WaitForInputByte(link, use, Limits(*link.Waits, use).awaited, hooks);
}

}  // namespace firmlink
