#include "platform/headless/headless_message_loop.h"

#include <utility>

namespace firmlink::platform {

void HeadlessMessageLoop::SetDispatcher(Dispatcher dispatcher) {
  dispatcher_ = std::move(dispatcher);
}

void HeadlessMessageLoop::Post(const Message& message) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(message);
  }
  arrived_.notify_one();
}

std::optional<Message> HeadlessMessageLoop::TakePending() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  Message message = queue_.front();
  queue_.pop_front();
  ++running_;
  return message;
}

void HeadlessMessageLoop::Dispatch(const Message& message) {
  if (dispatcher_) dispatcher_(message);
  std::lock_guard lock(mutex_);
  --running_;
}

void HeadlessMessageLoop::PumpPending() {
  while (auto message = TakePending()) Dispatch(*message);
}

int HeadlessMessageLoop::RunModal() {
  endResult_.reset();
  while (!endResult_) {
    std::optional<Message> message;
    {
      std::unique_lock lock(mutex_);
      arrived_.wait(lock, [this] { return !queue_.empty(); });
      message = queue_.front();
      queue_.pop_front();
      ++running_;
    }
    Dispatch(*message);
  }
  return *endResult_;
}

void HeadlessMessageLoop::EndModal(int result) {
  endResult_ = result;
}

bool HeadlessMessageLoop::Idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && running_ == 0;
}

}  // namespace firmlink::platform
