// The contract every MessageLoop keeps, written once: each implementation's suite instantiates
// MessageLoopContract with a maker that gives it a loop on the test's thread, its window thread.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_loop.h"

namespace firmlink::test {

// Makes a loop, with whatever the loop needs around it, when it is made; Loop is that loop.
template <class Maker>
concept MessageLoopMaker = std::default_initializable<Maker> && requires(Maker maker) {
  { maker.Loop() } -> std::same_as<platform::MessageLoop&>;
};

// For loops that need nothing around them beyond what the test program already has.
template <std::derived_from<platform::MessageLoop> Implementation>
class PlainLoop {
 public:
  platform::MessageLoop& Loop() { return loop_; }

 private:
  Implementation loop_;
};

template <class Maker>
class MessageLoopContract : public ::testing::Test {
  static_assert(MessageLoopMaker<Maker>);

 protected:
  platform::MessageLoop& Loop() { return maker_.Loop(); }

  Maker maker_;
};

TYPED_TEST_SUITE_P(MessageLoopContract);

TYPED_TEST_P(MessageLoopContract, PostsFromAnyThreadRunInOrderOnTheWindowThreadAtThePump) {
  constexpr int kPosters = 3;  // the window thread and two others, all at once
  constexpr int kEach = 50;
  platform::MessageLoop& loop = this->Loop();
  const std::thread::id windowThread = std::this_thread::get_id();
  std::array<std::vector<int>, kPosters> seen;
  loop.SetDispatcher([&](const platform::Message& message) {
    EXPECT_EQ(std::this_thread::get_id(), windowThread);
    seen.at(static_cast<std::size_t>(message.id / kEach)).push_back(message.id % kEach);
  });
  const auto post = [&loop](int poster) {
    for (int n = 0; n < kEach; ++n) loop.Post(platform::Message::Command(poster * kEach + n));
  };
  std::thread second(post, 1);
  std::thread third(post, 2);
  post(0);
  second.join();
  third.join();
  for (const std::vector<int>& poster : seen) EXPECT_TRUE(poster.empty());

  loop.PumpPending();
  std::vector<int> inOrder(kEach);
  for (int n = 0; n < kEach; ++n) inOrder[static_cast<std::size_t>(n)] = n;
  for (const std::vector<int>& poster : seen) EXPECT_EQ(poster, inOrder);
}

TYPED_TEST_P(MessageLoopContract, APumpRunsWhatHandlersPostMeanwhileAndNestsInHandlers) {
  platform::MessageLoop& loop = this->Loop();
  std::vector<std::string> trace;
  loop.SetDispatcher([&](const platform::Message& message) {
    trace.push_back("begin " + std::to_string(message.id));
    if (message.id == 1) {
      loop.Post(platform::Message::Command(3));
      loop.PumpPending();
    }
    // a post never runs its message at once: 4 begins only after 3 has ended
    if (message.id == 3) loop.Post(platform::Message::Command(4));
    trace.push_back("end " + std::to_string(message.id));
  });
  loop.Post(platform::Message::Command(1));
  loop.Post(platform::Message::Command(2));

  loop.PumpPending();
  const std::vector<std::string> expected{"begin 1", "begin 2", "end 2", "begin 3",
                                          "end 3",   "begin 4", "end 4", "end 1"};
  EXPECT_EQ(trace, expected);
  loop.PumpPending();
  EXPECT_EQ(trace, expected);
}

TYPED_TEST_P(MessageLoopContract, ARunWaitsForPostsAndEndsOnceTheHandlerThatEndsItReturns) {
  constexpr int kRounds = 3;             // posted by another thread, each while the run waits
  constexpr int kEnding = kRounds + 1;   // posted with the next one by the last round's handler
  constexpr int kBehind = kRounds + 2;   // queued behind the ending message
  constexpr int kFromEnd = kRounds + 3;  // posted by the ending handler
  platform::MessageLoop& loop = this->Loop();
  std::vector<int> seen;
  std::array<std::promise<void>, kRounds> handled;
  std::array<std::future<void>, kRounds> handledSeen;
  for (std::size_t n = 0; n < handled.size(); ++n) handledSeen[n] = handled[n].get_future();
  loop.SetDispatcher([&](const platform::Message& message) {
    seen.push_back(message.id);
    if (message.id == kRounds) {
      loop.Post(platform::Message::Command(kEnding));
      loop.Post(platform::Message::Command(kBehind));
    } else if (message.id == kEnding) {
      loop.EndModal(7);
      loop.Post(platform::Message::Command(kFromEnd));
    }
    if (message.id <= kRounds) handled.at(static_cast<std::size_t>(message.id - 1)).set_value();
  });
  // each post goes out once the last one was handled, so the run has emptied its queue and waits
  std::thread poster([&] {
    for (int id = 1; id <= kRounds; ++id) {
      loop.Post(platform::Message::Command(id));
      handledSeen.at(static_cast<std::size_t>(id - 1)).wait();
    }
  });

  EXPECT_EQ(loop.RunModal(), 7);
  poster.join();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, kEnding}));

  loop.PumpPending();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, kEnding, kBehind, kFromEnd}));
}

TYPED_TEST_P(MessageLoopContract, ARunEndedInANestedPumpReturnsOnceTheOuterHandlerReturns) {
  platform::MessageLoop& loop = this->Loop();
  // the second run shows that the first one's end does not stay behind
  for (const int result : {7, 8}) {
    SCOPED_TRACE(result);
    std::vector<std::string> trace;
    loop.SetDispatcher([&](const platform::Message& message) {
      if (message.id == 1) {
        trace.emplace_back("outer begins");
        loop.Post(platform::Message::Command(2));
        loop.PumpPending();
        trace.emplace_back("outer ends");
      } else {
        trace.emplace_back("inner ends the run");
        loop.EndModal(result);
      }
    });
    std::thread poster([&loop] { loop.Post(platform::Message::Command(1)); });

    EXPECT_EQ(loop.RunModal(), result);
    poster.join();
    EXPECT_EQ(trace,
              (std::vector<std::string>{"outer begins", "inner ends the run", "outer ends"}));
  }
}

TYPED_TEST_P(MessageLoopContract, PostsWaitForTheDispatcherThroughPumpsAndRuns) {
  platform::MessageLoop& loop = this->Loop();
  std::thread poster([&loop] { loop.Post(platform::Message::Command(1)); });
  poster.join();
  loop.Post(platform::Message::Command(2));
  loop.PumpPending();  // before the dispatcher: nothing may run, nothing may be lost

  std::vector<int> seen;
  loop.SetDispatcher([&](const platform::Message& message) {
    seen.push_back(message.id);
    if (message.id == 2) loop.EndModal(5);
  });
  // a run, not a pump, so that a loop that only drains its queue at pumps shows the fault
  EXPECT_EQ(loop.RunModal(), 5);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TYPED_TEST_P(MessageLoopContract, ASleepEndsForAPostOrAWakeRunsNothingAndThePumpRunsThePost) {
  using Clock = std::chrono::steady_clock;
  // far enough that a sleep which missed its wake-up hangs the test instead of passing it
  const auto never = [] { return Clock::now() + std::chrono::hours(1); };
  platform::MessageLoop& loop = this->Loop();
  std::vector<int> seen;
  loop.SetDispatcher([&](const platform::Message& message) { seen.push_back(message.id); });

  // each from another thread, before or during the sleep as the threads fall
  std::thread poster([&loop] { loop.Post(platform::Message::Command(1)); });
  const Clock::time_point posted = loop.SleepUntil(never());
  poster.join();
  EXPECT_LE(posted, Clock::now());
  EXPECT_TRUE(seen.empty());
  loop.PumpPending();
  EXPECT_EQ(seen, std::vector<int>{1});

  std::thread waker([&loop] { loop.Wake(); });
  loop.SleepUntil(never());
  waker.join();
  EXPECT_EQ(seen, std::vector<int>{1});

  // with nothing to end it, the deadline does
  loop.SleepUntil(Clock::now() + std::chrono::milliseconds(1));
  loop.PumpPending();
  EXPECT_EQ(seen, std::vector<int>{1});
}

REGISTER_TYPED_TEST_SUITE_P(MessageLoopContract, PostsWaitForTheDispatcherThroughPumpsAndRuns,
                            ASleepEndsForAPostOrAWakeRunsNothingAndThePumpRunsThePost,
                            PostsFromAnyThreadRunInOrderOnTheWindowThreadAtThePump,
                            APumpRunsWhatHandlersPostMeanwhileAndNestsInHandlers,
                            ARunWaitsForPostsAndEndsOnceTheHandlerThatEndsItReturns,
                            ARunEndedInANestedPumpReturnsOnceTheOuterHandlerReturns);

}  // namespace firmlink::test
