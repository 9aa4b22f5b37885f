// CFirmlinkApp: start-up. One instance per user logon, the socket-layer start, then the dialog
// run modally on the main thread.
#pragma once

#include <functional>
#include <string>

#include "link/link_state.h"
#include "platform/hid.h"
#include "platform/single_instance.h"
#include "platform/socket_layer.h"
#include "platform/window_system.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::ui {

struct AppServices {
  LinkState& link;
  platform::HidBus& bus;
  platform::WindowSystem& window;
  platform::SingleInstance& instance;
  platform::SocketLayer& sockets;
  // The executable's file name without its extension: the caption of message boxes.
  std::string title;
  // Told about the dialog once it exists and before it runs (front ends and scripts attach here).
  std::function<void(ui::CFirmlinkDlg&)> onDialog;
  // The running instance's answer to a second start: bring the window forward. Posted from the
  // marker's listener thread.
  std::function<void()> onRaise;
  // Told once the dialog's modal run has ended, before the dialog goes away (front ends detach).
  std::function<void()> onDialogEnded;
};

class CFirmlinkApp {
 public:
  explicit CFirmlinkApp(AppServices services) : services_(std::move(services)) {}

  // Always false: the dialog's modal loop is the program's only message loop.
  bool InitInstance();

 private:
  AppServices services_;
};

}  // namespace firmlink::ui
