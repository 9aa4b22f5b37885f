// The port= item of a simulated device's options, which only a station reads: it names the port
// the device is plugged into, and the device's own options are the rest.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace firmlink::station {

struct SimulatedPort {
  std::optional<std::string> port;  // the last port= item's value
  std::string options;              // the items without any port=
};

SimulatedPort SplitPort(std::string_view options);

}  // namespace firmlink::station
