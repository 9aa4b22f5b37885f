// The one line firmlink-uhid prints for a device it removes, so that a test outside the process
// can tell what the device went through and which payload it holds.
#pragma once

#include <string>

#include "sim/norvane.h"

namespace firmlink::sim {

// "serial=S pid=HHHH version=V identify=N checks=N starts=N data_reports=N completed=N
// payload_length=N payload_sha256=HEX", with payload_sha256=none before a transfer completed.
std::string DeviceSummary(const Norvane& device);

}  // namespace firmlink::sim
