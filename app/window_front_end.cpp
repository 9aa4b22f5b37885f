#include "app/window_front_end.h"

#include <memory>

#include "app/device_setup.h"
#include "app/exit_status.h"
#include "app/firmlink_app.h"
#include "platform/posix/posix_socket_layer.h"
#include "platform/qt/qt_front_end.h"

namespace firmlink::app {

bool WantsWindow(const CommandLine& line) {
  const bool terminalOnly =
      line.headless || line.script || line.image || line.upgrade || line.simLog;
  return !terminalOnly && platform::QtDisplayAvailable();
}

int RunWindowFrontEnd(const CommandLine& line, int& argc, char** argv) {
  platform::QtFrontEnd front(argc, argv);
  // people watch a simulated transfer at USB speed
  DeviceSetup devices(line, sim::Latency::kUsbFullSpeed);
  platform::PosixSocketLayer sockets;
  // declared last, so that its worker threads stop before anything they reach goes away
  auto link = std::make_unique<LinkState>();
  AppServices services{*link,
                       devices.Bus(),
                       front.Window(),
                       devices.Instance(),
                       sockets,
                       line.programName,
                       [&front](ui::CFirmlinkDlg& dialog) { front.Attach(dialog); },
                       [&front] { front.RequestRaise(); },
                       {}};
  CFirmlinkApp(std::move(services)).InitInstance();
  return kExitOk;
}

}  // namespace firmlink::app
