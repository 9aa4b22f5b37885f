// The firmlink program: reads the command line and lists the devices, or runs the window or the
// terminal front end.
#include <iostream>
#include <variant>

#include "app/command_line.h"
#include "app/device_setup.h"
#include "app/exit_status.h"
#include "app/image_argument.h"
#include "app/list_devices.h"
#include "app/terminal_front_end.h"
#if FIRMLINK_QT
#include "app/window_front_end.h"
#endif

int main(int argc, char** argv) {
  const auto parsed = firmlink::app::ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const auto& line = std::get<firmlink::app::CommandLine>(parsed);
  if (line.image) {
    if (const auto refusal = firmlink::app::ImageArgumentRefusal(*line.image)) {
      std::cerr << line.programName << ": " << *line.image << ": " << *refusal << std::endl;
      return firmlink::app::kExitNoInput;
    }
  }
  if (line.list) {
    firmlink::app::DeviceSetup devices(line, firmlink::sim::Latency::kNone);
    return firmlink::app::ListDevices(devices.Bus(), std::cout, std::cerr);
  }
  // the window when a display opens; the terminal otherwise, for scripts and batch runs, and in
  // a build without the window
#if FIRMLINK_QT
  if (firmlink::app::WantsWindow(line)) return firmlink::app::RunWindowFrontEnd(line, argc, argv);
#endif
  return firmlink::app::RunTerminalFrontEnd(line);
}
