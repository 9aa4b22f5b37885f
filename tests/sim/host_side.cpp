// Builders and the transfer driver of the host side used by the simulator tests.
#include "host_side.h"

#include <algorithm>

#include "link/protocol.h"

namespace firmlink::sim::test {

namespace {

// Lays the fill down first and the two header bytes over it, so bytes 2 to 9 stay 0xFF and
// everything from byte 10 on is zero.
Bytes CommandReport(std::uint8_t command) {
  Bytes report(kDataReportBytes, 0);
  std::fill_n(report.begin(), 10, 0xFF);
  report[0] = REPORT_ID_COMMAND;
  report[1] = command;
  return report;
}

// Stores the low byte first: 3000 is 0x0BB8 and becomes B8 0B 00 00. The report must hold four
// bytes from `at` on.
void PutWord(Bytes& report, std::size_t at, std::uint32_t word) {
  for (std::size_t k = 0; k < 4; ++k) report[at + k] = static_cast<std::uint8_t>(word >> (8 * k));
}

}  // namespace

Bytes IdentifyReport() {
  return CommandReport(CMD_IDENTIFY);
}
Bytes StartReport() {
  return CommandReport(CMD_START_TRANSFER);
}
Bytes LeaveReport() {
  return CommandReport(CMD_LEAVE);
}

// The offset word replaces the fill in bytes 4 to 7. The version is copied without a terminator
// and must fit between byte 28 and the end of the report.
Bytes CheckReport(const std::string& version, std::uint32_t secondRegionOffset) {
  Bytes report = CommandReport(CMD_CHECK_IMAGE);
  PutWord(report, 4, secondRegionOffset);
  std::ranges::copy(version, report.begin() + 28);
  return report;
}

std::uint32_t WordCrc(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  // One to three bytes left over after the last whole word do not enter the checksum.
  for (std::size_t word = 0; word + 4 <= bytes.size(); word += 4) {
    for (std::size_t k = 4; k-- > 0;) {
      crc ^= static_cast<std::uint32_t>(bytes[word + k]) << 24;
      for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ 0x04C11DB7U : crc << 1;
      }
    }
  }
  return crc;
}

Bytes DataReport(std::uint8_t region, std::uint32_t payloadLength,
                 std::span<const std::uint8_t> block) {
  Bytes report(kDataReportBytes, 0);
  report[0] = REPORT_ID_DATA;
  report[1] = region;
  PutWord(report, 4, payloadLength);
  std::ranges::copy(block.first(std::min(block.size(), kBlockBytes)),
                    report.begin() + kBlockOffset);
  // Must follow the copy, because the checksum runs to the end of the report and takes in the
  // zeros that pad a short block. The region and the length lie before kBlockOffset and are not
  // covered.
  PutWord(report, 8, WordCrc(std::span(report).subspan(kBlockOffset)));
  return report;
}

Bytes PatternBytes(std::size_t length) {
  Bytes bytes(length);
  std::uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1103515245U + 12345U;
    // The low byte of such a generator repeats every 256 steps, so a higher one is taken.
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return bytes;
}

std::size_t HostPasses(std::uint32_t payloadLength) {
  return payloadLength / kBlockBytes + 1;
}

std::vector<Step> DriveUpgrade(Norvane& device, const Image& image, std::size_t passes) {
  device.HandleOutputReport(CheckReport(image.version, image.secondRegionOffset));
  device.HandleOutputReport(StartReport());
  const std::size_t secondBase = image.secondRegionOffset / 4 * 4;
  std::size_t firstIndex = 0;
  std::size_t secondIndex = 0;
  std::vector<Step> steps;
  Bytes report;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    // Reading the last reply relies on the break below: the loop goes on only after a report that
    // was answered.
    const std::uint8_t status = steps.empty() ? ACK_READY : (*steps.back().reply)[1];
    if (status == ACK_READY || status == ACK_SECOND_REGION) {
      const bool first = status == ACK_READY;
      // Each region has its own index, so a return to the first region carries on after the last
      // block taken from there.
      const std::size_t offset =
          first ? firstIndex++ * kBlockBytes : secondBase + secondIndex++ * kBlockBytes;
      // An offset past the end of storage gives an empty block, which DataReport sends as zeros;
      // without the clamp, subspan would be undefined.
      const auto from = std::min(offset, image.storage.size());
      const auto block = std::span(image.storage)
                             .subspan(from)
                             .first(std::min(kBlockBytes, image.storage.size() - from));
      report = DataReport(first ? REGION_FIRST : REGION_SECOND, image.payloadLength, block);
      steps.push_back({report[1], offset, std::nullopt});
    } else {
      // `report` is left as it was, so the same bytes go out again, and neither index moves.
      steps.push_back({steps.back().region, steps.back().offset, std::nullopt});
    }
    steps.back().reply = device.HandleOutputReport(report);
    if (!steps.back().reply || (*steps.back().reply)[1] == ACK_FAILED) break;
  }
  return steps;
}

}  // namespace firmlink::sim::test
