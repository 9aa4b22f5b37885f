#include "app/front_end_choice.h"

#include <signal.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/access_hint_bus.h"
#include "app/counted_waits.h"
#include "app/device_setup.h"
#include "app/report_log.h"
#include "app/report_log_bus.h"
#include "app/run_log.h"
#include "frontends/common/exit_status.h"
#include "frontends/terminal/terminal_front_end.h"
#include "platform/posix/signal_ignored.h"
#include "platform/text_encoding.h"
#if FIRMLINK_QT
#include "frontends/qt/display_probe.h"
#include "frontends/qt/qt_front_end.h"
#endif

namespace firmlink::app {
namespace {

#if FIRMLINK_QT
bool WantsWindow(const CommandLine& line, const char* programPath) {
  const bool terminalOnly =
      line.headless || line.script || line.image || line.upgrade || line.checkOnly || line.json;
  if (terminalOnly || !frontends::QtDisplayAvailable()) return false;
  // a display that is named but cannot be reached would end the program inside Qt
  if (const auto why = frontends::WhyNoWindowOpens(programPath)) {
    std::cerr << line.programName << ": cannot open a window (" << platform::PrintableText(*why)
              << "); running in the terminal" << std::endl;
    return false;
  }
  return true;
}
#endif

// The bus a front end runs on: the devices' own, told to say why a Norvane does not open (in the
// terminal: the udev rule to install, the run that holds it), and logged when a report log is
// kept.
class RunBus {
 public:
  RunBus(DeviceSetup& devices, ReportLog* log, bool accessHints, const std::string& programName) {
    platform::HidBus* bus = &devices.Bus();
    if (accessHints) bus = &hinting_.emplace(*bus, std::cerr, programName);
    if (log != nullptr) bus = &logged_.emplace(*bus, *log);
    // a replaying device says in the log where the run left its recording
    if (log != nullptr && devices.Simulated() != nullptr) {
      devices.Simulated()->SetNoteHook([log](const std::string& note) { log->Note(note); });
    }
    bus_ = bus;
  }
  RunBus(const RunBus&) = delete;
  RunBus& operator=(const RunBus&) = delete;

  platform::HidBus& Bus() { return *bus_; }

 private:
  std::optional<AccessHintBus> hinting_;
  std::optional<ReportLogBus> logged_;
  platform::HidBus* bus_ = nullptr;
};

// A --device that names nothing ends the run as --list ends when no Norvane is there. A script
// attaches its devices later, so its selector is not asked at the start.
bool NothingSelected(const DeviceSetup& devices, const CommandLine& line) {
  if (!line.device || line.script || devices.SelectedAny()) return false;
  std::cerr << line.programName << ": --device " << platform::PrintableText(*line.device)
            << ": no such HID interface" << std::endl;
  return true;
}

int RunTerminal(const CommandLine& line, ReportLog* log, frontends::ErrorLines& errorLines) {
  // scripts run as fast as the simulation goes; people watch a transfer at USB speed
  DeviceSetup devices(line, line.script ? sim::Latency::kNone : sim::Latency::kUsbFullSpeed);
  if (NothingSelected(devices, line)) return frontends::kExitNoDevice;
  RunBus bus(devices, log, true, line.programName);
  const WaitTable waits = CountedWaits(line);
  const frontends::TerminalRun terminal{
      .script = line.script,
      .batch = {line.image, line.upgrade, line.checkOnly},
      .simBus = devices.Simulated(),
      .simDevices = devices.Devices() ? &*devices.Devices() : nullptr,
      .json = line.json,
      .errorLines = &errorLines};
  return frontends::RunTerminalFrontEnd({line.programName, bus.Bus(), devices.Instance(), &waits},
                                        terminal);
}

}  // namespace

int RunChosenFrontEnd(const CommandLine& line, int& argc, char** argv) {
  frontends::ErrorLines errorLines(std::cerr);
  // opened first, so that its times count from the start of the run and a target that cannot
  // take it is refused before any device is touched
  const std::unique_ptr<ReportLog> log = OpenRunLog(line, errorLines);
  if (line.reportLog && log == nullptr) return frontends::kExitCantCreate;
  // a write past the file-size limit (ulimit -f) then fails with EFBIG instead of ending the
  // process: a report log that reaches it is told and left, and never cuts a transfer off
  std::optional<platform::SignalIgnored> sizeSignalIgnored;
  if (log != nullptr) sizeSignalIgnored.emplace(SIGXFSZ);

  int status = frontends::kExitOk;
#if FIRMLINK_QT
  if (WantsWindow(line, argv[0])) {
    // people watch a simulated transfer at USB speed
    DeviceSetup devices(line, sim::Latency::kUsbFullSpeed);
    if (NothingSelected(devices, line)) return frontends::kExitNoDevice;
    RunBus bus(devices, log.get(), false, line.programName);
    const WaitTable waits = CountedWaits(line);
    status = frontends::RunQtFrontEnd({line.programName, bus.Bus(), devices.Instance(), &waits},
                                      argc, argv);
  } else {
    status = RunTerminal(line, log.get(), errorLines);
  }
#else
  (void)argc;
  (void)argv;
  status = RunTerminal(line, log.get(), errorLines);
#endif
  return StatusWithLog(status, log.get());
}

}  // namespace firmlink::app
