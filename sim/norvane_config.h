// What a simulated Norvane is told before it is attached: its identity, its verdicts, when it asks
// for second-region blocks, its named faults, and the wire latency of its bus.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace firmlink::sim {

struct NorvaneConfig {
  // Up to 10 characters (longer ones are cut); empty means no serial number.
  std::string serial = "NV00000001";
  // Eight characters in the form "01.00.00"; replaced by the image's version after a transfer.
  std::string version = "01.00.00";
  // 0x5750 and 0x5720 are Norvanes; any other id stands for incompatible hardware.
  std::uint16_t productId = 0x5750;
  // A device outside upgrade mode receives reports but never answers.
  bool upgradeMode = true;
  bool descriptionReadable = true;

  // Byte 2 of the check reply; nullopt answers CHECK_ACCEPTED.
  std::optional<std::uint8_t> verdict;
  // Byte 3 of the check reply; nullopt compares the device's version with the image's.
  std::optional<std::uint8_t> relation;

  // Once this many first-region blocks are in, the device asks for second-region blocks:
  // secondRegionCount of them (nullopt: until the transfer ends), then first-region blocks again
  // from where the first region stopped.
  std::optional<std::uint32_t> secondRegionAfter;
  std::optional<std::uint32_t> secondRegionCount;

  // Named faults. N counts the data reports of a transfer from 1, repeats included.
  std::optional<std::uint32_t> failAt;    // report N is answered ACK_FAILED
  std::optional<std::uint32_t> repeatAt;  // report N is taken but answered with a repeat request
  std::optional<std::uint32_t> dropAt;    // report N is lost: not taken, not answered
  std::optional<std::uint32_t> unplugAt;  // the device leaves the bus when report N arrives
  bool noStartAnswer = false;
  bool noCheckAnswer = false;
  // Another run, this process id, holds the device: the bus refuses to open it, as the system's
  // bus refuses a node another run has locked.
  std::optional<std::uint32_t> heldBy;
};

// kUsbFullSpeed moves 64 bytes per millisecond in each direction.
enum class Latency : std::uint8_t { kNone, kUsbFullSpeed };

// Time that a report of `bytes` bytes spends on the wire in one direction.
inline constexpr std::chrono::milliseconds WireTime(Latency latency, std::size_t bytes) {
  if (latency == Latency::kNone) return std::chrono::milliseconds{0};
  return std::chrono::milliseconds{static_cast<std::chrono::milliseconds::rep>((bytes + 63) / 64)};
}

}  // namespace firmlink::sim
