/*
 * Decides from the environment whether a window can be opened, and runs the dialog under a
 * QApplication until InitInstance returns. The application object reaches its surroundings through
 * AppServices, which also carries one callback that wraps the dialog in a QtDialogWindow and
 * another that requests its raising. These objects are locals of the run, so reverse declaration
 * order is the order of their teardown.
 */
#include "frontends/qt/qt_front_end.h"

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "frontends/common/exit_status.h"
#include "frontends/qt/qt_dialog_window.h"
#include "frontends/qt/qt_pictures.h"
#include "link/link_state.h"
#include "platform/posix/posix_socket_layer.h"
#include "platform/qt/gui_thread_trigger.h"
#include "platform/qt/qt_window_system.h"
#include "ui/firmlink_app.h"

namespace firmlink::frontends {
namespace {

// A variable that is set but empty counts as not named.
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

int RunQtFrontEnd(const FrontEndRun& run, int& argc, char** argv) {
  QApplication application(argc, argv);
  // only the dialog's close handling ends the program; a quit would end its modal loop early
  QApplication::setQuitOnLastWindowClosed(false);
  platform::QtWindowSystem window(ResourceIcon);
  std::unique_ptr<QtDialogWindow> dialogWindow;
  // Captures the pointer by reference because the window is made later; a request handled before
  // then does nothing.
  platform::GuiThreadTrigger raise([&dialogWindow] {
    if (dialogWindow != nullptr) dialogWindow->BringForward();
  });
  platform::PosixSocketLayer sockets;
  // declared last, so that its worker threads stop before anything they reach goes away
  auto link = std::make_unique<LinkState>();
  link->Waits = run.waits;
  ui::AppServices services{*link,
                           run.bus,
                           window,
                           run.instance,
                           sockets,
                           run.programName,
                           [&](ui::CFirmlinkDlg& dialog) {
                             dialogWindow = std::make_unique<QtDialogWindow>(dialog, window);
                           },
                           [&raise] { raise.Request(); },
                           {}};
  // The application object is a temporary, gone at the end of this statement while the services it
  // refers to still exist.
  ui::CFirmlinkApp(std::move(services)).InitInstance();
  return kExitOk;
}

}  // namespace firmlink::frontends
