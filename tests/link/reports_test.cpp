// The bytes each report builder writes, the bytes it leaves alone, and the InputReport presets.
#include "link/reports.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "tests/link/crc_reference.h"

namespace firmlink {
namespace {

// Each report builder and preset runs on a buffer filled with one sentinel value, and ExpectBuffer
// then compares all the bytes with a short list of expected runs, so that a write outside its own
// bytes fails like a missing one. The data report takes three calls in order, BuildDataPacket,
// SealDataPacket and CopyDataPacket, and its checksum is held against one from a separate
// reference routine. The cases share no buffer, so none can hide what another left behind.
constexpr std::uint8_t kSentinel = 0xA5;

struct ByteRun {
  std::size_t first;
  std::vector<std::uint8_t> bytes;
};

// Every byte of the buffer is either in one of the runs or still holds the sentinel.
void ExpectBuffer(const ReportBuffer& buffer, const std::vector<ByteRun>& runs) {
  std::array<int, kReportBufferSize> expected;
  expected.fill(kSentinel);
  for (const ByteRun& run : runs) {
    // Nothing checks the index here, so a run must end within kReportBufferSize; where two runs
    // overlap, the later one wins.
    for (std::size_t i = 0; i < run.bytes.size(); ++i) expected[run.first + i] = run.bytes[i];
  }
  for (std::size_t i = 0; i < kReportBufferSize; ++i) {
    EXPECT_EQ(buffer.Get(i), expected[i]) << "byte " << i;
  }
}

std::vector<std::uint8_t> Repeat(std::uint8_t value, std::size_t count) {
  return std::vector<std::uint8_t>(count, value);
}

TEST(ReportsTest, CommandReportsWriteOnlyTheirOwnBytes) {
  std::array<std::uint8_t, 24> checkData{};
  // The 24 values run from 0x40 to 0x57 without a repeat, so a shifted or swapped byte shows.
  for (std::size_t i = 0; i < checkData.size(); ++i)
    checkData[i] = static_cast<std::uint8_t>(0x40 + i);
  constexpr std::array<char, 8> kVersion = {'0', '1', '.', '0', '2', '.', '0', '3'};
  const std::vector<std::uint8_t> versionBytes(kVersion.begin(), kVersion.end());
  const std::vector<std::uint8_t> checkBytes(checkData.begin(), checkData.end());

  struct Case {
    const char* name;
    std::function<void(ReportBuffer&)> build;
    std::vector<ByteRun> written;
  };
  // The runs of the check image report touch: 4 + 24 = 28, where the version starts, and 28 + 8 =
  // 36 is the first byte that must still hold the sentinel.
  const std::vector<Case> cases = {
      {"identify", BuildIdentifyReport, {{0, {1, 1}}, {2, Repeat(0xFF, 8)}}},
      {"check image",
       [&](ReportBuffer& out) { BuildCheckImageReport(out, checkData, kVersion); },
       {{0, {1, 3, 0xFF, 0xFF}}, {4, checkBytes}, {28, versionBytes}}},
      {"start transfer", BuildStartTransferReport, {{0, {1, 2}}, {2, Repeat(0xFF, 8)}}},
      {"leave", BuildLeaveReport, {{0, {1, 4, 0xFF, 0xFF}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportBuffer output;
    output.Fill(0, kReportBufferSize, kSentinel);
    c.build(output);
    ExpectBuffer(output, c.written);
  }
}

TEST(ReportsTest, PresetsOverwriteOnlyTheirBytes) {
  struct Case {
    const char* name;
    void (*preset)(ReportBuffer&);
    ByteRun written;
  };
  // The check preset clears bytes 0 to 254, so byte 255 must keep the sentinel; the preset for
  // every data report changes byte 1 and leaves byte 0 alone.
  const std::vector<Case> cases = {
      {"identify", PresetForIdentify, {0, Repeat(0xFF, 10)}},
      {"check", PresetForCheck, {0, Repeat(0, 255)}},
      {"start", PresetForStart, {0, Repeat(0xFF, 10)}},
      {"first data report", PresetForFirstDataReport, {0, Repeat(0xFF, 5)}},
      {"every data report", PresetForDataReport, {1, {0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportBuffer input;
    input.Fill(0, kReportBufferSize, kSentinel);
    c.preset(input);
    ExpectBuffer(input, {c.written});
  }
}

// The casts keep the low eight bits: 0x000F4321 gives 21 43 0F 00 in hex.
std::vector<std::uint8_t> LittleEndian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// The checksum depends on the block alone: region and length vary between the cases, the
// expected checksum does not.
TEST(ReportsTest, DataReportCarriesRegionLengthChecksumAndBlockInPayloadOrder) {
  std::array<std::uint8_t, kBlockBytes> block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);
  std::vector<std::uint8_t> crcInput;
  // The checksum takes each four-byte word from its last byte to its first: the block starts 3,
  // 10, 17, 24 and is fed in as 24, 17, 10, 3. The block size must be a multiple of four, or the
  // last word would be read past the end.
  for (std::size_t w = 0; w < block.size(); w += 4) {
    for (std::size_t b = 4; b-- > 0;) crcInput.push_back(block[w + b]);
  }
  const std::uint32_t crc = testing::Crc32Mpeg2(0xFFFFFFFF, crcInput);
  // The fourth word is expected to keep this value, which shows that building and sealing leave it
  // alone while the copy still carries it, as EF BE AD DE from byte 12.
  constexpr std::uint32_t kUntouchedWord = 0xDEADBEEF;

  struct Case {
    std::uint8_t region;
    std::uint32_t payloadLength;
    std::vector<std::uint8_t> word0;
  };
  const std::vector<Case> cases = {
      {REGION_FIRST, 0x000F4321, {2, 1, 0, 0}},
      {REGION_SECOND, 0x00000400, {2, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.region));
    std::array<std::uint32_t, kDataReportWords> packet;
    packet.fill(kUntouchedWord);
    BuildDataPacket(packet, c.region, c.payloadLength, block);
    SealDataPacket(packet);
    ReportBuffer output;
    output.Fill(0, kReportBufferSize, kSentinel);
    CopyDataPacket(packet, output);
    ExpectBuffer(output, {{0, c.word0},
                          {4, LittleEndian(c.payloadLength)},
                          {8, LittleEndian(crc)},
                          {12, LittleEndian(kUntouchedWord)},
                          {kBlockOffset, {block.begin(), block.end()}}});
  }
}

TEST(ReportsTest, SequenceNumbersWrapAfter255) {
  const std::array<std::array<std::uint8_t, 2>, 3> cases = {{{0, 1}, {254, 255}, {255, 0}}};
  // The cast makes a failure print the number; a std::uint8_t would be streamed as a character.
  for (const auto& [current, next] : cases) EXPECT_EQ(NextSequence(current), next) << int{current};
}

}  // namespace
}  // namespace firmlink
