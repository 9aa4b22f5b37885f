// The Qt front end as the program uses it: the application object, the window system, and the
// dialog's window, reached through the hooks that start-up hands to the dialog. No Qt header is
// needed to use it.
#pragma once

#include <memory>

#include "platform/window_system.h"

namespace firmlink::ui {
class CFirmlinkDlg;
}

namespace firmlink::platform {

// True when a window can be opened: a display is named (DISPLAY or WAYLAND_DISPLAY) or Qt is told
// to draw off screen (QT_QPA_PLATFORM=offscreen).
bool QtDisplayAvailable();

class QtFrontEnd {
 public:
  // Makes the application object; argc and argv must outlive the front end. Main thread.
  QtFrontEnd(int& argc, char** argv);
  ~QtFrontEnd();
  QtFrontEnd(const QtFrontEnd&) = delete;
  QtFrontEnd& operator=(const QtFrontEnd&) = delete;

  WindowSystem& Window();
  // For AppServices::onDialog: builds the window around the dialog; it shows when the dialog's
  // modal loop starts. Main thread.
  void Attach(ui::CFirmlinkDlg& dialog);
  // For AppServices::onRaise: brings the window forward. Any thread; returns at once.
  void RequestRaise();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace firmlink::platform
