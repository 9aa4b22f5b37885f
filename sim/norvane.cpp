// The simulated Norvane's answers to command and data reports, and its flash.
#include "sim/norvane.h"

#include <algorithm>
#include <utility>

namespace firmlink::sim {

namespace {

constexpr std::size_t kSerialBytes = 10;
constexpr std::size_t kVersionBytes = 8;
constexpr std::size_t kCheckVersionAt = 28;

// Little-endian: bytes 34 12 00 00 read as 0x1234. Four bytes must exist from at on;
// HandleOutputReport's padding provides them.
std::uint32_t ReadWord(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// CRC-32/MPEG-2 over the bytes of each little-endian word, most significant byte first: the
// device's own bytewise form of what the host computes a word at a time.
std::uint32_t BlockChecksum(std::span<const std::uint8_t> block) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t word = 0; word + 4 <= block.size(); word += 4) {
    for (std::size_t k = 4; k-- > 0;) {
      crc ^= static_cast<std::uint32_t>(block[word + k]) << 24;
      for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ 0x04C11DB7U : crc << 1;
      }
    }
  }
  return crc;
}

std::string Text(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) text.push_back(static_cast<char>(byte));
  return text;
}

// Places the image relative to the device. Plain string order ranks versions correctly as long as
// their fields have fixed widths: "01.10.00" is above "01.09.00".
std::uint8_t Relation(const std::string& device, const std::string& image) {
  if (image == device) return VERSION_SAME;
  return image > device ? VERSION_NEWER : VERSION_OLDER;
}

}  // namespace

// version_ reads config_, not the moved-from parameter, so config_ must stay declared before
// version_.
Norvane::Norvane(NorvaneConfig config)
    : config_(std::move(config)), version_(config_.version.substr(0, kVersionBytes)) {}

// The span points into flash_, so a later data report that grows the flash invalidates it.
std::span<const std::uint8_t> Norvane::Payload() const {
  return std::span(flash_).first(payloadLength_);
}

std::optional<std::vector<std::uint8_t>> Norvane::HandleOutputReport(
    std::span<const std::uint8_t> report) {
  if (unplugged_) return std::nullopt;
  reports_.push_back({Direction::kHostToDevice, {report.begin(), report.end()}});
  if (!config_.upgradeMode) return std::nullopt;
  // bytes the host did not send read as 0, so a short report is parsed like a full one
  std::vector<std::uint8_t> padded(std::max(report.size(), std::size_t{kOutputReportBytes}), 0);
  std::ranges::copy(report, padded.begin());
  Reply reply = Dispatch(padded);
  if (reply) reports_.push_back({Direction::kDeviceToHost, *reply});
  return reply;
}

Norvane::Reply Norvane::Dispatch(std::span<const std::uint8_t> report) {
  if (report[0] == REPORT_ID_DATA) return Data(report);
  if (report[0] != REPORT_ID_COMMAND) return std::nullopt;
  switch (report[1]) {
    case CMD_IDENTIFY:
      return Identify();
    case CMD_CHECK_IMAGE:
      return Check(report);
    case CMD_START_TRANSFER:
      return Start();
    case CMD_LEAVE:
      ++counts_.leave;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

Norvane::Reply Norvane::Identify() {
  ++counts_.identify;
  std::vector<std::uint8_t> reply(kInputReportBytes, 0);
  reply[0] = REPORT_ID_IDENTITY;
  // A serial shorter than ten characters keeps 0xFF in the rest of its field; an empty one leaves
  // all ten bytes 0xFF.
  std::fill_n(reply.begin() + 1, kSerialBytes, 0xFF);
  const std::string serial = config_.serial.substr(0, kSerialBytes);
  std::ranges::copy(serial, reply.begin() + 1);
  std::ranges::copy(version_, reply.begin() + 1 + kSerialBytes);
  return reply;
}

Norvane::Reply Norvane::Check(std::span<const std::uint8_t> report) {
  ++counts_.check;
  // Kept even when the answer is withheld; Start uses both values whatever the verdict was.
  checkedSecondRegionOffset_ = ReadWord(report, 4);
  checkedVersion_ = Text(report.subspan(kCheckVersionAt, kVersionBytes));
  if (config_.noCheckAnswer) return std::nullopt;
  return Status(ACK_READY, config_.verdict.value_or(CHECK_ACCEPTED),
                config_.relation.value_or(Relation(version_, *checkedVersion_)));
}

Norvane::Reply Norvane::Start() {
  ++counts_.start;
  // A fresh Transfer drops any unfinished one, but flash_ keeps its bytes until new blocks
  // overwrite them.
  transfer_ = Transfer{};
  transfer_.active = true;
  // Rounds down to a whole word: 0x1003 becomes 0x1000.
  transfer_.secondRegionBase = checkedSecondRegionOffset_ & ~std::uint32_t{3};
  transfer_.imageVersion = checkedVersion_;
  if (config_.noStartAnswer) return std::nullopt;
  return Status(ACK_READY, 0);
}

Norvane::Reply Norvane::Data(std::span<const std::uint8_t> report) {
  ++counts_.data;
  Transfer& transfer = transfer_;
  ++transfer.received;
  // Counts from 0 and wraps in a byte: report 1 gives 0, and report 257 gives 0 again. A dropped
  // report uses up a number too.
  const auto sequence = static_cast<std::uint8_t>((transfer.received - 1) & 0xFF);
  if (config_.unplugAt == transfer.received) {
    unplugged_ = true;
    return std::nullopt;
  }
  if (config_.dropAt == transfer.received) return std::nullopt;
  if (config_.failAt == transfer.received) return Fail(sequence);

  // the report the device asked for again was already taken the first time
  const bool repeat = transfer.repeatRequested && std::ranges::equal(report, transfer.lastReport);
  // One request excuses one resend; without the reset, a later block equal to the one before it
  // would be taken for a repeat and not written.
  transfer.repeatRequested = false;
  if (!repeat) {
    if (!TakeBlock(report)) return Fail(sequence);
    transfer.lastReport.assign(report.begin(), report.end());
  }
  // Comes after TakeBlock, so the block is already stored and its resend only needs an answer.
  // expectedRegion stays as it was until then.
  if (config_.repeatAt == transfer.received) {
    transfer.repeatRequested = true;
    return Status(kRepeatStatus, sequence);
  }
  const std::uint8_t request = NextRequest();
  transfer.expectedRegion = request == ACK_SECOND_REGION ? REGION_SECOND : REGION_FIRST;
  return Status(request, sequence);
}

// The checks all come before the first write, so a refused block leaves the flash and the indexes
// untouched.
bool Norvane::TakeBlock(std::span<const std::uint8_t> report) {
  Transfer& transfer = transfer_;
  const std::uint8_t region = report[1];
  const std::uint32_t length = ReadWord(report, 4);
  if (!transfer.active || region != transfer.expectedRegion) return false;
  if (transfer.payloadLength.value_or(length) != length) return false;
  const auto block = report.subspan(kBlockOffset, kBlockBytes);
  if (ReadWord(report, 8) != BlockChecksum(block)) return false;

  std::uint32_t& index = region == REGION_FIRST ? transfer.firstIndex : transfer.secondIndex;
  const std::size_t base = region == REGION_FIRST ? 0 : transfer.secondRegionBase;
  // Each region has its own index, so the first can resume where it stopped. With a second-region
  // base of 4096, the block at index 2 goes to 4096 + 2 * 1008 = 6112.
  const std::size_t offset = base + std::size_t{index} * kBlockBytes;
  if (offset + kBlockBytes > kFlashCapacity) return false;
  if (flash_.size() < offset + kBlockBytes) flash_.resize(offset + kBlockBytes, 0xFF);
  std::ranges::copy(block, flash_.begin() + static_cast<std::ptrdiff_t>(offset));
  ++index;
  transfer.payloadLength = length;
  // the host sends one block more than the payload's whole blocks, even when that one is empty
  if (++transfer.accepted == length / kBlockBytes + 1) Complete();
  return true;
}

// Reached with accepted block number length / 1008 + 1, both regions counted together: 2500 bytes
// take 3 blocks, and so do 2016.
void Norvane::Complete() {
  payloadLength_ = *transfer_.payloadLength;
  if (flash_.size() < payloadLength_) flash_.resize(payloadLength_, 0xFF);
  if (transfer_.imageVersion) version_ = *transfer_.imageVersion;
  ++counts_.transfersCompleted;
  transfer_.active = false;
}

// Relies on TakeBlock having advanced the indexes. With secondRegionAfter 2 and secondRegionCount
// 3, two first-region blocks are followed by three second-region ones, then the first region
// again. As a transfer starts in the first region, a secondRegionAfter of 0 acts like 1.
std::uint8_t Norvane::NextRequest() const {
  const auto& after = config_.secondRegionAfter;
  const auto& count = config_.secondRegionCount;
  const bool second =
      after && transfer_.firstIndex >= *after && (!count || transfer_.secondIndex < *count);
  return second ? ACK_SECOND_REGION : ACK_READY;
}

// With the transfer inactive, TakeBlock refuses further blocks until a new start command. Blocks
// already written stay in flash_, while version_ and payloadLength_ keep their values.
Norvane::Reply Norvane::Fail(std::uint8_t sequence) {
  transfer_.active = false;
  return Status(ACK_FAILED, sequence);
}

// The meaning of bytes 2 and 3 depends on the report answered: verdict and relation for a check,
// sequence and 0 for a data report.
std::vector<std::uint8_t> Norvane::Status(std::uint8_t request, std::uint8_t second,
                                          std::uint8_t third) {
  std::vector<std::uint8_t> reply(kInputReportBytes, 0);
  reply[0] = kStatusReportId;
  reply[1] = request;
  reply[2] = second;
  reply[3] = third;
  return reply;
}

}  // namespace firmlink::sim
