// Waits that sleep through their quiet spins: the same counts, every real spin in its order, and a
// report or a message that comes during a sleep taken as a spin would take it.

#include "link/quiet_spins.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "link/wait.h"
#include "platform/headless/headless_message_loop.h"
#include "tests/support/test_waits.h"

namespace firmlink {
namespace {

// Worth so little that one sleep stands in for every quiet spin of the real limits.
constexpr SpinCosts::Nanoseconds kNearlyFree{1e-6};
// Worth so much that a prompt wake-up counts no spin, while a sleep that ran its longest would.
constexpr SpinCosts::Nanoseconds kDear = std::chrono::seconds(10);

std::uint64_t SpinPhase(const WaitLimits& limits) {
  return limits.pumps ? kPumpingSpinPhase : kTestingSpinPhase;
}

WaitTable Scaled(std::uint32_t inner, std::uint32_t outer, bool sleeps) {
  WaitTable table = kWaitTable;
  for (WaitLimits& row : table) {
    row.innerLimit = inner;
    row.outerLimit = outer;
    row.sleeps = sleeps;
  }
  return table;
}

TEST(QuietSpins, SilentDeviceTimesOutAfterExactlyInnerTimesOuterTestsWithEveryRealSpinInOrder) {
  struct Case {
    const char* table;
    WaitTable waits;
    bool sleeps;
  };
  const Case cases[] = {
      {"the real limits", kWaitTable, true},
      {"limits within the spin phase", Scaled(3, 4, true), false},
      {"limits past the spin phase, sleeping off", Scaled(2 * kTestingSpinPhase, 2, false), false},
  };
  for (const Case& c : cases) {
    for (WaitUse use : test::kAllWaitUses) {
      SCOPED_TRACE(std::string(c.table) + ", use " + std::to_string(static_cast<int>(use)));
      const WaitLimits& limits = Limits(c.waits, use);
      auto link = std::make_unique<LinkState>();
      SpinCosts costs(kNearlyFree);
      link->QuietSpinCosts = &costs;
      link->Waits = &c.waits;
      link->InputReport.Set(limits.byteIndex, test::kNeverAwaited);
      platform::HeadlessMessageLoop loop;
      int dispatched = 0;
      loop.SetDispatcher([&](const platform::Message&) { ++dispatched; });
      std::uint64_t abortTests = 0;
      std::uint64_t perSpins = 0;
      const WaitHooks hooks{&loop, [&] { return ++abortTests == 0; }, [&] { ++perSpins; }};

      const WaitResult result = WaitForInputByte(*link, use, hooks);
      EXPECT_EQ(result.outcome, WaitOutcome::kTimedOut);
      EXPECT_EQ(result.failedTests,
                std::uint64_t{limits.innerLimit} * std::uint64_t{limits.outerLimit});
      // the hooks run at real spins only, the one that times out going no further than its count
      const std::uint64_t real = result.failedTests - result.sleptTests;
      if (c.sleeps) {
        EXPECT_GT(result.sleptTests, 0u);
        EXPECT_GE(real, SpinPhase(limits) + 2);
      } else {
        EXPECT_EQ(result.sleptTests, 0u);
      }
      std::uint64_t expectedAbortTests = 0;
      if (limits.abort == AbortCheck::kBeforeCounting) expectedAbortTests = real;
      if (limits.abort == AbortCheck::kAfterCounting) expectedAbortTests = real - 1;
      EXPECT_EQ(abortTests, expectedAbortTests);
      EXPECT_EQ(perSpins, real - 1);
      EXPECT_EQ(dispatched, 0);
    }
  }
}

TEST(QuietSpins, AReportOrAMessageDuringASleepIsTakenAtOnce) {
  constexpr std::uint8_t kArrives = 0x5A;
  struct Case {
    const char* what;
    WaitUse use;
    bool message;  // else a report stored as the reader stores one
    WaitOutcome outcome;
  };
  const Case cases[] = {
      {"a report, in the identification", WaitUse::kIdentify, false, WaitOutcome::kMatched},
      {"a report, in a block's wait", WaitUse::kBlockAck, false, WaitOutcome::kMatched},
      {"a report, in a wait that pumps", WaitUse::kTransferStart, false, WaitOutcome::kMatched},
      {"a message whose handler cancels", WaitUse::kTransferStart, true, WaitOutcome::kAborted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WaitLimits& limits = Limits(kWaitTable, c.use);
    auto link = std::make_unique<LinkState>();
    SpinCosts costs(kDear);
    link->QuietSpinCosts = &costs;
    link->InputReport.Set(limits.byteIndex, test::kNeverAwaited);
    platform::HeadlessMessageLoop loop;
    int dispatched = 0;
    bool cancelled = false;
    loop.SetDispatcher([&](const platform::Message&) {
      ++dispatched;
      cancelled = true;
    });
    std::thread other;
    // from the last real spin before the first sleep, so that it comes during that sleep
    const auto arrive = [&] {
      if (c.message) {
        loop.Post(platform::Message::Command(platform::IDCANCEL));
        return;
      }
      std::array<std::uint8_t, 3> report{};
      report.at(limits.byteIndex) = kArrives;
      link->InputReport.StoreReport(report);
      link->ReportStored.Notify();
    };
    std::uint64_t perSpins = 0;
    const WaitHooks hooks{&loop, [&] { return cancelled; },
                          [&] {
                            if (++perSpins == SpinPhase(limits) + 1) other = std::thread(arrive);
                          }};

    const WaitResult result = WaitForInputByte(*link, c.use, kArrives, hooks);
    other.join();
    EXPECT_EQ(result.outcome, c.outcome);
    // woken at once: a sleep that ran to its deadline would be worth spins at this cost
    EXPECT_EQ(result.sleptTests, 0u);
    EXPECT_EQ(dispatched, c.message ? 1 : 0);
    // a match ends a spin before its count; the abort ends the counted spin that pumped
    EXPECT_EQ(result.failedTests, perSpins + (c.message ? 1 : 0));
  }
}

}  // namespace
}  // namespace firmlink
