// BlockCrc, four bits per step through a 16-entry table that the compiler builds.
#include "link/block_crc.h"

#include <array>

namespace firmlink {
namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7;

// Entry n is the register after n, placed in the top four bits, has been shifted out.
constexpr std::array<std::uint32_t, 16> MakeNibbleTable() {
  std::array<std::uint32_t, 16> table{};
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    std::uint32_t c = n << 28;
    for (int bit = 0; bit < 4; ++bit) {
      c = (c & 0x80000000U) != 0 ? (c << 1) ^ kPolynomial : c << 1;
    }
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 16> kNibbleTable = MakeNibbleTable();
static_assert(kNibbleTable[1] == kPolynomial);
static_assert(kNibbleTable[15] == 0x384FBDBD);

}  // namespace

std::uint32_t CrcOverWords(std::uint32_t initial, std::span<const std::uint32_t> words) {
  std::uint32_t c = initial;
  for (std::uint32_t word : words) {
    c ^= word;
    for (int step = 0; step < 8; ++step) c = (c << 4) ^ kNibbleTable[c >> 28];
  }
  return c;
}

std::uint32_t BlockCrc(std::uint32_t initial, std::span<const std::uint32_t, kBlockWords> words) {
  return CrcOverWords(initial, words);
}

}  // namespace firmlink
