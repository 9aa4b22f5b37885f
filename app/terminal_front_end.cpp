// Wires the terminal front end together: buses, window system, view, start-up and the driving
// thread; every object outlives the worker threads that reach it.
#include "app/terminal_front_end.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/access_hint_bus.h"
#include "app/batch.h"
#include "app/device_setup.h"
#include "app/dialog_driver.h"
#include "app/exit_status.h"
#include "app/firmlink_app.h"
#include "app/report_triggers.h"
#include "app/script_runner.h"
#include "app/sim_log.h"
#include "app/terminal_view.h"
#include "platform/headless/headless_window_system.h"
#include "platform/posix/posix_socket_layer.h"
#include "sim/sim_bus.h"

namespace firmlink::app {

int RunTerminalFrontEnd(const CommandLine& line) {
  const std::string& name = line.programName;
  std::optional<SimLog> simLog;
  if (line.simLog) {
    simLog.emplace(*line.simLog);
    if (!simLog->IsOpen()) {
      std::cerr << name << ": --sim-log: cannot open " << *line.simLog << ": "
                << std::strerror(errno) << std::endl;
      return kExitUsage;
    }
  }
  std::ifstream scriptFile;
  std::istream* script = nullptr;
  if (line.script) {
    script = &std::cin;
    if (*line.script != "-") {
      scriptFile.open(*line.script);
      if (!scriptFile) {
        std::cerr << name << ": --script: cannot open " << *line.script << ": "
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
  // scripts run as fast as the simulation goes; people watch a transfer at USB speed
  DeviceSetup devices(line, line.script ? sim::Latency::kNone : sim::Latency::kUsbFullSpeed);
  if (sim::SimBus* simBus = devices.Simulated()) {
    simBus->SetReportHook(
        [&simLog, &triggers](bool hostToDevice, std::span<const std::uint8_t> report) {
          if (simLog) simLog->Write(hostToDevice, report);
          triggers.OnReport(hostToDevice, report);
        });
  }
  // on the system's bus, a Norvane that denies access is named on stderr with the rule to install
  std::optional<AccessHintBus> hintingBus;
  if (devices.Simulated() == nullptr) hintingBus.emplace(devices.Bus(), std::cerr, name);
  platform::HidBus& bus = hintingBus ? *hintingBus : devices.Bus();
  platform::PosixSocketLayer sockets;

  const bool driven = script != nullptr || line.image || line.upgrade;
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
          *driver, devices.Devices() ? &*devices.Devices() : nullptr, triggers,
          [&view](const std::string& text) { view.Line(text); }, std::cerr);
    }
    // the driving thread waits for the modal loop, which starts after the initialisation
    window.Headless().PostTask([&] {
      driving = std::jthread([&] {
        status = runner ? runner->Run(*script)
                        : RunBatch(*driver, {line.image, line.upgrade}, std::cerr);
      });
    });
  };

  // declared last, so that its worker threads stop before anything they reach goes away
  auto link = std::make_unique<LinkState>();
  // a second start asks to raise the window; the terminal has none
  AppServices services{*link, bus, window, devices.Instance(), sockets, name, onDialog, {}, {}};
  CFirmlinkApp(std::move(services)).InitInstance();
  if (driving.joinable()) driving.join();
  if (!dialogRan) {
    std::cerr << name << ": Firmlink runs already; it was asked to come forward" << std::endl;
    return kExitFailed;
  }
  return status;
}

}  // namespace firmlink::app
