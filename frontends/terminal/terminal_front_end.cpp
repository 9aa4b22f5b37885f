// Wires the terminal front end together: window system, view, start-up and the driving thread;
// every object outlives the worker threads that reach it.
#include "frontends/terminal/terminal_front_end.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "frontends/common/dialog_driver.h"
#include "frontends/common/exit_status.h"
#include "frontends/terminal/close_signals.h"
#include "frontends/terminal/json_view.h"
#include "frontends/terminal/report_triggers.h"
#include "frontends/terminal/script_runner.h"
#include "frontends/terminal/terminal_view.h"
#include "frontends/terminal/typed_commands.h"
#include "link/link_state.h"
#include "platform/headless/headless_window_system.h"
#include "platform/posix/posix_socket_layer.h"
#include "platform/posix/signal_ignored.h"
#include "platform/text_encoding.h"
#include "ui/firmlink_app.h"

namespace firmlink::frontends {
namespace {

constexpr const char* kClosingAfterAnswer =
    "closing: waiting for the device's answer to the current report, then telling it to leave "
    "(a second signal ends at once, without telling it)";

std::unique_ptr<TerminalOutput> MakeOutput(bool json, JsonView::PayloadLength payloadLength) {
  if (json) {
    return std::make_unique<JsonView>(std::cout, FIRMLINK_VERSION, std::chrono::steady_clock::now,
                                      std::move(payloadLength));
  }
  TerminalView::Columns columns;
  if (::isatty(STDOUT_FILENO) == 1) {
    columns = [] {
      struct winsize size {};
      // a terminal that cannot say is taken as the classic 80 columns
      return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    };
  }
  return std::make_unique<TerminalView>(std::cout, columns);
}

}  // namespace

int RunTerminalFrontEnd(const FrontEndRun& run, const TerminalRun& terminal) {
  const std::string& name = run.programName;
  const bool scripted = terminal.script.has_value();
  const bool scriptOpened = scripted && *terminal.script != "-";
  const int scriptFd = !scripted      ? -1
                       : scriptOpened ? ::open(terminal.script->c_str(), O_RDONLY | O_CLOEXEC)
                                      : STDIN_FILENO;
  if (scripted && scriptFd < 0) {
    std::cerr << name << ": --script: cannot open " << platform::PrintableText(*terminal.script)
              << ": " << std::strerror(errno) << std::endl;
    return kExitUsage;
  }

  // writes to a pipe whose reader left (`| head`) then fail with EPIPE instead of ending the
  // process: a transfer is never cut off by its output going away, and what cannot be printed is
  // dropped
  const platform::SignalIgnored pipeSignalIgnored(SIGPIPE);
  platform::HeadlessWindowSystem window;
  // the pause before the window closes lets the leave report reach the device
  window.SetRealSleep(true);
  // set once the dialog exists; read on the window thread, which the upgrade writes it on
  const LinkState* dialogLink = nullptr;
  const std::unique_ptr<TerminalOutput> output = MakeOutput(terminal.json, [&dialogLink] {
    return dialogLink == nullptr ? 0 : dialogLink->PayloadLength;
  });
  TerminalOutput& view = *output;
  // until the view goes: the lines are then printed as they come
  std::optional<ErrorLines::Route> errorLines;
  if (terminal.errorLines != nullptr) {
    errorLines.emplace(*terminal.errorLines,
                       [&view](const std::string& line) { view.ErrorLine(std::cerr, line); });
  }
  window.SetEventListener([&view](const platform::PromptEvent& event) { view.OnEvent(event); });

  ReportTriggers triggers;
  if (terminal.simBus != nullptr) {
    terminal.simBus->SetReportHook(
        [&triggers](bool hostToDevice, std::span<const std::uint8_t> report) {
          triggers.OnReport(hostToDevice, report);
        });
  }
  platform::PosixSocketLayer sockets;
  // set while the window thread waits for the device without taking messages
  std::atomic<std::uint8_t> unpumpedWait{0};
  // before any thread starts, so that only the signal thread takes them
  CloseSignals signals(
      [&window, &unpumpedWait, &name] {
        window.Headless().Post(platform::Message{platform::MessageKind::kClose});
        // up to the wait's whole count with a stalled device: a technician who hears nothing
        // presses Ctrl-C again and leaves the device without its leave report
        if (unpumpedWait.load() == 1) {
          std::cerr << (::isatty(STDOUT_FILENO) == 1 ? "\n" : "") << name << ": "
                    << kClosingAfterAnswer << std::endl;
        }
      },
      [&view] { view.EndLine(); });
  if (const auto& failure = signals.Failure()) {
    std::cerr << name << ": cannot take the close signals: " << Text(*failure) << std::endl;
    return kExitOsError;
  }

  const bool batch = terminal.batch.image || terminal.batch.upgrade;
  // typed lines drive the dialog only where someone can type them
  const bool typed = !scripted && !batch && ::isatty(STDIN_FILENO) == 1;
  const bool driven = scripted || batch || typed;
  std::optional<DialogDriver> driver;
  std::optional<ScriptRunner> runner;
  std::optional<TypedCommands> typing;
  std::jthread driving;
  bool dialogRan = false;
  // written by the driving thread, read after it ended
  int status = kExitOk;
  BatchOutcome batchOutcome;

  const auto onDialog = [&](ui::CFirmlinkDlg& dialog) {
    dialogRan = true;
    dialogLink = &dialog.Link();
    view.Watch(dialog.Controls());
    if (!driven) return;
    driver.emplace(window, dialog);
    if (scripted) {
      runner.emplace(
          *driver, terminal.simDevices, triggers,
          [&view](const std::string& text) { view.Line(text); }, std::cerr);
    } else if (typed) {
      typing.emplace(
          *driver, STDIN_FILENO, [&view](const std::string& text) { view.Note(text); }, std::cerr);
    }
    // the driving thread waits for the modal loop, which starts after the initialisation
    window.Headless().PostTask([&] {
      driving = std::jthread([&] {
        if (runner) {
          status = runner->Run(scriptFd);
        } else if (typing) {
          status = typing->Run();
        } else {
          batchOutcome = RunBatch(*driver, terminal.batch);
          status = batchOutcome.status;
        }
      });
    });
  };

  // declared last, so that its worker threads stop before anything they reach goes away
  auto link = std::make_unique<LinkState>();
  link->Waits = run.waits;
  link->UnpumpedWait = &unpumpedWait;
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
  // the prompt waits for a line; a close that came from elsewhere leaves none to come
  if (typing) typing->Stop();
  if (driving.joinable()) driving.join();
  // printed once nothing draws any more, so that no progress line is left open before it
  const bool reported = terminal.batch.upgrade || terminal.batch.checkOnly;
  if (dialogRan && reported && signals.ExitStatus() != 0) {
    PrintInterruption(CloseSignalName(signals.ExitStatus()), terminal.batch, batchOutcome,
                      link->Outcome, std::cerr);
  } else if (dialogRan && reported) {
    PrintBatchError(batchOutcome, std::cerr);
  }
  if (!dialogRan) {
    std::cerr << name
              << ": another firmlink is running for this user (or for this --device), and only "
                 "one may; this one ends. That run's window, if it has one, was brought to the "
                 "front. To upgrade another Norvane beside it, start this run with --device."
              << std::endl;
    status = kExitFailed;
  }
  const int exit = signals.ExitStatus() != 0 ? signals.ExitStatus() : status;
  const bool batchUpgrade = dialogRan && terminal.batch.upgrade;
  view.End({.exit = exit,
            .batchStatus = batchUpgrade ? std::optional<int>(status) : std::nullopt,
            .verdict = batchOutcome.verdict,
            .upgrade = link->Outcome});
  if (scriptOpened) ::close(scriptFd);
  return exit;
}

}  // namespace firmlink::frontends
