// Actions queued as tasks of the window's message loop.
#include "frontends/common/dialog_driver.h"

#include <utility>

namespace firmlink::frontends {

// The action is queued only after the wait has succeeded.
bool DialogDriver::WhenIdle(Action action) {
  if (!window_.Headless().WaitIdle()) return false;
  Now(std::move(action));
  return true;
}

void DialogDriver::Now(Action action) {
  // The task keeps this driver's address and takes over the action, so the driver must outlive
  // whatever is still queued.
  window_.Headless().PostTask([this, action = std::move(action)] { action(dialog_); });
}

void ClickIfEnabled(ui::CFirmlinkDlg& dialog, int id) {
  const platform::Control* button = dialog.Controls().Item(id);
  // A missing control is ignored just as a disabled button is.
  if (button != nullptr && button->Enabled()) dialog.Route(platform::Message::Command(id));
}

void PressCloseBox(ui::CFirmlinkDlg& dialog) {
  platform::Message close;
  close.kind = platform::MessageKind::kClose;
  dialog.Route(close);
}

}  // namespace firmlink::frontends
