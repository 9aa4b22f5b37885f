// The message loop on the Win32 queue: posts from any thread run in order on the window thread,
// handlers nest inside a pump, a modal run waits for messages and ends with the handler that ends
// it, and tasks run in turn with messages, those held for the modal run only once it runs.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_message_loop.h"

namespace firmlink::platform {
namespace {

TEST(Win32MessageLoopTest, PostsFromAnotherThreadRunInOrderOnTheWindowThreadAtThePump) {
  Win32MessageLoop loop;
  const std::thread::id windowThread = std::this_thread::get_id();
  std::vector<int> seen;
  loop.SetDispatcher([&](const Message& message) {
    EXPECT_EQ(std::this_thread::get_id(), windowThread);
    seen.push_back(message.id);
  });
  std::thread([&] {
    for (int id = 1; id <= 5; ++id) loop.Post(Message::Command(id));
  }).join();
  EXPECT_TRUE(seen.empty());

  loop.PumpPending();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Win32MessageLoopTest, HandlersNestInsideAPumpAndAQuitMessageIsConsumed) {
  Win32MessageLoop loop;
  std::vector<std::string> seen;
  loop.SetDispatcher([&](const Message& message) {
    seen.push_back("begin " + std::to_string(message.id));
    if (message.id == 1) {
      loop.Post(Message::Command(3));
      loop.PumpPending();
    }
    seen.push_back("end " + std::to_string(message.id));
  });
  loop.Post(Message::Command(1));
  PostQuitMessage(0);
  loop.Post(Message::Command(2));

  loop.PumpPending();
  EXPECT_EQ(seen,
            (std::vector<std::string>{"begin 1", "begin 2", "end 2", "begin 3", "end 3", "end 1"}));
  MSG left;
  EXPECT_FALSE(PeekMessageA(&left, nullptr, 0, 0, PM_NOREMOVE));
}

TEST(Win32MessageLoopTest, ModalRunWaitsForPostsAndEndsWithTheHandlerThatEndsIt) {
  Win32MessageLoop loop;
  std::vector<int> seen;
  std::thread poster;
  int started = 0;
  int ended = 0;
  loop.SetModalListeners(
      [&] {
        ++started;
        // the run is waiting on an empty queue when these arrive
        poster = std::thread([&] {
          for (int id = 1; id <= 3; ++id) loop.Post(Message::Command(id));
        });
      },
      [&] { ++ended; });
  loop.SetDispatcher([&](const Message& message) {
    seen.push_back(message.id);
    if (message.id == 2) loop.EndModal(7);
  });

  EXPECT_EQ(loop.RunModal(), 7);
  poster.join();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(started, 1);
  EXPECT_EQ(ended, 1);

  // what came after the ending message stays queued for the next pump
  loop.PumpPending();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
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
