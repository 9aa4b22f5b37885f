// The message loop on Qt's event loop: posted messages wait in a queue of their own and are
// dispatched on the GUI thread from whichever Qt event loop runs, so that handlers nest exactly
// as in the headless loop; the modal run is a QEventLoop.
#pragma once

#include <QEventLoop>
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
  QEventLoop* modal_ = nullptr;
  std::optional<int> endResult_;
  std::function<void()> started_;
  std::function<void()> ended_;
};

}  // namespace firmlink::platform
