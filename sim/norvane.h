// Norvane: the device side of the protocol, without threads or timing. It answers each output
// report, keeps a flash image of what the transfers wrote, and records every report both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "sim/norvane_config.h"

namespace firmlink::sim {

inline constexpr std::uint16_t kNorvaneVendorId = 0x0483;
inline constexpr std::uint16_t kInputReportBytes = 64;
inline constexpr std::uint16_t kOutputReportBytes = 1024;
// Report id of the device's status replies.
inline constexpr std::uint8_t kStatusReportId = 3;
// Byte 1 of a status reply that asks for the same data report again.
inline constexpr std::uint8_t kRepeatStatus = 0;
// A block that would reach past this much flash fails the transfer.
inline constexpr std::size_t kFlashCapacity = 2 * 1024 * 1024;
inline constexpr std::size_t kBlockBytes = 1008;

enum class Direction : std::uint8_t { kHostToDevice, kDeviceToHost };

struct ReportRecord {
  Direction direction;
  std::vector<std::uint8_t> bytes;

  bool operator==(const ReportRecord&) const = default;
};

struct NorvaneCounts {
  std::uint32_t identify = 0;
  std::uint32_t check = 0;
  std::uint32_t start = 0;
  std::uint32_t leave = 0;
  std::uint32_t data = 0;  // every data report, repeats included
  std::uint32_t transfersCompleted = 0;
};

class Norvane {
 public:
  explicit Norvane(NorvaneConfig config);

  // Takes one output report, report id first, and returns the input report that answers it
  // (kInputReportBytes long), or nullopt when the device does not answer.
  std::optional<std::vector<std::uint8_t>> HandleOutputReport(std::span<const std::uint8_t> report);

  const NorvaneConfig& Config() const { return config_; }
  // The version the identity report gives: the configured one until a transfer completes.
  const std::string& Version() const { return version_; }
  // The first PayloadLength bytes of flash as the last completed transfer left them; empty before.
  std::span<const std::uint8_t> Payload() const;
  // Every byte any data report wrote; never-written bytes read 0xFF.
  const std::vector<std::uint8_t>& Flash() const { return flash_; }
  const NorvaneCounts& Counts() const { return counts_; }
  const std::vector<ReportRecord>& Reports() const { return reports_; }
  // Set by the unplugAt fault; an unplugged device ignores every later report.
  bool Unplugged() const { return unplugged_; }

 private:
  using Reply = std::optional<std::vector<std::uint8_t>>;

  // State from one CMD_START_TRANSFER to completion or failure.
  struct Transfer {
    bool active = false;
    std::uint32_t received = 0;  // data reports, repeats included
    std::uint32_t accepted = 0;  // blocks taken, repeats excluded
    std::uint32_t firstIndex = 0;
    std::uint32_t secondIndex = 0;
    std::uint8_t expectedRegion = REGION_FIRST;
    std::optional<std::uint32_t> payloadLength;
    std::size_t secondRegionBase = 0;
    std::optional<std::string> imageVersion;
    bool repeatRequested = false;
    std::vector<std::uint8_t> lastReport;
  };

  Reply Dispatch(std::span<const std::uint8_t> report);
  Reply Identify();
  Reply Check(std::span<const std::uint8_t> report);
  Reply Start();
  Reply Data(std::span<const std::uint8_t> report);
  // Checks a data report that is not a repeat and writes its block; false fails the transfer.
  bool TakeBlock(std::span<const std::uint8_t> report);
  void Complete();
  std::uint8_t NextRequest() const;
  Reply Fail(std::uint8_t sequence);
  static std::vector<std::uint8_t> Status(std::uint8_t request, std::uint8_t second,
                                          std::uint8_t third = 0);

  NorvaneConfig config_;
  std::string version_;
  std::vector<std::uint8_t> flash_;
  std::size_t payloadLength_ = 0;
  NorvaneCounts counts_;
  std::vector<ReportRecord> reports_;
  bool unplugged_ = false;
  // Taken from the last check report; a start hands them to its transfer.
  std::uint32_t checkedSecondRegionOffset_ = 0;
  std::optional<std::string> checkedVersion_;
  Transfer transfer_;
};

}  // namespace firmlink::sim
