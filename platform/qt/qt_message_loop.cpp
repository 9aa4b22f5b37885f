#include "platform/qt/qt_message_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <optional>
#include <utility>

namespace firmlink::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Takes the moment a sleep of the event dispatcher ends: its awake() after aboutToBlock(), or the
// first event delivered after aboutToBlock(), whichever comes first; dispatchers differ in where
// they emit awake().
class SleepEnd final : public QObject {
 public:
  explicit SleepEnd(QAbstractEventDispatcher& dispatcher) {
    QObject::connect(&dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                     [this] { blocked_ = true; });
    QObject::connect(&dispatcher, &QAbstractEventDispatcher::awake, this, [this] { Take(); });
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~SleepEnd() override { QCoreApplication::instance()->removeEventFilter(this); }
  SleepEnd(const SleepEnd&) = delete;
  SleepEnd& operator=(const SleepEnd&) = delete;

  // The moment it ended; `returned` when the dispatcher never blocked or said nothing after.
  SteadyClock::time_point At(SteadyClock::time_point started, SteadyClock::time_point returned) {
    if (!blocked_) return started;
    return end_.value_or(returned);
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* /*event*/) override {
    Take();
    return false;
  }

 private:
  void Take() {
    if (blocked_ && !end_) end_ = SteadyClock::now();
  }

  bool blocked_ = false;
  std::optional<SteadyClock::time_point> end_;
};

}  // namespace

QtMessageLoop::QtMessageLoop()
    : trigger_([this] { DispatchNext(); }),
      eventDispatcher_(QAbstractEventDispatcher::instance()) {}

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
  if (sleepingAt_ == handlers_) {
    // a sleep runs no posted message: the trigger is asked again once it ends
    deferred_ = true;
    return;
  }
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
  if (!dispatcher_) return;
  ++handlers_;
  dispatcher_(message);
  --handlers_;
}

void QtMessageLoop::PumpPending() {
  QCoreApplication::processEvents();
  // Qt keeps events posted during its delivery for its next round; the queue is drained to the
  // end here, messages that handlers post meanwhile included
  DispatchQueued();
}

SteadyClock::time_point QtMessageLoop::SleepUntil(SteadyClock::time_point deadline) {
  const SteadyClock::time_point started = SteadyClock::now();
  if (woken_.exchange(false) || deadline <= started) return started;
  {
    std::lock_guard lock(mutex_);
    if (dispatcher_ && !queue_.empty()) return started;
  }
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  // a timer without a receiver still wakes the dispatcher; rounded up so as not to end early
  timer.start(std::chrono::ceil<std::chrono::milliseconds>(deadline - started));
  SleepEnd end(*eventDispatcher_);
  const std::optional<int> outer = std::exchange(sleepingAt_, handlers_);
  eventDispatcher_->processEvents(QEventLoop::WaitForMoreEvents);
  sleepingAt_ = outer;
  const SteadyClock::time_point returned = SteadyClock::now();
  woken_.store(false);
  if (std::exchange(deferred_, false)) trigger_.Request();
  return end.At(started, returned);
}

void QtMessageLoop::Wake() {
  woken_.store(true);
  eventDispatcher_->wakeUp();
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
