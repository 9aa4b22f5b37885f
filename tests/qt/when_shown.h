// Runs steps inside whichever event loop runs once a window has been shown: how the tests and the
// screenshot program act in the dialog's modal loop, as a user would.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

namespace firmlink::test {

class WhenShown final : public QObject {
 public:
  WhenShown(QWidget& window, std::function<void()> steps) : steps_(std::move(steps)) {
    window.installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    // queued, so that they run in the loop and not inside show()
    if (event->type() == QEvent::Show && steps_) {
      QTimer::singleShot(0, this, std::exchange(steps_, {}));
    }
    return false;
  }

 private:
  std::function<void()> steps_;
};

}  // namespace firmlink::test
