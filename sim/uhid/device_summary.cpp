// The summary line, its payload digest taken with the same helper as the automation answers.
#include "sim/uhid/device_summary.h"

#include <cstdio>

#include "sim/sha256.h"

namespace firmlink::sim {

// Reads the device's counters, configuration and payload as they stand at the call, so it needs a
// live device: Unplug takes the line before it resets the pointer.
std::string DeviceSummary(const Norvane& device) {
  const NorvaneCounts& counts = device.Counts();
  char pid[8];
  // Pads to four hex digits, so a product id of 0x12 prints as 0012.
  std::snprintf(pid, sizeof pid, "%04x", unsigned{device.Config().productId});
  const auto count = [](std::uint32_t value) { return std::to_string(value); };
  // The payload length is printed in either case; only the digest depends on a completed transfer.
  return "serial=" + device.Config().serial + " pid=" + pid + " version=" + device.Version() +
         " identify=" + count(counts.identify) + " checks=" + count(counts.check) +
         " starts=" + count(counts.start) + " data_reports=" + count(counts.data) +
         " completed=" + count(counts.transfersCompleted) +
         " payload_length=" + std::to_string(device.Payload().size()) + " payload_sha256=" +
         (counts.transfersCompleted == 0 ? std::string("none") : Sha256Hex(device.Payload()));
}

}  // namespace firmlink::sim
