// Wires the terminal front end together: window system, view, start-up and the driving thread;
// every object outlives the worker threads that reach it.
#include "frontends/terminal/terminal_front_end.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "frontends/common/dialog_driver.h"
#include "frontends/common/exit_status.h"
#include "frontends/terminal/close_signals.h"
#include "frontends/terminal/report_triggers.h"
#include "frontends/terminal/script_runner.h"
#include "frontends/terminal/terminal_view.h"
#include "link/link_state.h"
#include "platform/headless/headless_window_system.h"
#include "platform/posix/posix_socket_layer.h"
#include "ui/firmlink_app.h"

namespace firmlink::frontends {

int RunTerminalFrontEnd(const FrontEndRun& run, const TerminalRun& terminal) {
  const std::string& name = run.programName;
  std::ifstream scriptFile;
  std::istream* script = nullptr;
  if (terminal.script) {
    script = &std::cin;
    if (*terminal.script != "-") {
      scriptFile.open(*terminal.script);
      if (!scriptFile) {
        std::cerr << name << ": --script: cannot open " << *terminal.script << ": "
                  << std::strerror(errno) << std::endl;
        return kExitUsage;
      }
      script = &scriptFile;
    }
  }

  platform::HeadlessWindowSystem window;
  // the pause before the window closes lets the leave report reach the device
  window.SetRealSleep(true);
  TerminalView view(std::cout, ::isatty(STDOUT_FILENO) == 1);
  window.SetEventListener([&view](const platform::PromptEvent& event) { view.OnEvent(event); });

  ReportTriggers triggers;
  if (terminal.simBus != nullptr) {
    terminal.simBus->SetReportHook(
        [&terminal, &triggers](bool hostToDevice, std::span<const std::uint8_t> report) {
          if (terminal.onSimReport) terminal.onSimReport(hostToDevice, report);
          triggers.OnReport(hostToDevice, report);
        });
  }
  platform::PosixSocketLayer sockets;
  // before any thread starts, so that only the signal thread takes them
  CloseSignals signals(
      [&window] { window.Headless().Post(platform::Message{platform::MessageKind::kClose}); },
      [&view] { view.EndLine(); });

  const bool driven = script != nullptr || terminal.batch.image || terminal.batch.upgrade;
  std::optional<DialogDriver> driver;
  std::optional<ScriptRunner> runner;
  std::jthread driving;
  bool dialogRan = false;
  int status = kExitOk;  // written by the driving thread, read after it ended

  const auto onDialog = [&](ui::CFirmlinkDlg& dialog) {
    dialogRan = true;
    view.Watch(dialog.Controls());
    if (!driven) return;
    driver.emplace(window, dialog);
    if (script != nullptr) {
      runner.emplace(
          *driver, terminal.simDevices, triggers,
          [&view](const std::string& text) { view.Line(text); }, std::cerr);
    }
    // the driving thread waits for the modal loop, which starts after the initialisation
    window.Headless().PostTask([&] {
      driving = std::jthread([&] {
        status = runner ? runner->Run(*script) : RunBatch(*driver, terminal.batch, std::cerr);
      });
    });
  };

  // declared last, so that its worker threads stop before anything they reach goes away
  auto link = std::make_unique<LinkState>();
  // a second start asks to raise the window; the terminal has none
  ui::AppServices services{*link, run.bus, window, run.instance, sockets, name, onDialog, {}, {}};
  ui::CFirmlinkApp(std::move(services)).InitInstance();
  view.EndLine();
  if (signals.ExitStatus() != 0 && runner) {
    // a script may wait for its next line, from a terminal too: the run ends without it
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(signals.ExitStatus());
  }
  if (driving.joinable()) driving.join();
  if (!dialogRan) {
    std::cerr << name << ": Firmlink runs already; it was asked to come forward" << std::endl;
    return kExitFailed;
  }
  return signals.ExitStatus() != 0 ? signals.ExitStatus() : status;
}

}  // namespace firmlink::frontends
