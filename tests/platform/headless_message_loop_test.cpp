// The in-memory message loop under the message loop contract, and its tasks and idle wait, which
// scripts drive the dialog by.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_message_loop.h"
#include "tests/contract/message_loop_contract.h"

namespace firmlink::platform {
namespace {

using ::testing::ElementsAre;

TEST(HeadlessMessageLoop, TasksRunInTurnWithMessagesAndWhatTheyPostQueuesBehind) {
  HeadlessMessageLoop loop;
  std::vector<std::string> order;
  loop.SetDispatcher(
      [&](const Message& message) { order.push_back("message " + std::to_string(message.id)); });
  loop.Post(Message::Command(1));
  loop.PostTask([&] {
    order.push_back("task");
    loop.Post(Message::Command(2));
  });
  loop.Post(Message::Command(3));
  loop.PumpPending();
  EXPECT_THAT(order, ElementsAre("message 1", "task", "message 3", "message 2"));
  EXPECT_TRUE(loop.Idle());
}

TEST(HeadlessMessageLoop, WaitIdleWaitsForTheModalLoopToIdleAndFailsOnceItEnded) {
  HeadlessMessageLoop loop;
  loop.SetDispatcher([](const Message&) {});
  std::vector<std::string> order;  // the window thread's
  std::promise<void> started;
  bool idleSeen = false;
  bool idleAfterEnd = true;
  std::thread driver([&] {
    started.set_value();
    idleSeen = loop.WaitIdle();
    loop.PostTask([&] {
      order.push_back("end");
      loop.EndModal(7);
    });
    idleAfterEnd = loop.WaitIdle();
  });
  started.get_future().wait();
  // queued whether or not the driver waits already: the loop is not idle before they have run,
  // nor before it runs at all
  loop.PostTask([&] { order.push_back("first"); });
  loop.PostTask([&] { order.push_back("second"); });
  EXPECT_EQ(loop.RunModal(), 7);
  driver.join();
  EXPECT_TRUE(idleSeen);
  EXPECT_FALSE(idleAfterEnd);
  EXPECT_THAT(order, ElementsAre("first", "second", "end"));
}

// A close taken in by a start-up wait's pump ends the dialog before its loop: a driver that waits
// for the loop hears that it ended, and is not left waiting for a loop that never starts.
TEST(HeadlessMessageLoop, WaitIdleFailsOnceTheLoopEndedBeforeItRan) {
  HeadlessMessageLoop loop;
  loop.SetDispatcher([](const Message&) {});
  bool idle = true;
  std::thread driver;
  loop.PostTask([&] {
    driver = std::thread([&] { idle = loop.WaitIdle(); });
    loop.EndModal(2);
  });
  loop.PumpPending();
  driver.join();
  EXPECT_FALSE(idle);
}

}  // namespace
}  // namespace firmlink::platform

namespace firmlink::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Headless, MessageLoopContract,
                               PlainLoop<platform::HeadlessMessageLoop>);
}  // namespace firmlink::test
