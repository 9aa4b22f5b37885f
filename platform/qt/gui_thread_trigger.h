// GuiThreadTrigger: runs an action on the GUI thread when any thread asks for it, through Qt's
// event queue, so that the request wakes whichever Qt event loop runs.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

namespace firmlink::platform {

class GuiThreadTrigger final : public QObject {
 public:
  // Made on the GUI thread; the action runs there.
  explicit GuiThreadTrigger(std::function<void()> action);

  // Any thread. Returns at once. Requests made before the action starts share one run of it.
  void Request();

 protected:
  bool event(QEvent* event) override;

 private:
  std::function<void()> action_;
  std::atomic<bool> pending_{false};
};

}  // namespace firmlink::platform
