// The window thread's counted spin on one byte of InputReport.

#include "link/wait.h"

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
  std::uint64_t failedTests = 0;
  std::uint32_t inner = 0;
  std::uint32_t outer = 0;
  const UnpumpedWaitMark unpumped(link, !limits.pumps);
  for (;;) {
    // Atomic load every spin: the reader thread writes the buffer behind this thread's back.
    if (link.InputReport.Await(limits.byteIndex) == awaited) {
      link.InputReport.Settle();
      return {WaitOutcome::kMatched, failedTests};
    }
    ++failedTests;
    ++inner;
    if (limits.pumps && hooks.loop != nullptr) PumpMessages(*hooks.loop);
    if (link.Closing == 1) return {WaitOutcome::kAborted, failedTests};
    if (aborts(AbortCheck::kBeforeCounting)) return {WaitOutcome::kAborted, failedTests};
    if (inner == limits.innerLimit) {
      inner = 0;
      if (++outer == limits.outerLimit) return {WaitOutcome::kTimedOut, failedTests};
    }
    if (aborts(AbortCheck::kAfterCounting)) return {WaitOutcome::kAborted, failedTests};
    if (hooks.perSpin) hooks.perSpin();
  }
}

WaitResult WaitForInputByte(LinkState& link, WaitUse use, const WaitHooks& hooks) {
  return WaitForInputByte(link, use, Limits(*link.Waits, use).awaited, hooks);
}

}  // namespace firmlink
