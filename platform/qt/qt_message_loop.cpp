#include "platform/qt/qt_message_loop.h"

#include <QCoreApplication>
#include <utility>

namespace firmlink::platform {

QtMessageLoop::QtMessageLoop() : trigger_([this] { DispatchNext(); }) {}

void QtMessageLoop::SetDispatcher(Dispatcher dispatcher) {
  dispatcher_ = std::move(dispatcher);
  // what was posted before waits for it; its trigger may have fired already
  std::lock_guard lock(mutex_);
  if (dispatcher_ && !queue_.empty()) trigger_.Request();
}

void QtMessageLoop::Post(const Message& message) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(message);
  }
  trigger_.Request();
}

std::optional<Message> QtMessageLoop::TakePending() {
  // a message taken with no dispatcher to run it would be lost: it waits for one
  if (!dispatcher_) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  Message message = queue_.front();
  queue_.pop_front();
  return message;
}

void QtMessageLoop::DispatchNext() {
  const std::optional<Message> message = TakePending();
  if (!message) return;
  {
    // the rest waits for an event of its own: a modal run that this message ends returns before
    // them, and they run at the next pump
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) trigger_.Request();
  }
  Dispatch(*message);
}

void QtMessageLoop::DispatchQueued() {
  while (auto message = TakePending()) Dispatch(*message);
}

void QtMessageLoop::Dispatch(const Message& message) const {
  if (dispatcher_) dispatcher_(message);
}

void QtMessageLoop::PumpPending() {
  QCoreApplication::processEvents();
  // Qt keeps events posted during its delivery for its next round; the queue is drained to the
  // end here, messages that handlers post meanwhile included
  DispatchQueued();
}

int QtMessageLoop::RunModal() {
  endResult_.reset();
  if (started_) started_();
  QEventLoop loop;
  modal_ = &loop;
  // only EndModal ends the run: an exit of every loop (the application quitting) does not
  while (!endResult_) loop.exec();
  modal_ = nullptr;
  return *endResult_;
}

void QtMessageLoop::EndModal(int result) {
  endResult_ = result;
  // the loop returns once the handler on its stack, which called this, has returned
  if (modal_ != nullptr) modal_->exit(result);
  if (ended_) ended_();
}

void QtMessageLoop::SetModalListeners(std::function<void()> started, std::function<void()> ended) {
  started_ = std::move(started);
  ended_ = std::move(ended);
}

}  // namespace firmlink::platform
