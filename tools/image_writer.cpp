// The image layout as firmlink-image writes and reads it.
#include "tools/image_writer.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "image/image_file.h"
#include "platform/text_encoding.h"

namespace firmlink::tools {
namespace {

// Turns image parts into the bytes of a file, and the start of a file back into fields and
// readable text. BuildImage and ReadImageInfo share the offsets below, so a field moved here moves
// for both. ReadImageInfo's result feeds DescribeImage, which relies on the full-length version
// text it sets. Nothing here touches files: callers pass bytes in and take bytes or text out.
constexpr std::size_t kCheckAOffset = 0;
// Lies inside check field A, whose last four bytes double as this offset.
constexpr std::size_t kSecondRegionOffsetAt = 4;
constexpr std::size_t kCheckBOffset = 8;
constexpr std::size_t kCheckCOffset = 32;
constexpr std::size_t kVersionOffset = 48;
constexpr std::size_t kVersionChars = 8;

// Does no bounds check: the caller must pass a span that holds a whole field from the offset on,
// as the full header does for all three check fields.
CheckField FieldAt(std::span<const std::uint8_t> file, std::size_t offset) {
  CheckField field{};
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), field.size(), field.begin());
  return field;
}

}  // namespace

// The buffer starts out zeroed, so header bytes that no part covers stay 0.
std::vector<std::uint8_t> BuildImage(const ImageParts& parts) {
  std::vector<std::uint8_t> image(IMAGE_HEADER_SIZE + parts.payload.size(), 0);
  std::copy(parts.checkA.begin(), parts.checkA.end(), image.begin() + kCheckAOffset);
  std::copy(parts.checkB.begin(), parts.checkB.end(), image.begin() + kCheckBOffset);
  std::copy(parts.checkC.begin(), parts.checkC.end(), image.begin() + kCheckCOffset);
  // Has to come after check field A is copied, or that copy would wipe out the offset. The high
  // byte goes first: 0x00012345 is stored as 00 01 23 45.
  if (parts.secondRegionOffset) {
    for (std::size_t i = 0; i < 4; ++i) {
      image[kSecondRegionOffsetAt + i] =
          static_cast<std::uint8_t>(*parts.secondRegionOffset >> (24 - 8 * i));
    }
  }
  // A shorter version leaves zero bytes behind it and a longer one is cut at eight.
  for (std::size_t i = 0; i < kVersionChars && i < parts.version.size(); ++i) {
    image[kVersionOffset + i] = static_cast<std::uint8_t>(parts.version[i]);
  }
  std::copy(parts.payload.begin(), parts.payload.end(), image.begin() + IMAGE_HEADER_SIZE);
  return image;
}

// The start may be just the first bytes of a file, so the full length comes separately. Both must
// cover the header; this also keeps the payload subtraction below from wrapping around.
std::optional<ImageInfo> ReadImageInfo(std::span<const std::uint8_t> start,
                                       std::uint64_t fileLength) {
  if (start.size() < IMAGE_HEADER_SIZE || fileLength < IMAGE_HEADER_SIZE) return std::nullopt;
  const std::span<const std::uint8_t> header = start.first(IMAGE_HEADER_SIZE);
  ImageInfo info;
  info.version.assign(header.begin() + kVersionOffset,
                      header.begin() + kVersionOffset + kVersionChars);
  info.checkA = FieldAt(header, kCheckAOffset);
  info.checkB = FieldAt(header, kCheckBOffset);
  info.checkC = FieldAt(header, kCheckCOffset);
  for (std::size_t i = 0; i < 4; ++i) {
    info.secondRegionOffset = info.secondRegionOffset << 8 | header[kSecondRegionOffsetAt + i];
  }
  info.payloadLength = fileLength - IMAGE_HEADER_SIZE;
  return info;
}

std::string DescribeImage(const ImageInfo& info) {
  std::string text = "version: " + platform::PrintableText(info.version);
  // Indexing needs at least six characters; ReadImageInfo always assigns eight.
  if (info.version[2] != '.' || info.version[5] != '.') {
    text += " (refused: full stops expected at positions 2 and 5)";
  }
  text += "\ncheck field A: " + CheckFieldHex(info.checkA);
  text += "\ncheck field B: " + CheckFieldHex(info.checkB);
  text += "\ncheck field C: " + CheckFieldHex(info.checkC);
  text += "\nsecond-region offset: " + std::to_string(info.secondRegionOffset);
  text += "\npayload length: " + std::to_string(info.payloadLength);
  if (info.payloadLength == 0) {
    text += " (empty: an upgrade refuses it)";
  } else if (info.payloadLength > IMAGE_PAYLOAD_MAX) {
    text += " (above " + std::to_string(IMAGE_PAYLOAD_MAX) + ": an upgrade refuses it)";
  }
  // a transfer sends every whole block and then a last one with the rest, even an empty rest
  const std::uint64_t whole = info.payloadLength / IMAGE_BLOCK_SIZE;
  // A payload of exactly three blocks gives "4 (3 whole, the last holds 0 bytes)", and an empty
  // one gives 1 block.
  text += "\nblocks: " + std::to_string(whole + 1) + " (" + std::to_string(whole) +
          " whole, the last holds " + std::to_string(info.payloadLength % IMAGE_BLOCK_SIZE) +
          " bytes)\n";
  return text;
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on every platform.
// Each byte takes the low eight bits of one draw, which makes a shorter payload the beginning of a
// longer one with the same seed.
std::vector<std::uint8_t> RandomPayload(std::size_t count, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(engine());
  return bytes;
}

std::optional<CheckField> ParseCheckField(std::string_view hex) {
  // Exactly two digits for each byte, with no 0x prefix or separators.
  if (hex.size() != 16) return std::nullopt;
  CheckField field{};
  for (std::size_t i = 0; i < field.size(); ++i) {
    unsigned value = 0;
    for (char c : hex.substr(2 * i, 2)) {
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
      // The first digit of a pair is the high half: "3f" gives 3, then 3 * 16 + 15 = 63.
      value = value * 16 + digit;
    }
    field[i] = static_cast<std::uint8_t>(value);
  }
  return field;
}

// Lowercase with leading zeros kept, so a byte of 5 gives "05" and ParseCheckField can read the
// result back.
std::string CheckFieldHex(const CheckField& field) {
  std::string hex;
  for (std::uint8_t byte : field) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(byte));
    hex += pair;
  }
  return hex;
}

}  // namespace firmlink::tools
