// A plain bytewise, bit-at-a-time CRC-32/MPEG-2 that the tests hold BlockCrc and data reports to.
#pragma once

#include <cstdint>
#include <span>

namespace firmlink::testing {

inline std::uint32_t Crc32Mpeg2(std::uint32_t initial, std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = initial;
  for (std::uint8_t byte : bytes) {
    crc ^= static_cast<std::uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ 0x04C11DB7U : crc << 1;
    }
  }
  return crc;
}

}  // namespace firmlink::testing
