// The report descriptor that firmlink-uhid gives the kernel: a vendor-defined interface that
// declares the Norvane's numbered reports, so hidraw passes them through at their full length.
#pragma once

#include <cstdint>
#include <span>

namespace firmlink::sim {

// Input reports 8 (identity) and 3 (status) and output reports 1 (command) and 2 (data); with
// the report id byte they are kInputReportBytes and kOutputReportBytes long.
std::span<const std::uint8_t> NorvaneReportDescriptor();

}  // namespace firmlink::sim
