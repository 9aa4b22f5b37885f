// The firmlink program: reads the command line and lists the devices, or runs the window or the
// terminal front end.
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <variant>

#include "app/command_line.h"
#include "app/device_setup.h"
#include "app/front_end_choice.h"
#include "app/image_argument.h"
#include "app/list_devices.h"
#include "app/standard_output.h"
#include "frontends/common/exit_status.h"
#include "platform/text_encoding.h"
#include "station/station_run.h"

namespace {

// The station's settings from the command line: each device's run gets the waits' options too.
firmlink::station::StationSettings StationSettingsOf(const firmlink::app::CommandLine& line) {
  std::vector<std::string> runOptions;
  if (line.waitDivisor != 1)
    runOptions.push_back("--short-waits=" + std::to_string(line.waitDivisor));
  if (line.spinWaits) runOptions.push_back("--spin-waits");
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return {.programName = line.programName,
          .program = error ? std::string("/proc/self/exe") : self.string(),
          .image = *line.image,
          .simulate = line.simulate,
          .jobs = line.jobs,
          .count = line.count,
          .productionLog = line.productionLog,
          .json = line.json,
          .runOptions = runOptions};
}

int Run(int argc, char** argv) {
  using namespace firmlink::app;
  using firmlink::station::RunStation;
  const auto parsed = ParseCommandLine(
      argc, argv, FIRMLINK_QT ? ProgramKind::kWindowOrTerminal : ProgramKind::kTerminalOnly,
      std::cout, std::cerr);
  if (const auto* nothing = std::get_if<NothingToRun>(&parsed)) return ExitStatus(*nothing);
  const auto& line = std::get<CommandLine>(parsed);
  if (line.image) {
    if (const auto refusal = ImageArgumentRefusal(*line.image)) {
      std::cerr << line.programName << ": " << firmlink::platform::PrintableText(*line.image)
                << ": " << *refusal << std::endl;
      return firmlink::frontends::kExitNoInput;
    }
  }
  try {
    if (line.station) return RunStation(StationSettingsOf(line), std::cout, std::cerr);
    if (line.list) {
      DeviceSetup devices(line, firmlink::sim::Latency::kNone);
      return ListDevices(devices.Bus(), line.json, std::cout, std::cerr);
    }
    return RunChosenFrontEnd(line, argc, argv);
  } catch (const std::invalid_argument& error) {
    // the options were read once already; a recording they name may have changed since
    std::cerr << line.programName
              << ": --simulate: " << firmlink::platform::PrintableText(error.what()) << std::endl;
    return firmlink::frontends::kExitUsage;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // first, so that no file the run opens takes the number of a closed standard descriptor
  firmlink::app::StandardOutput output;
  const int status = Run(argc, argv);
  return output.Finish(status, firmlink::app::ProgramName(argc, argv), std::cerr);
}
