// WaitForInputByte: the order of each spin, its counted limits, pumping and the abort tests.

#include "link/wait.h"
#include "tests/support/test_waits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/headless/headless_message_loop.h"

namespace firmlink {
namespace {

// A message loop that counts what its pumps dispatch.
struct CountingLoop {
  // The dispatcher holds this object's address, so a CountingLoop must stay where it was built.
  CountingLoop() {
    loop.SetDispatcher([this](const platform::Message&) { ++dispatched; });
  }
  // Only queues the message; the count rises when something pumps the loop, which tells a wait
  // that pumps from one that does not.
  void Post() { loop.Post(platform::Message::Command(platform::IDOK)); }

  platform::HeadlessMessageLoop loop;
  int dispatched = 0;
};

// Every use with its limits scaled down to kInner x kOuter failed tests.
class WaitTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kInner = 3;
  static constexpr std::uint32_t kOuter = 4;
  // 3 x 4 = 12 failed tests.
  static constexpr std::uint64_t kLimit = kInner * kOuter;

  // Only the two limits are replaced, so each use keeps its own byte index, awaited value, pumping
  // and abort order from kWaitTable. The link is given a pointer to the fixture's table, not a
  // copy, so a later change to the table would reach the waits too.
  WaitTest() {
    for (WaitLimits& row : scaled) {
      row.innerLimit = kInner;
      row.outerLimit = kOuter;
    }
    link->Waits = &scaled;
  }
  // The tests reuse one link for several waits, so each wait needs its byte set anew, or it would
  // start from what the last one left.
  void Preset(WaitUse use, std::uint8_t value) {
    link->InputReport.Set(Limits(scaled, use).byteIndex, value);
  }

  std::unique_ptr<LinkState> link = std::make_unique<LinkState>();
  WaitTable scaled = kWaitTable;
};

TEST_F(WaitTest, ByteAlreadyThereMatchesWithoutCountingOrPumping) {
  for (WaitUse use : test::kAllWaitUses) {
    SCOPED_TRACE(static_cast<int>(use));
    Preset(use, Limits(scaled, use).awaited);
    CountingLoop pumped;
    pumped.Post();
    int hookCalls = 0;
    // Both hooks raise the same counter, so a call to either is noticed; the abort hook would also
    // answer true and so ask for the wait to end.
    const WaitHooks hooks{&pumped.loop, [&] { return ++hookCalls > 0; }, [&] { ++hookCalls; }};

    const WaitResult result = WaitForInputByte(*link, use, hooks);
    EXPECT_EQ(result.outcome, WaitOutcome::kMatched);
    EXPECT_EQ(result.failedTests, 0u);
    EXPECT_EQ(pumped.dispatched, 0);
    EXPECT_EQ(hookCalls, 0);
  }
}

TEST_F(WaitTest, TimesOutAfterInnerTimesOuterFailedTestsPumpingOnlyWhereTheUsePumps) {
  for (WaitUse use : test::kAllWaitUses) {
    SCOPED_TRACE(static_cast<int>(use));
    const WaitLimits& limits = Limits(scaled, use);
    Preset(use, test::kNeverAwaited);
    // One message waits at every spin: the first is posted now, the others by the spin before.
    CountingLoop pumped;
    pumped.Post();
    std::uint64_t abortTests = 0;
    std::uint64_t perSpins = 0;
    // The counter is raised before it is compared, so this never answers true: it counts the abort
    // tests without ending the wait.
    const WaitHooks hooks{&pumped.loop, [&] { return ++abortTests == 0; },
                          [&] {
                            ++perSpins;
                            pumped.Post();
                          }};

    const WaitResult result = WaitForInputByte(*link, use, hooks);
    EXPECT_EQ(result.outcome, WaitOutcome::kTimedOut);
    EXPECT_EQ(result.failedTests, kLimit);
    // A pumping use dispatches 12 messages: the one posted before the wait and one from each of
    // the 11 hook calls that follow.
    EXPECT_EQ(pumped.dispatched, limits.pumps ? static_cast<int>(kLimit) : 0);
    // The spin that times out goes no further than its count.
    std::uint64_t expectedAbortTests = 0;
    if (limits.abort == AbortCheck::kBeforeCounting) expectedAbortTests = kLimit;
    if (limits.abort == AbortCheck::kAfterCounting) expectedAbortTests = kLimit - 1;
    EXPECT_EQ(abortTests, expectedAbortTests);
    EXPECT_EQ(perSpins, kLimit - 1);
  }
}

TEST_F(WaitTest, AbortTestBeforeOrAfterCounting) {
  struct Case {
    WaitUse use;
    // Counts calls of the abort hook, which match the spins as long as the wait asks once in each
    // spin.
    std::uint64_t abortFromSpin;
    WaitOutcome outcome;
    std::uint64_t failedTests;
  };
  // The spin that aborts has its failed test counted in either order, so both uses report 1 when
  // the first abort test answers true. For kBlockAck only 11 abort tests are reached in 12 spins,
  // so the twelfth never comes. kIdentify times out although its hook would answer true at once,
  // because that use does not ask it.
  const Case cases[] = {
      {WaitUse::kTransferStart, 1, WaitOutcome::kAborted, 1},
      {WaitUse::kBlockAck, 1, WaitOutcome::kAborted, 1},
      // At the last spin the abort test before counting still comes first...
      {WaitUse::kTransferStart, kLimit, WaitOutcome::kAborted, kLimit},
      // ...while the one after counting comes too late.
      {WaitUse::kBlockAck, kLimit, WaitOutcome::kTimedOut, kLimit},
      {WaitUse::kIdentify, 1, WaitOutcome::kTimedOut, kLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.use));
    Preset(c.use, test::kNeverAwaited);
    std::uint64_t spin = 0;
    const WaitHooks hooks{nullptr, [&] { return ++spin >= c.abortFromSpin; }, {}};

    const WaitResult result = WaitForInputByte(*link, c.use, hooks);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.failedTests, c.failedTests);
  }
}

TEST_F(WaitTest, HandlerRunByThePumpEndsTheWaitInTheSameSpin) {
  Preset(WaitUse::kTransferStart, test::kNeverAwaited);
  platform::HeadlessMessageLoop loop;
  bool stopClicked = false;
  loop.SetDispatcher([&](const platform::Message&) { stopClicked = true; });
  loop.Post(platform::Message::Command(platform::IDCANCEL));

  // The pump must come before the abort test within a spin: the first spin fails its byte test,
  // runs the handler and then sees the flag, which makes one failed test. With the two swapped,
  // the flag would be seen a spin later and the count would be 2.
  const WaitResult result =
      WaitForInputByte(*link, WaitUse::kTransferStart, {&loop, [&] { return stopClicked; }, {}});
  EXPECT_EQ(result.outcome, WaitOutcome::kAborted);
  EXPECT_EQ(result.failedTests, 1u);
}

TEST_F(WaitTest, MatchesTheGivenValueWhenItArrivesMidWait) {
  constexpr std::uint8_t kSequence = 37;
  Preset(WaitUse::kBlockAck, Limits(scaled, WaitUse::kBlockAck).awaited);  // not what is awaited
  int spins = 0;
  // The hook runs at the end of a spin that has already failed, so the fifth call sets the byte
  // for the sixth test: five failures, then a match. kSequence must differ from the value in the
  // table, or the wait would match before any spin.
  const auto arriveAtSpin5 = [&] {
    if (++spins == 5) Preset(WaitUse::kBlockAck, kSequence);
  };

  const WaitResult result = WaitForInputByte(*link, WaitUse::kBlockAck, kSequence,
                                             {nullptr, [] { return false; }, arriveAtSpin5});
  EXPECT_EQ(result.outcome, WaitOutcome::kMatched);
  EXPECT_EQ(result.failedTests, 5u);
}

TEST(IdentifyWait, RealLimitsTimeOutAfterExactly0x0FFFFFFFTestsWithoutPumping) {
  // Without the fixture the link keeps its own default table, so the unscaled limits apply.
  auto link = std::make_unique<LinkState>();
  link->InputReport.Set(0, test::kNeverAwaited);
  CountingLoop pumped;
  pumped.Post();

  const WaitResult result = WaitForInputByte(*link, WaitUse::kIdentify, {&pumped.loop, {}, {}});
  EXPECT_EQ(result.outcome, WaitOutcome::kTimedOut);
  EXPECT_EQ(result.failedTests, 268'435'455u);
  EXPECT_EQ(pumped.dispatched, 0);
}

}  // namespace
}  // namespace firmlink
