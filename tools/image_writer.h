// Firmware image files for firmlink-image: builds one from its parts, and reads back what a file's
// header and payload hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace firmlink::tools {

using CheckField = std::array<std::uint8_t, 8>;

struct ImageParts {
  std::string version;  // 8 characters
  CheckField checkA{};  // offset 0; its last four bytes are the second-region offset
  CheckField checkB{};  // offset 8
  CheckField checkC{};  // offset 32
  // Written big-endian over bytes 4 to 7, the last four bytes of checkA, when given.
  std::optional<std::uint32_t> secondRegionOffset;
  std::vector<std::uint8_t> payload;
};

// The 64-byte header followed by the payload.
std::vector<std::uint8_t> BuildImage(const ImageParts& parts);

struct ImageInfo {
  std::string version;
  CheckField checkA{};
  CheckField checkB{};
  CheckField checkC{};
  std::uint32_t secondRegionOffset = 0;
  std::uint64_t payloadLength = 0;
};

// Payloads firmlink-image reads or makes: far more than an upgrade takes, so that oversized test
// images can be made, and little enough to build in memory.
inline constexpr std::uint64_t kPayloadLimit = 64 * 1024 * 1024;

// What the file holds, from its first bytes (the header at least) and its length: reading the
// whole payload would tell nothing more. nullopt for a file shorter than the header.
std::optional<ImageInfo> ReadImageInfo(std::span<const std::uint8_t> start,
                                       std::uint64_t fileLength);
// The --info text, one "name: value" line each.
std::string DescribeImage(const ImageInfo& info);

// Pseudo-random payload bytes: the same seed gives the same bytes.
std::vector<std::uint8_t> RandomPayload(std::size_t count, std::uint32_t seed);
// Sixteen hexadecimal digits, in file order; nullopt for anything else.
std::optional<CheckField> ParseCheckField(std::string_view hex);
std::string CheckFieldHex(const CheckField& field);

}  // namespace firmlink::tools
