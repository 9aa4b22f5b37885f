// The message loop on the Win32 queue under the message loop contract, and what is its own: quit
// messages end nothing, and tasks run, those held for the modal run only once it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/win32_message_loop.h"
#include "tests/contract/message_loop_contract.h"
#include "tests/contract/modal_listener_contract.h"

namespace firmlink::platform {
namespace {

TEST(Win32MessageLoopTest, AQuitMessageEndsNeitherAPumpNorAModalRun) {
  Win32MessageLoop loop;
  std::vector<int> seen;
  loop.SetDispatcher([&](const Message& message) {
    seen.push_back(message.id);
    if (message.id == 3) {
      // queued between two messages, where the run takes it as it waits for the next one
      PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0);
      loop.Post(Message::Command(4));
    } else if (message.id == 4) {
      loop.EndModal(7);
    }
  });
  loop.Post(Message::Command(1));
  PostQuitMessage(0);
  loop.Post(Message::Command(2));

  loop.PumpPending();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));

  loop.Post(Message::Command(3));
  EXPECT_EQ(loop.RunModal(), 7);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  MSG left;
  EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_NOREMOVE));
}

TEST(Win32MessageLoopTest, TasksRunInTurnWithMessagesAndHeldOnesOnlyOnceTheModalRunRuns) {
  Win32MessageLoop loop;
  std::vector<std::string> seen;
  loop.SetDispatcher([&](const Message& message) {
    seen.push_back("message " + std::to_string(message.id));
    if (message.id == 9) loop.EndModal(0);
  });
  loop.PostTaskWhenModal([&] { seen.push_back("held task"); });
  loop.Post(Message::Command(1));
  loop.PostTask([&] { seen.push_back("task"); });
  // a pump before the modal run, as the initialisation's waits do, leaves the held task alone
  loop.PumpPending();
  EXPECT_EQ(seen, (std::vector<std::string>{"message 1", "task"}));

  loop.Post(Message::Command(2));
  loop.PostTaskWhenModal([&] {
    seen.push_back("second held task");
    // held while the run runs: queued at once, behind what is queued already
    loop.PostTaskWhenModal([&] { seen.push_back("task held during the run"); });
    loop.Post(Message::Command(9));
  });
  EXPECT_EQ(loop.RunModal(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"message 1", "task", "message 2", "held task",
                                            "second held task", "task held during the run",
                                            "message 9"}));
}

}  // namespace
}  // namespace firmlink::platform

namespace firmlink::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, MessageLoopContract, PlainLoop<platform::Win32MessageLoop>);
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ModalListenerContract, platform::Win32MessageLoop);
}  // namespace firmlink::test
