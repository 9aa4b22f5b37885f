// The byte layouts of the command and data reports, and the InputReport presets.
#include "link/reports.h"

#include "link/block_crc.h"

namespace firmlink {
namespace {

// Byte offsets in the check-image report: the 24 check bytes fill 4 to 27, so the 8 version
// characters follow directly at 28 to 35.
constexpr std::size_t kCheckDataFirst = 4;
constexpr std::size_t kVersionTextFirst = 28;
constexpr std::size_t kBlockFirstWord = kBlockOffset / 4;

void BuildFilledCommand(ReportBuffer& output, std::uint8_t command) {
  // Filled first, since the fill also covers bytes 0 and 1; bytes 2 to 9 stay 0xFF.
  output.Fill(0, 10, 0xFF);
  output.Set(0, REPORT_ID_COMMAND);
  output.Set(1, command);
}

void SetCommandHead(ReportBuffer& output, std::uint8_t command) {
  output.Set(0, REPORT_ID_COMMAND);
  output.Set(1, command);
  output.Set(2, 0xFF);
  output.Set(3, 0xFF);
}

}  // namespace

void BuildIdentifyReport(ReportBuffer& output) {
  BuildFilledCommand(output, CMD_IDENTIFY);
}

void BuildCheckImageReport(ReportBuffer& output, std::span<const std::uint8_t, 24> checkData,
                           std::span<const char, 8> versionText) {
  SetCommandHead(output, CMD_CHECK_IMAGE);
  for (std::size_t i = 0; i < checkData.size(); ++i) output.Set(kCheckDataFirst + i, checkData[i]);
  for (std::size_t i = 0; i < versionText.size(); ++i) {
    output.Set(kVersionTextFirst + i, static_cast<std::uint8_t>(versionText[i]));
  }
}

void BuildStartTransferReport(ReportBuffer& output) {
  BuildFilledCommand(output, CMD_START_TRANSFER);
}

void BuildLeaveReport(ReportBuffer& output) {
  // Only bytes 0 to 3 are written, so the earlier report's bytes stay from 4 on.
  SetCommandHead(output, CMD_LEAVE);
}

void PresetForIdentify(ReportBuffer& input) {
  // The identify wait looks for 8 in byte 0, which 0xFF cannot match.
  input.Fill(0, 10, 0xFF);
}
// 255 bytes, not 256: byte 255 keeps what it held.
void PresetForCheck(ReportBuffer& input) {
  input.Fill(0, 255, 0);
}
void PresetForStart(ReportBuffer& input) {
  // Byte 1 becomes 0xFF, so a 1 left by the check reply cannot end the transfer-start wait.
  input.Fill(0, 10, 0xFF);
}
void PresetForFirstDataReport(ReportBuffer& input) {
  input.Fill(0, 5, 0xFF);
}
// Byte 2 is left alone: each data report awaits a sequence number different from the last.
void PresetForDataReport(ReportBuffer& input) {
  input.Set(1, 0);
}

void BuildDataPacket(std::span<std::uint32_t, kDataReportWords> packet, std::uint8_t region,
                     std::uint32_t payloadLength,
                     std::span<const std::uint8_t, kBlockBytes> block) {
  // The region lands in byte 1 on the wire: region 2 adds 0x200 to the report ID.
  packet[0] = REPORT_ID_DATA | static_cast<std::uint32_t>(region) << 8;
  packet[1] = payloadLength;
  // Assembled little-endian, so the block's bytes reach the wire in payload order.
  for (std::size_t w = 0; w < kBlockWords; ++w) {
    const auto bytes = block.subspan(w * 4, 4);
    // Bytes 01 02 03 04 become 0x04030201, which CopyDataPacket sends as 01 02 03 04 again.
    packet[kBlockFirstWord + w] =
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  }
}

void SealDataPacket(std::span<std::uint32_t, kDataReportWords> packet) {
  // Run after BuildDataPacket: the CRC covers the block words alone, so changing them later needs
  // a new seal, while region and length do not affect it.
  packet[2] = BlockCrc(kBlockCrcInitial, packet.subspan<kBlockFirstWord, kBlockWords>());
}

void CopyDataPacket(std::span<const std::uint32_t, kDataReportWords> packet, ReportBuffer& output) {
  for (std::size_t w = 0; w < packet.size(); ++w) {
    for (std::size_t b = 0; b < 4; ++b) {
      // Shifting makes the order independent of the host's: word 2, b = 1 puts bits 8 to 15 in
      // byte 9.
      output.Set(w * 4 + b, static_cast<std::uint8_t>(packet[w] >> (8 * b)));
    }
  }
}

}  // namespace firmlink
