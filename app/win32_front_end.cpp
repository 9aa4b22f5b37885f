// Wires the Windows program together; every object outlives the worker threads that reach it.
#include "app/win32_front_end.h"

#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "app/batch.h"
#include "app/device_setup.h"
#include "app/firmlink_app.h"
#include "platform/win32/win32_dialog_window.h"
#include "platform/win32/win32_socket_layer.h"
#include "platform/win32/win32_window_system.h"

namespace firmlink::app {
namespace {

using Steps = std::vector<DialogDriver::Action>;

// Each step runs once what was queued before it has run, and none after the dialog has ended.
void PostSteps(platform::Win32MessageLoop& loop, ui::CFirmlinkDlg& dialog,
               std::shared_ptr<Steps> steps, std::size_t next) {
  if (next == steps->size()) return;
  loop.PostTask([&loop, &dialog, steps, next] {
    if (dialog.Ended()) return;
    (*steps)[next](dialog);
    PostSteps(loop, dialog, steps, next + 1);
  });
}

}  // namespace

int RunWin32FrontEnd(const CommandLine& line) {
  platform::Win32WindowSystem window;
  // people watch a simulated transfer at USB speed
  DeviceSetup devices(line, sim::Latency::kUsbFullSpeed);
  platform::Win32SocketLayer sockets;
  std::unique_ptr<platform::Win32DialogWindow> shown;

  const BatchWindow batchWindow{
      [&window](std::string path) { window.AnswerNextFileDialog(std::move(path)); },
      [&window] { return window.OkBeeps(); }};
  BatchOutcome outcome;  // written by the steps on this thread
  const auto onDialog = [&](ui::CFirmlinkDlg& dialog) {
    shown = std::make_unique<platform::Win32DialogWindow>(dialog, window);
    auto steps =
        std::make_shared<Steps>(BatchSteps({line.image, line.upgrade}, batchWindow, outcome));
    window.Win32Loop().PostTaskWhenModal(
        [&window, &dialog, steps] { PostSteps(window.Win32Loop(), dialog, steps, 0); });
  };

  // declared last, so that its worker threads stop before anything they reach goes away
  auto link = std::make_unique<LinkState>();
  // a second start brings the running window forward by itself
  AppServices services{*link,
                       devices.Bus(),
                       window,
                       devices.Instance(),
                       sockets,
                       line.programName,
                       onDialog,
                       {},
                       [&shown] { shown.reset(); }};
  CFirmlinkApp(std::move(services)).InitInstance();
  PrintBatchError(outcome, std::cerr);
  return outcome.status;
}

}  // namespace firmlink::app
