// QtDialogWindow: the dialog's real window. It lays out the dialog's controls model as widgets,
// mirrors every change of the model onto them, and turns the user's clicks, keys and the close
// box into the dialog's messages; Qt itself never accepts, rejects or closes it.
#pragma once

#include <QDialog>
#include <cstddef>
#include <unordered_map>

#include "frontends/qt/dialog_layout.h"
#include "platform/controls_model.h"
#include "platform/qt/qt_window_system.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::frontends {

class QtDialogWindow final : public QDialog {
 public:
  // Attaches to a dialog before its modal run: observes its controls, shows itself when the run
  // starts and hides when it ends. The dialog may be destroyed first; the window is then only
  // destroyed.
  QtDialogWindow(ui::CFirmlinkDlg& dialog, platform::QtWindowSystem& windowSystem);
  ~QtDialogWindow() override;

  // Makes widgets for the controls added since the last call, shows the window and gives the
  // model's focus control the focus.
  void Open();
  // Brings the shown window forward, out of its minimised state.
  void BringForward();

  // The widget that shows the control; null for a hidden control.
  QWidget* WidgetOf(const platform::Control& control) const;

  void accept() override;
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildNewWidgets();
  void Mirror(const platform::Control& control, platform::ControlChange change);
  void ShowDefaultLook();
  void PressEnter();
  void FollowFocus(QWidget* now);
  void Send(const platform::Message& message);

  ui::CFirmlinkDlg& dialog_;
  platform::QtWindowSystem& windowSystem_;
  DialogLayout layout_;
  std::size_t built_ = 0;  // controls of the model that have been looked at
  std::unordered_map<const platform::Control*, QWidget*> widgets_;
};

}  // namespace firmlink::frontends
