// The simulated-device options of --simulate and of the script's attach: comma-separated
// key=value items that set up one simulated Norvane and its wire latency.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/norvane_config.h"
#include "sim/recording.h"

namespace firmlink::sim {

struct SimDeviceSpec {
  NorvaneConfig config;
  Latency latency = Latency::kNone;
  // replay=FILE: the device answers from this recording instead of as config says.
  std::shared_ptr<const Recording> replay;
};

// Reads the options over the defaults (defaultLatency unless latency= is given); replay= reads
// its file here. Throws std::invalid_argument with a message that names the item and what is
// wrong with it.
SimDeviceSpec ParseSimOptions(std::string_view text, Latency defaultLatency);
// The files the replay= items of the options name, as they give them, without reading them.
std::vector<std::string> ReplayFilesOf(std::string_view text);

// One line per key, for --help.
extern const std::string_view kSimOptionsHelp;

}  // namespace firmlink::sim
