// UhidNorvane: one simulated Norvane on the kernel's HID stack, through a uhid file descriptor.
// The kernel hands it every output report written to the device's hidraw node; the Norvane's
// reply goes back as an input report.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/norvane.h"
#include "sim/sim_options.h"

namespace firmlink::sim {

// What the kernel is told about the device besides its ids and its serial number (the unique id).
inline constexpr std::string_view kUhidName = "Norvane Upgrade Interface";
inline constexpr std::string_view kUhidPhys = "usb-0000:00:14.0-2/input0";
inline constexpr std::uint16_t kUhidRelease = 0x0100;

class UhidNorvane {
 public:
  // Creates the device on fd: /dev/uhid opened for reading and writing, or a stand-in. fd is not
  // owned. Throws std::system_error when the creation cannot be written.
  UhidNorvane(int fd, const SimDeviceSpec& spec);
  // Removes the device from the kernel.
  ~UhidNorvane();
  UhidNorvane(const UhidNorvane&) = delete;
  UhidNorvane& operator=(const UhidNorvane&) = delete;

  // Reads one event and answers it: an output report with the Norvane's reply, if it gives one,
  // after the device's wire time; a report request with an error, since the Norvane has no feature
  // reports. Other events need no answer. Throws std::system_error when fd fails.
  void HandleEvent();

  const Norvane& Device() const { return device_; }

 private:
  int fd_;
  Latency latency_;
  Norvane device_;
};

}  // namespace firmlink::sim
