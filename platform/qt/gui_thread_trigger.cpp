#include "platform/qt/gui_thread_trigger.h"

#include <QCoreApplication>
#include <QEvent>
#include <utility>

namespace firmlink::platform {

GuiThreadTrigger::GuiThreadTrigger(std::function<void()> action) : action_(std::move(action)) {}

void GuiThreadTrigger::Request() {
  if (pending_.exchange(true)) return;
  QCoreApplication::postEvent(this, new QEvent(QEvent::User));
}

bool GuiThreadTrigger::event(QEvent* event) {
  if (event->type() != QEvent::User) return QObject::event(event);
  // cleared before the run: a request made while the action runs gets a run of its own
  pending_.store(false);
  action_();
  return true;
}

}  // namespace firmlink::platform
