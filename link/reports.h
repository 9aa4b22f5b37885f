// Builders of the reports the system sends, and the presets of InputReport that keep an earlier
// reply from ending the next wait. Builders write only their own bytes: the rest of OutputReport
// keeps what the previous report left there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/protocol.h"
#include "link/report_buffer.h"

namespace firmlink {

inline constexpr std::size_t kDataReportWords = kDataReportBytes / 4;
inline constexpr std::size_t kBlockBytes = kBlockWords * 4;

// Command reports, built in OutputReport.
void BuildIdentifyReport(ReportBuffer& output);
// checkData: the 24 check bytes in the order they are sent; versionText: without terminator.
void BuildCheckImageReport(ReportBuffer& output, std::span<const std::uint8_t, 24> checkData,
                           std::span<const char, 8> versionText);
void BuildStartTransferReport(ReportBuffer& output);
void BuildLeaveReport(ReportBuffer& output);

// Presets of InputReport, each made before the named report is staged.
void PresetForIdentify(ReportBuffer& input);
void PresetForCheck(ReportBuffer& input);
void PresetForStart(ReportBuffer& input);
void PresetForFirstDataReport(ReportBuffer& input);
// Before every data report, once the status byte has chosen its block.
void PresetForDataReport(ReportBuffer& input);

// Writes words 0, 1 and the block words of a data report; word 2 is left to SealDataPacket and
// word 3 is never written.
void BuildDataPacket(std::span<std::uint32_t, kDataReportWords> packet, std::uint8_t region,
                     std::uint32_t payloadLength, std::span<const std::uint8_t, kBlockBytes> block);
// Sets word 2 to the BlockCrc of the block words.
void SealDataPacket(std::span<std::uint32_t, kDataReportWords> packet);
// Copies all 1024 bytes of the packet, each word little-endian, into OutputReport.
void CopyDataPacket(std::span<const std::uint32_t, kDataReportWords> packet, ReportBuffer& output);

// The sequence number after `sequence`; 255 is followed by 0.
constexpr std::uint8_t NextSequence(std::uint8_t sequence) {
  return static_cast<std::uint8_t>(sequence + 1);
}

}  // namespace firmlink
