// BlockCrc: the checksum a data report carries over its 252 block words, a CRC-32 with the
// polynomial 0x04C11DB7 taken most significant bit first, without reflection or final XOR.
#pragma once

#include <cstdint>
#include <span>

#include "link/protocol.h"

namespace firmlink {

inline constexpr std::uint32_t kBlockCrcInitial = 0xFFFFFFFF;

// The CRC over any number of whole words, continuing from `initial`.
std::uint32_t CrcOverWords(std::uint32_t initial, std::span<const std::uint32_t> words);

// The CRC over the block words of a data report.
std::uint32_t BlockCrc(std::uint32_t initial, std::span<const std::uint32_t, kBlockWords> words);

}  // namespace firmlink
