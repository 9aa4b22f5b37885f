// A station run: the image pinned, the devices watched, one child firmlink run per device, the
// core's decisions carried out, the record kept. It sits above the one-device program and never
// runs the dialog itself, so that one device's fault cannot disturb another's flash.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace firmlink::station {

struct StationSettings {
  std::string programName;  // for error lines
  std::string program;      // the firmlink program each device run starts
  std::string image;
  // --simulate OPTIONS, each one device plugged in at start (port= splits off here).
  std::vector<std::string> simulate;
  std::optional<int> jobs;
  std::optional<int> count;
  std::optional<std::string> productionLog;
  bool json = false;
  // Passed on to every run.
  std::vector<std::string> runOptions;
};

// The exit status: 0 every device succeeded, 1 any failed, 64 a bad device list, 66 the image
// cannot be pinned, 73 the production log cannot be opened, 74 a record line was lost, 129, 130
// or 143 a signal ended it.
int RunStation(const StationSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace firmlink::station
