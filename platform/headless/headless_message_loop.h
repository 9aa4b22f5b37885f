// The in-memory message loop: the window thread of tests, scripts and the terminal front end.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/message_loop.h"

namespace firmlink::platform {

class HeadlessMessageLoop final : public MessageLoop {
 public:
  void SetDispatcher(Dispatcher dispatcher) override;
  void Post(const Message& message) override;
  void PumpPending() override;
  int RunModal() override;
  void EndModal(int result) override;

  // True when no message is queued and no handler runs. Any thread.
  bool Idle() const;

 private:
  std::optional<Message> TakePending();
  void Dispatch(const Message& message);

  Dispatcher dispatcher_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Message> queue_;
  int running_ = 0;  // handlers on the stack, guarded by mutex_
  std::optional<int> endResult_;
};

}  // namespace firmlink::platform
