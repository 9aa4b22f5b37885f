// Splitting port= off a simulated device's options.
#include "station/simulated_port.h"

#include <algorithm>

namespace firmlink::station {

// Walks the comma-separated items once, taking port= out and joining the rest again in order:
// "a=1,port=2,b=3" gives port 2 and options "a=1,b=3".
SimulatedPort SplitPort(std::string_view options) {
  constexpr std::string_view kPort = "port=";
  SimulatedPort split;
  std::size_t start = 0;
  while (start <= options.size()) {
    const std::size_t comma = std::min(options.find(',', start), options.size());
    const std::string_view item = options.substr(start, comma - start);
    if (item.substr(0, kPort.size()) == kPort) {
      split.port = std::string(item.substr(kPort.size()));
    } else if (!item.empty() || comma < options.size()) {
      // An empty item between commas still adds its comma, but one after a trailing comma is
      // dropped.
      if (!split.options.empty()) split.options += ',';
      split.options += item;
    }
    start = comma + 1;
  }
  return split;
}

}  // namespace firmlink::station
