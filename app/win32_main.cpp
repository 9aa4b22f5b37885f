// firmlink.exe: reads the command line and runs the dialog in its window. The terminal front end,
// scripts, the report log, the device list and the check only belong to the Linux program.
#include <iostream>
#include <string>
#include <variant>

#include "app/command_line.h"
#include "app/counted_waits.h"
#include "app/device_setup.h"
#include "app/image_argument.h"
#include "frontends/common/exit_status.h"
#include "frontends/win32/win32_front_end.h"
#include "platform/text_encoding.h"
#include "platform/win32/win32_window_system.h"

int main(int argc, char** argv) {
  using namespace firmlink::app;
  using namespace firmlink::frontends;
  const auto parsed = ParseCommandLine(argc, argv, ProgramKind::kWindows, std::cout, std::cerr);
  if (const auto* nothing = std::get_if<NothingToRun>(&parsed)) return ExitStatus(*nothing);
  const auto& line = std::get<CommandLine>(parsed);
  const char* linuxOnly = line.headless           ? "--headless"
                          : line.script           ? "--script"
                          : line.reportLog        ? "--report-log"
                          : line.device           ? "--device"
                          : line.list             ? "--list"
                          : line.json             ? "--json"
                          : line.checkOnly        ? "--check-only"
                          : line.waitDivisor != 1 ? "--short-waits"
                          : line.station          ? "--station"
                                                  : nullptr;
  if (linuxOnly != nullptr) {
    std::cerr << line.programName << ": " << linuxOnly
              << " is for the Linux program; this one runs the window only\n";
    return kExitUsage;
  }
  if (line.image) {
    if (const auto refusal = ImageArgumentRefusal(*line.image)) {
      const std::string reason = firmlink::platform::PrintableText(*line.image) + ": " + *refusal;
      std::cerr << line.programName << ": " << reason << std::endl;
      // started from a shortcut or Explorer the program has no console to show it
      firmlink::platform::Win32WindowSystem().ShowWarningBox(reason, line.programName);
      return kExitNoInput;
    }
  }
  // people watch a simulated transfer at USB speed
  DeviceSetup devices(line, firmlink::sim::Latency::kUsbFullSpeed);
  const firmlink::WaitTable waits = CountedWaits(line);
  return RunWin32FrontEnd({line.programName, devices.Bus(), devices.Instance(), &waits},
                          {line.image, line.upgrade, line.checkOnly});
}
