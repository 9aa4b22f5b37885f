#include "app/front_end_choice.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "app/access_hint_bus.h"
#include "app/device_setup.h"
#include "app/sim_log.h"
#include "frontends/common/exit_status.h"
#include "frontends/terminal/terminal_front_end.h"
#include "platform/text_encoding.h"
#if FIRMLINK_QT
#include "frontends/qt/qt_front_end.h"
#endif

namespace firmlink::app {
namespace {

#if FIRMLINK_QT
bool WantsWindow(const CommandLine& line) {
  const bool terminalOnly =
      line.headless || line.script || line.image || line.upgrade || line.simLog || line.json;
  return !terminalOnly && frontends::QtDisplayAvailable();
}
#endif

int RunTerminal(const CommandLine& line) {
  const std::string& name = line.programName;
  std::optional<SimLog> simLog;
  if (line.simLog) {
    simLog.emplace(*line.simLog);
    if (!simLog->IsOpen()) {
      std::cerr << name << ": --sim-log: cannot open " << platform::PrintableText(*line.simLog)
                << ": " << std::strerror(errno) << std::endl;
      return frontends::kExitUsage;
    }
  }
  // scripts run as fast as the simulation goes; people watch a transfer at USB speed
  DeviceSetup devices(line, line.script ? sim::Latency::kNone : sim::Latency::kUsbFullSpeed);
  // on the system's bus, a Norvane that denies access is named on stderr with the rule to install
  std::optional<AccessHintBus> hintingBus;
  if (devices.Simulated() == nullptr) hintingBus.emplace(devices.Bus(), std::cerr, name);
  const frontends::FrontEndRun run{name, hintingBus ? *hintingBus : devices.Bus(),
                                   devices.Instance()};
  frontends::TerminalRun terminal{line.script,
                                  {line.image, line.upgrade},
                                  devices.Simulated(),
                                  devices.Devices() ? &*devices.Devices() : nullptr,
                                  {},
                                  line.json};
  if (simLog) {
    terminal.onSimReport = [&simLog](bool hostToDevice, std::span<const std::uint8_t> report) {
      simLog->Write(hostToDevice, report);
    };
  }
  return frontends::RunTerminalFrontEnd(run, terminal);
}

}  // namespace

int RunChosenFrontEnd(const CommandLine& line, int& argc, char** argv) {
#if FIRMLINK_QT
  if (WantsWindow(line)) {
    // people watch a simulated transfer at USB speed
    DeviceSetup devices(line, sim::Latency::kUsbFullSpeed);
    return frontends::RunQtFrontEnd({line.programName, devices.Bus(), devices.Instance()}, argc,
                                    argv);
  }
#else
  (void)argc;
  (void)argv;
#endif
  return RunTerminal(line);
}

}  // namespace firmlink::app
