// Wires the Windows program together; every object outlives the worker threads that reach it.
#include "frontends/win32/win32_front_end.h"

#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "frontends/win32/win32_dialog_window.h"
#include "link/link_state.h"
#include "platform/win32/win32_socket_layer.h"
#include "platform/win32/win32_window_system.h"
#include "ui/firmlink_app.h"

namespace firmlink::frontends {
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

int RunWin32FrontEnd(const FrontEndRun& run, const BatchRequest& batch) {
  platform::Win32WindowSystem window;
  platform::Win32SocketLayer sockets;
  std::unique_ptr<Win32DialogWindow> shown;

  const BatchWindow batchWindow{
      [&window](std::string path) { window.AnswerNextFileDialog(std::move(path)); }};
  BatchOutcome outcome;  // written by the steps on this thread
  const auto onDialog = [&](ui::CFirmlinkDlg& dialog) {
    shown = std::make_unique<Win32DialogWindow>(dialog, window);
    auto steps = std::make_shared<Steps>(BatchSteps(batch, batchWindow, outcome));
    window.Win32Loop().PostTaskWhenModal(
        [&window, &dialog, steps] { PostSteps(window.Win32Loop(), dialog, steps, 0); });
  };

  // declared last, so that its worker threads stop before anything they reach goes away
  auto link = std::make_unique<LinkState>();
  link->Waits = run.waits;
  // a second start brings the running window forward by itself
  ui::AppServices services{*link,        run.bus, window,
                           run.instance, sockets, run.programName,
                           onDialog,     {},      [&shown] { shown.reset(); }};
  ui::CFirmlinkApp(std::move(services)).InitInstance();
  PrintBatchError(outcome, std::cerr);
  return outcome.status;
}

}  // namespace firmlink::frontends
