/*
 * Runs start-up in a fixed order, in which a second instance or a failed socket start returns
 * before any dialog exists.
 */
#include "ui/firmlink_app.h"

#include "ui/ui_texts.h"

namespace firmlink::ui {

bool CFirmlinkApp::InitInstance() {
  platform::WindowSystem& window = services_.window;
  // busy until the first scan is done; start-up never ends it explicitly
  window.SetBusyPointer(true);

  // kUnprotected carries on as kFirst does, but sets no raise listener.
  switch (services_.instance.Acquire()) {
    case platform::InstanceStatus::kAlreadyRunning:
      services_.instance.RequestRaise();
      return false;
    case platform::InstanceStatus::kFirst:
      if (services_.onRaise) services_.instance.SetRaiseListener(services_.onRaise);
      break;
    case platform::InstanceStatus::kUnprotected:
      break;
  }

  if (!services_.sockets.Start()) {
    window.ShowWarningBox(std::string(texts::kSocketsFailed), services_.title);
    return false;
  }

  CFirmlinkDlg dialog(services_.link, services_.bus, window, services_.title);
  // The hook has to run before DoModal, which returns only once the dialog has ended.
  if (services_.onDialog) services_.onDialog(dialog);
  dialog.DoModal();
  if (services_.onDialogEnded) services_.onDialogEnded();
  return false;
}

}  // namespace firmlink::ui
