// The message loop on Qt's event loop: posted messages wait in a queue of their own and are
// dispatched on the GUI thread from whichever Qt event loop runs, so that handlers nest exactly
// as in the headless loop; the modal run is a QEventLoop.
#pragma once

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/message_loop.h"
#include "platform/qt/gui_thread_trigger.h"

namespace firmlink::platform {

class QtMessageLoop final : public MessageLoop {
 public:
  // Made on the GUI thread once the application object exists.
  QtMessageLoop();

  void SetDispatcher(Dispatcher dispatcher) override;
  void Post(const Message& message) override;
  // Lets every pending Qt event run (input, painting, posted messages), then drains the queue.
  void PumpPending() override;
  int RunModal() override;
  void EndModal(int result) override;
  // One round of the event dispatcher, waiting for more events, with a precise timer for the
  // deadline and the dispatcher's wake-up for Wake. The sleep ends at the dispatcher's awake()
  // after it blocked, or at the first event delivered after it blocked, whichever Qt gives first.
  // Qt's own events (input, painting, timers) are delivered in it as a pump would deliver them,
  // so a control's handler may run in it; posted messages wait for the pump, but for those that a
  // handler run in the sleep waits for in a modal loop of its own.
  std::chrono::steady_clock::time_point SleepUntil(
      std::chrono::steady_clock::time_point deadline) override;
  void Wake() override;

  // Dispatches at once, as the platform sends a control's notification to its dialog while the
  // input event is being handled. GUI thread.
  void Dispatch(const Message& message) const;
  // `started` runs when RunModal begins, before it waits for anything; `ended` runs from EndModal.
  // GUI thread.
  void SetModalListeners(std::function<void()> started, std::function<void()> ended);

 private:
  std::optional<Message> TakePending();
  // One message per trigger event, so that Qt sees an ended modal run between two messages.
  void DispatchNext();
  void DispatchQueued();

  Dispatcher dispatcher_;
  std::mutex mutex_;
  std::deque<Message> queue_;  // guarded by mutex_
  GuiThreadTrigger trigger_;
  QAbstractEventDispatcher* eventDispatcher_;  // the GUI thread's; its wakeUp is thread-safe
  std::atomic<bool> woken_{false};             // a Wake not yet taken by a sleep
  mutable int handlers_ = 0;                   // dispatches on the stack
  std::optional<int> sleepingAt_;              // handlers_ when the innermost sleep began
  bool deferred_ = false;                      // a posted message's trigger came during a sleep
  QEventLoop* modal_ = nullptr;
  std::optional<int> endResult_;
  std::function<void()> started_;
  std::function<void()> ended_;
};

}  // namespace firmlink::platform
