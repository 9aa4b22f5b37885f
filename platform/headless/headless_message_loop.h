// The in-memory message loop: the window thread of tests, scripts and the terminal front end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/message_loop.h"

namespace firmlink::platform {

class HeadlessMessageLoop final : public MessageLoop {
 public:
  using Task = std::function<void()>;

  void SetDispatcher(Dispatcher dispatcher) override;
  void Post(const Message& message) override;
  void PumpPending() override;
  int RunModal() override;
  void EndModal(int result) override;
  // On the condition variable that posts notify.
  std::chrono::steady_clock::time_point SleepUntil(
      std::chrono::steady_clock::time_point deadline) override;
  void Wake() override;

  // Any thread. Queues a task that the window thread runs in turn with the messages; while it runs
  // it counts as a handler.
  void PostTask(Task task);

  // True when no message is queued and no handler runs. Any thread.
  bool Idle() const;
  // Any thread. Waits until RunModal waits for messages with none queued and no handler running,
  // then returns true; returns false as soon as the modal loop has ended, or was ended by EndModal
  // before it ran. Before the loop first runs, it waits. What is posted after a true answer runs,
  // unless a handler that runs before it ends the loop.
  bool WaitIdle();

 private:
  struct Entry {
    Message message;
    Task task;  // runs instead of the dispatcher when set
  };

  // Whether the front of the queue can run now. Caller holds mutex_.
  bool Deliverable() const;
  std::optional<Entry> TakePending();
  void Dispatch(const Entry& entry, bool endsModal);
  // What WaitIdle waits for. Caller holds mutex_.
  bool IdleOrEnded() const;

  mutable std::mutex mutex_;
  Dispatcher dispatcher_;  // guarded by mutex_; called without it, on the window thread
  std::condition_variable arrived_;
  std::condition_variable idle_;
  std::deque<Entry> queue_;
  enum class Phase : std::uint8_t { kBefore, kModal, kEnded };

  int running_ = 0;               // handlers on the stack, guarded by mutex_
  Phase phase_ = Phase::kBefore;  // of RunModal, guarded by mutex_
  std::optional<int> endResult_;
  bool woken_ = false;  // a Wake not yet taken by a sleep, guarded by mutex_
};

}  // namespace firmlink::platform
