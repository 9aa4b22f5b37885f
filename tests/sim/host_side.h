// The host's half of conversations with a simulated Norvane: report builders, the block checksum,
// and a driver that picks each data report the way the host does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/norvane.h"

namespace firmlink::sim::test {

using Bytes = std::vector<std::uint8_t>;

Bytes IdentifyReport();
Bytes CheckReport(const std::string& version, std::uint32_t secondRegionOffset);
Bytes StartReport();
Bytes LeaveReport();
// CRC-32/MPEG-2 of the bytes of each little-endian word, most significant byte first.
std::uint32_t WordCrc(std::span<const std::uint8_t> bytes);
Bytes DataReport(std::uint8_t region, std::uint32_t payloadLength,
                 std::span<const std::uint8_t> block);
// Deterministic bytes that differ from block to block.
Bytes PatternBytes(std::size_t length);

struct Image {
  Bytes storage;  // the payload and the bytes after it that blocks may reach into
  std::uint32_t payloadLength = 0;
  std::uint32_t secondRegionOffset = 0;
  std::string version;
};

// The host's number of data reports: one more than the payload's whole blocks.
std::size_t HostPasses(std::uint32_t payloadLength);

struct Step {
  std::uint8_t region;
  std::size_t offset;  // where in storage the host took the block from
  std::optional<Bytes> reply;
};

// Sends the check and the start, then up to `passes` data reports chosen by the host's rule: the
// first from the first region, then as byte 1 of each reply asks, the same report again for an
// unknown status. Stops early at a missing reply or ACK_FAILED.
std::vector<Step> DriveUpgrade(Norvane& device, const Image& image, std::size_t passes);

}  // namespace firmlink::sim::test
