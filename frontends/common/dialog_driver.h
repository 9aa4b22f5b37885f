// A thread's hold on the running dialog: it waits until the dialog is idle and has actions run on
// the window thread, in turn with the dialog's own messages. Scripts and batch mode drive the
// dialog through it.
#pragma once

#include <functional>

#include "platform/headless/headless_window_system.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::frontends {

class DialogDriver {
 public:
  using Action = std::function<void(ui::CFirmlinkDlg&)>;

  DialogDriver(platform::HeadlessWindowSystem& window, ui::CFirmlinkDlg& dialog)
      : window_(window), dialog_(dialog) {}

  // Waits until the dialog is idle, then queues action for the window thread and returns true.
  // False once the dialog has ended; nothing is queued then.
  bool WhenIdle(Action action);
  // Waits until the dialog is idle again, so that everything queued has run; false once the
  // dialog has ended.
  bool Settle() { return window_.Headless().WaitIdle(); }
  // Any thread. Queues action at once: it runs at the window thread's next pump, nested in the
  // handler that runs then.
  void Now(Action action);

  platform::HeadlessWindowSystem& Window() { return window_; }

 private:
  platform::HeadlessWindowSystem& window_;
  ui::CFirmlinkDlg& dialog_;
};

// A click on the button with that id, as the user gives it: a disabled button ignores it.
// Window thread.
void ClickIfEnabled(ui::CFirmlinkDlg& dialog, int id);
// The window's close box. Window thread.
void PressCloseBox(ui::CFirmlinkDlg& dialog);

}  // namespace firmlink::frontends
