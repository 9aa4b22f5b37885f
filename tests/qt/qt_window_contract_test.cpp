// The Qt window keeps the window contract: Enter and the focus as in every other window.
#include <QApplication>
#include <QTest>
#include <memory>
#include <vector>

#include "frontends/qt/qt_dialog_window.h"
#include "link/link_state.h"
#include "platform/qt/qt_window_system.h"
#include "sim/sim_bus.h"
#include "tests/contract/window_contract.h"
#include "tests/support/test_image.h"
#include "tests/support/test_waits.h"

namespace firmlink::test {
namespace {

// Puts a real dialog window on a simulated bus and gives the contract suite a few user actions to
// try on it. The constructor wires the link, bus, dialog and window together, then installs a
// dispatcher that only records, so Dispatched() tells which messages the loop handed out after the
// opening.
class QtWindow {
 public:
  QtWindow() {
    link_->Waits = &waits_;
    bus_.Attach({});
    dialog_->ListenToLoop();
    dialog_->OnInitDialog();
    window_->Open();
    // QApplication::focusWidget() is null while none of the application's windows is active, so
    // PressEnter depends on this wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    windowSystem_.Loop().SetDispatcher(
        [this](const platform::Message& message) { dispatched_.push_back(message); });
  }
  // bus_ is declared before dialog_ and so outlives it; with the listener cleared, the bus has
  // nothing to call while the members are destroyed.
  ~QtWindow() { bus_.SetChangeListener({}); }
  QtWindow(const QtWindow&) = delete;
  QtWindow& operator=(const QtWindow&) = delete;

  ui::CFirmlinkDlg& Dialog() { return *dialog_; }
  void UserFocus(platform::Control& control) {
    window_->WidgetOf(control)->setFocus(Qt::TabFocusReason);
  }
  void PressEnter() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }
  std::vector<platform::Message> Dispatched() const { return dispatched_; }

 private:
  WorkingFolder folder_;
  sim::SimBus bus_;
  std::unique_ptr<LinkState> link_ = std::make_unique<LinkState>();
  WaitTable waits_ = PatientWaits();
  platform::QtWindowSystem windowSystem_;
  std::unique_ptr<ui::CFirmlinkDlg> dialog_ =
      std::make_unique<ui::CFirmlinkDlg>(*link_, bus_, windowSystem_, "firmlink");
  std::unique_ptr<frontends::QtDialogWindow> window_ =
      std::make_unique<frontends::QtDialogWindow>(*dialog_, windowSystem_);
  std::vector<platform::Message> dispatched_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, WindowContract, QtWindow);

}  // namespace
}  // namespace firmlink::test
