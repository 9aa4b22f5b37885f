// WaitForInputByte: the window thread's counted spin on one byte of InputReport, and
// PumpMessages, which lets pending window messages run between spins.
#pragma once

#include <cstdint>
#include <functional>

#include "link/link_state.h"
#include "platform/message_loop.h"

namespace firmlink {

enum class WaitOutcome : std::uint8_t { kMatched, kAborted, kTimedOut };

struct WaitResult {
  WaitOutcome outcome;
  std::uint64_t failedTests;  // tests of the byte that did not match
  std::uint64_t sleptTests;   // of those, the quiet spins that sleeps stood in for
};

struct WaitHooks {
  platform::MessageLoop* loop = nullptr;  // pumped at every spin when the use pumps
  std::function<bool()> abortTest;        // looked at where the use's AbortCheck says
  std::function<void()> perSpin;          // run at the end of every spin that goes on
};

// Lets the window thread's pending messages run, then returns.
void PumpMessages(platform::MessageLoop& loop);

// Spins until InputReport[byteIndex] equals `awaited`, the abort test holds or the use's limits
// (from link.Waits) run out. Each spin: test the byte; count; pump if the use pumps; end as
// aborted once the window is closing (its leave report replaced whatever this wait awaits an
// answer to); abort test before counting; roll the inner counter into the outer and time out at
// the outer limit; abort test after counting; the per-spin action.
//
// Where the use's row says it sleeps, every spin after a short real phase may be followed by a
// sleep in place of the quiet spins that would follow it (byte unchanged, nothing to pump, abort
// test false, per-spin action idle): until the reader stores a report, a message can be delivered
// (where the use pumps) or the time of the last spin before the limit; the spins the sleep was
// worth at the measured cost of one (link/spin_cost.h) are then counted, and the next spin is
// real. So the first spin, and the spin that reaches the limit, are always real.
WaitResult WaitForInputByte(LinkState& link, WaitUse use, std::uint8_t awaited,
                            const WaitHooks& hooks = {});
// The same, awaiting the value the use's table row gives.
WaitResult WaitForInputByte(LinkState& link, WaitUse use, const WaitHooks& hooks = {});

}  // namespace firmlink
