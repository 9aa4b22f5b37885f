// The message loop on Qt: messages that handlers post run within the same pump, and a modal run
// woken from another thread ends only once the handler below the one that ended it returns.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/qt/qt_message_loop.h"

namespace firmlink::platform {
namespace {

TEST(QtMessageLoop, PumpRunsWhatHandlersPostMeanwhile) {
  QtMessageLoop loop;
  std::vector<int> seen;
  loop.SetDispatcher([&](const Message& message) {
    seen.push_back(message.id);
    if (message.id < 3) loop.Post(Message::Command(message.id + 1));
  });
  loop.Post(Message::Command(1));
  loop.PumpPending();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(QtMessageLoop, ModalRunWokenFromAnotherThreadEndsAfterTheNestingHandlerReturns) {
  QtMessageLoop loop;
  std::vector<std::string> trace;
  loop.SetDispatcher([&](const Message& message) {
    if (message.id == 1) {
      trace.push_back("outer starts");
      loop.Post(Message::Command(2));
      loop.PumpPending();
      trace.push_back("outer ends");
    } else {
      trace.push_back("inner ends the run");
      loop.EndModal(7);
    }
  });
  std::thread poster([&loop] { loop.Post(Message::Command(1)); });
  const int result = loop.RunModal();
  poster.join();
  EXPECT_EQ(result, 7);
  EXPECT_EQ(trace, (std::vector<std::string>{"outer starts", "inner ends the run", "outer ends"}));
}

}  // namespace
}  // namespace firmlink::platform
