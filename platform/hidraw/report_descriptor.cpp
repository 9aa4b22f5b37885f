// A HID report descriptor parser that keeps only what report lengths need: the global state and
// the main items that declare report fields. Local items and long items carry nothing it uses.
#include "platform/hidraw/report_descriptor.h"

#include <algorithm>
#include <array>

namespace firmlink::platform {
namespace {

// The kernel's own limits: a descriptor past them never reaches a hidraw node.
constexpr std::uint32_t kMaxReportSizeBits = 256;
constexpr std::uint32_t kMaxReportCount = 12288;
constexpr std::uint32_t kMaxReportId = 255;
constexpr std::size_t kMaxPushDepth = 4;

constexpr std::uint8_t kLongItemPrefix = 0xFE;
// The prefix, a byte with the data length, and the long item's tag.
constexpr std::size_t kLongItemHeaderBytes = 3;

constexpr std::uint8_t kTypeMain = 0;
constexpr std::uint8_t kTypeGlobal = 1;

constexpr std::uint8_t kTagInput = 0x8;
constexpr std::uint8_t kTagOutput = 0x9;
constexpr std::uint8_t kTagCollection = 0xA;
constexpr std::uint8_t kTagFeature = 0xB;
constexpr std::uint8_t kTagEndCollection = 0xC;

// Tag values mean something only together with the item type: 0x8 is Input in a main item but
// Report ID in a global one.
constexpr std::uint8_t kTagReportSize = 0x7;
constexpr std::uint8_t kTagReportId = 0x8;
constexpr std::uint8_t kTagReportCount = 0x9;
constexpr std::uint8_t kTagPush = 0xA;
constexpr std::uint8_t kTagPop = 0xB;

// The enumerators index bits_, so kKindCount has to stay last.
enum Kind : std::size_t { kInputKind, kOutputKind, kFeatureKind, kKindCount };

// These values hold from item to item until changed, and Push and Pop save and restore them
// together. A field declared before any size or count adds 0 bits.
struct GlobalState {
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
  std::uint32_t reportId = 0;
};

// Consumes the items in descriptor order and adds up field bits per kind and report id. Once Item
// returns false the parser must not be fed further, because a rejected value may already be stored
// in the global state.
class Parser {
 public:
  // False when the item makes the descriptor malformed.
  bool Item(std::uint8_t type, std::uint8_t tag, std::uint32_t data) {
    if (type == kTypeMain) return Main(tag);
    if (type == kTypeGlobal) return Global(tag, data);
    return true;
  }

  bool CollectionsClosed() const { return collectionDepth_ == 0; }

  ReportLayout Layout() const {
    return {LargestBytes(kInputKind), LargestBytes(kOutputKind), reportIds_};
  }

 private:
  bool Main(std::uint8_t tag) {
    switch (tag) {
      case kTagInput:
        return AddField(kInputKind);
      case kTagOutput:
        return AddField(kOutputKind);
      case kTagFeature:
        return AddField(kFeatureKind);
      case kTagCollection:
        ++collectionDepth_;
        return true;
      case kTagEndCollection:
        if (collectionDepth_ == 0) return false;
        --collectionDepth_;
        return true;
      default:
        return true;
    }
  }

  bool Global(std::uint8_t tag, std::uint32_t data) {
    switch (tag) {
      case kTagReportSize:
        global_.reportSize = data;
        return data <= kMaxReportSizeBits;
      case kTagReportCount:
        global_.reportCount = data;
        return data <= kMaxReportCount;
      case kTagReportId:
        // Stored before the range check, which is harmless only because parsing stops on false;
        // AddField uses this value as an array index. Id 0 is refused, which keeps slot 0 for
        // fields without an id.
        global_.reportId = data;
        reportIds_ = true;
        return data != 0 && data <= kMaxReportId;
      case kTagPush:
        if (pushed_ == kMaxPushDepth) return false;
        stack_[pushed_++] = global_;
        return true;
      case kTagPop:
        if (pushed_ == 0) return false;
        // Pop brings back the earlier report id too, but reportIds_ is outside the saved state and
        // stays true.
        global_ = stack_[--pushed_];
        return true;
      default:
        return true;
    }
  }

  // Feature reports are summed too: the kernel refuses a device whose feature report is too long.
  bool AddField(Kind kind) {
    // Fields of one kind and id share a slot, even across collections: eight 1-bit fields and then
    // two 8-bit ones make 24 bits. The limit is checked after every addition, so the sum cannot
    // creep up to an overflow.
    std::uint32_t& bits = bits_[kind][global_.reportId];
    bits += global_.reportSize * global_.reportCount;  // both bounded, so no overflow
    return bits <= kMaxReportDataBytes * 8;
  }

  std::size_t LargestBytes(Kind kind) const {
    // Each id is a report of its own, so the largest slot counts, not the sum. Bits round up to
    // whole bytes: 17 bits take 3.
    const std::uint32_t bits = std::ranges::max(bits_[kind]);
    return (std::size_t{bits} + 7) / 8;
  }

  GlobalState global_;
  std::array<GlobalState, kMaxPushDepth> stack_{};
  std::size_t pushed_ = 0;
  std::size_t collectionDepth_ = 0;
  bool reportIds_ = false;
  // Bits declared so far, per kind and report id (0 for reports declared before any id).
  std::array<std::array<std::uint32_t, kMaxReportId + 1>, kKindCount> bits_{};
};

}  // namespace

// Walks the items by their encoded lengths, checking each against the bytes left before reading
// it. The bytes 75 08 95 40 81 02 set size 8 and count 64 and declare an input field: 512 bits, so
// inputBytes is 64. An empty descriptor is well formed and gives a layout of zeros.
std::optional<ReportLayout> ParseReportDescriptor(std::span<const std::uint8_t> descriptor) {
  Parser parser;
  std::size_t at = 0;
  while (at < descriptor.size()) {
    const std::size_t left = descriptor.size() - at;
    const std::uint8_t prefix = descriptor[at];
    if (prefix == kLongItemPrefix) {
      if (left < kLongItemHeaderBytes) return std::nullopt;
      const std::size_t length = kLongItemHeaderBytes + descriptor[at + 1];
      if (left < length) return std::nullopt;
      at += length;
      continue;
    }
    const std::size_t sizeCode = prefix & 0x3U;
    // Two bits encode the data length, and code 3 stands for 4 bytes; a 3-byte item does not
    // exist.
    const std::size_t dataBytes = sizeCode == 3 ? 4 : sizeCode;
    if (left < 1 + dataBytes) return std::nullopt;
    std::uint32_t data = 0;
    for (std::size_t i = 0; i < dataBytes; ++i) {
      // Item data is little-endian: 34 12 gives 0x1234.
      data |= std::uint32_t{descriptor[at + 1 + i]} << (8 * i);
    }
    const auto type = static_cast<std::uint8_t>((prefix >> 2) & 0x3U);
    const auto tag = static_cast<std::uint8_t>(prefix >> 4);
    if (!parser.Item(type, tag, data)) return std::nullopt;
    at += 1 + dataBytes;
  }
  if (!parser.CollectionsClosed()) return std::nullopt;
  return parser.Layout();
}

HidCaps CapsOf(const ReportLayout& layout) {
  const auto withId = [](std::size_t bytes) {
    // A parsed layout has at most 16383 data bytes, so with the id byte the result still fits 16
    // bits.
    return static_cast<std::uint16_t>(bytes == 0 ? 0 : bytes + 1);
  };
  return {withId(layout.inputBytes), withId(layout.outputBytes)};
}

}  // namespace firmlink::platform
