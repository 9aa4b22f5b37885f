// The descriptor's bytes, with the report lengths taken from the simulated device's own.
#include "sim/uhid/norvane_descriptor.h"

#include <array>

#include "link/protocol.h"
#include "sim/norvane.h"

namespace firmlink::sim {
namespace {

constexpr std::uint16_t kInputCount = kInputReportBytes - 1;
constexpr std::uint16_t kOutputCount = kOutputReportBytes - 1;
static_assert(kInputCount <= 0xFF, "the input count item has one data byte");

constexpr std::uint8_t Low(std::uint16_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}
constexpr std::uint8_t High(std::uint16_t value) {
  return static_cast<std::uint8_t>(value >> 8);
}

constexpr auto kDescriptor = std::to_array<std::uint8_t>({
    0x06,
    0x00,
    0xFF,  // Usage Page (vendor 0xFF00)
    0x09,
    0x01,  // Usage 1
    0xA1,
    0x01,  // Collection (Application)
    0x15,
    0x00,
    0x26,
    0xFF,
    0x00,  //   Logical 0..255
    0x75,
    0x08,  //   Report Size 8
    0x85,
    REPORT_ID_IDENTITY,
    0x09,
    0x01,  //   Report ID 8, Usage 1
    0x95,
    Low(kInputCount),
    0x81,
    0x02,  //   Report Count, Input
    0x85,
    kStatusReportId,
    0x09,
    0x02,  //   Report ID 3, Usage 2
    0x95,
    Low(kInputCount),
    0x81,
    0x02,  //   Report Count, Input
    0x85,
    REPORT_ID_COMMAND,
    0x09,
    0x03,  //   Report ID 1, Usage 3
    0x96,
    Low(kOutputCount),
    High(kOutputCount),
    0x91,
    0x02,  //   Report Count, Output
    0x85,
    REPORT_ID_DATA,
    0x09,
    0x04,  //   Report ID 2, Usage 4
    0x96,
    Low(kOutputCount),
    High(kOutputCount),
    0x91,
    0x02,  //   Report Count, Output
    0xC0,  // End Collection
});

}  // namespace

std::span<const std::uint8_t> NorvaneReportDescriptor() {
  return kDescriptor;
}

}  // namespace firmlink::sim
