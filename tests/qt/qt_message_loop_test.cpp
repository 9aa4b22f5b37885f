// The message loop on Qt under the message loop contract, and what is Qt's own: Qt's events run in
// a pump, and messages run inside any Qt event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <string>
#include <vector>

#include "platform/qt/qt_message_loop.h"
#include "tests/contract/message_loop_contract.h"
#include "tests/contract/modal_listener_contract.h"

namespace firmlink::platform {
namespace {

using Trace = std::vector<std::string>;

TEST(QtMessageLoop, APumpRunsQtsPendingEventsAsWell) {
  QtMessageLoop loop;
  Trace trace;
  loop.SetDispatcher([&](const Message&) { trace.emplace_back("message"); });
  // input and painting arrive as Qt events: a wait that pumps keeps the window alive
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { trace.emplace_back("qt event"); }, Qt::QueuedConnection);
  loop.Post(Message::Command(1));

  loop.PumpPending();
  EXPECT_EQ(trace, (Trace{"qt event", "message"}));
}

TEST(QtMessageLoop, MessagesRunInsideAQtEventLoopThatAHandlerRuns) {
  QtMessageLoop loop;
  Trace trace;
  QEventLoop* box = nullptr;
  loop.SetDispatcher([&](const Message& message) {
    if (message.id == 1) {
      // as a message box's exec runs one
      QEventLoop nested;
      box = &nested;
      loop.Post(Message::Command(2));
      trace.emplace_back("box opens");
      nested.exec();
      trace.emplace_back("box closed");
    } else {
      trace.emplace_back("message inside the box");
      box->quit();
    }
  });
  loop.Post(Message::Command(1));

  loop.PumpPending();
  EXPECT_EQ(trace, (Trace{"box opens", "message inside the box", "box closed"}));
}

}  // namespace
}  // namespace firmlink::platform

namespace firmlink::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, MessageLoopContract, PlainLoop<platform::QtMessageLoop>);
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ModalListenerContract, platform::QtMessageLoop);
}  // namespace firmlink::test
