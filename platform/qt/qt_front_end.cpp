/*
 * Holds the Qt side of the program in one Parts object that lives as long as the front end. The
 * dialog window joins it later, through Attach. RequestRaise only posts an event and the window is
 * raised when the GUI thread handles it; a raise handled before Attach does nothing.
 */
#include "platform/qt/qt_front_end.h"

#include <QApplication>
#include <cstdlib>
#include <string_view>

#include "platform/qt/gui_thread_trigger.h"
#include "platform/qt/qt_dialog_window.h"
#include "platform/qt/qt_window_system.h"

namespace firmlink::platform {
namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool QtDisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return Named("DISPLAY") || Named("WAYLAND_DISPLAY") ||
         (platform != nullptr && std::string_view(platform) == "offscreen");
}

struct QtFrontEnd::Parts {
  Parts(int& argc, char** argv) : application(argc, argv) {}

  // Built in this order and destroyed in reverse: the application must exist before the window
  // system's loop looks up the event dispatcher, and the dialog window must go before the window
  // system it was given.
  QApplication application;
  QtWindowSystem window;
  std::unique_ptr<QtDialogWindow> dialogWindow;
  GuiThreadTrigger raise{[this] {
    if (dialogWindow != nullptr) dialogWindow->BringForward();
  }};
};

QtFrontEnd::QtFrontEnd(int& argc, char** argv) : parts_(std::make_unique<Parts>(argc, argv)) {
  // only the dialog's close handling ends the program; a quit would end its modal loop early
  QApplication::setQuitOnLastWindowClosed(false);
}

QtFrontEnd::~QtFrontEnd() = default;

WindowSystem& QtFrontEnd::Window() {
  return parts_->window;
}

void QtFrontEnd::Attach(ui::CFirmlinkDlg& dialog) {
  parts_->dialogWindow = std::make_unique<QtDialogWindow>(dialog, parts_->window);
}

void QtFrontEnd::RequestRaise() {
  parts_->raise.Request();
}

}  // namespace firmlink::platform
