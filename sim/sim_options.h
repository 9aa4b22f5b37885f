// The simulated-device options of --simulate and of the script's attach: comma-separated
// key=value items that set up one simulated Norvane and its wire latency.
#pragma once

#include <string_view>

#include "sim/norvane_config.h"

namespace firmlink::sim {

struct SimDeviceSpec {
  NorvaneConfig config;
  Latency latency = Latency::kNone;
};

// Reads the options over the defaults (defaultLatency unless latency= is given). Throws
// std::invalid_argument with a message that names the item and what is wrong with it.
SimDeviceSpec ParseSimOptions(std::string_view text, Latency defaultLatency);

// One line per key, for --help.
extern const std::string_view kSimOptionsHelp;

}  // namespace firmlink::sim
