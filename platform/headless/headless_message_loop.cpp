#include "platform/headless/headless_message_loop.h"

#include <utility>

namespace firmlink::platform {

void HeadlessMessageLoop::SetDispatcher(Dispatcher dispatcher) {
  {
    std::lock_guard lock(mutex_);
    dispatcher_ = std::move(dispatcher);
  }
  arrived_.notify_one();
}

void HeadlessMessageLoop::Post(const Message& message) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({message, {}});
  }
  arrived_.notify_one();
}

void HeadlessMessageLoop::PostTask(Task task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({{}, std::move(task)});
  }
  arrived_.notify_one();
}

bool HeadlessMessageLoop::Deliverable() const {
  // a message waits for its dispatcher; a task runs without one
  return !queue_.empty() && (queue_.front().task || dispatcher_);
}

std::optional<HeadlessMessageLoop::Entry> HeadlessMessageLoop::TakePending() {
  std::lock_guard lock(mutex_);
  if (!Deliverable()) return std::nullopt;
  Entry entry = std::move(queue_.front());
  queue_.pop_front();
  ++running_;
  return entry;
}

void HeadlessMessageLoop::Dispatch(const Entry& entry, bool endsModal) {
  if (entry.task) {
    entry.task();
  } else {
    dispatcher_(entry.message);
  }
  bool idle = false;
  {
    std::lock_guard lock(mutex_);
    --running_;
    // ended together with the last handler, so no waiter sees an idle loop that is ending
    if (endsModal && endResult_) phase_ = Phase::kEnded;
    idle = IdleOrEnded();
  }
  if (idle) idle_.notify_all();
}

void HeadlessMessageLoop::PumpPending() {
  while (auto entry = TakePending()) Dispatch(*entry, false);
}

int HeadlessMessageLoop::RunModal() {
  endResult_.reset();
  {
    std::lock_guard lock(mutex_);
    phase_ = Phase::kModal;
  }
  idle_.notify_all();
  while (!endResult_) {
    std::optional<Entry> entry;
    {
      std::unique_lock lock(mutex_);
      arrived_.wait(lock, [this] { return Deliverable(); });
      entry = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    Dispatch(*entry, true);
  }
  return *endResult_;
}

void HeadlessMessageLoop::EndModal(int result) {
  endResult_ = result;
  bool endedBeforeLoop = false;
  {
    std::lock_guard lock(mutex_);
    // a dialog that ends before its loop ran (a close taken in by a start-up wait) never starts
    // it: whoever waits for the loop to be idle must hear now that it has ended
    if (phase_ == Phase::kBefore) {
      phase_ = Phase::kEnded;
      endedBeforeLoop = true;
    }
  }
  if (endedBeforeLoop) idle_.notify_all();
}

std::chrono::steady_clock::time_point HeadlessMessageLoop::SleepUntil(
    std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  arrived_.wait_until(lock, deadline, [this] { return woken_ || Deliverable(); });
  woken_ = false;
  return std::chrono::steady_clock::now();
}

void HeadlessMessageLoop::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  // only the window thread waits on it, in a sleep or a modal run, never in both
  arrived_.notify_one();
}

bool HeadlessMessageLoop::Idle() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() && running_ == 0;
}

bool HeadlessMessageLoop::IdleOrEnded() const {
  return phase_ == Phase::kEnded || (phase_ == Phase::kModal && queue_.empty() && running_ == 0);
}

bool HeadlessMessageLoop::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return IdleOrEnded(); });
  return phase_ == Phase::kModal;
}

}  // namespace firmlink::platform
