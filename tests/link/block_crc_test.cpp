// BlockCrc against its known values and against a bytewise CRC-32/MPEG-2.
#include "link/block_crc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "tests/link/crc_reference.h"

namespace firmlink {
namespace {

using testing::Crc32Mpeg2;

TEST(BlockCrcTest, GivesTheKnownValues) {
  const std::array<std::uint32_t, kBlockWords> zeros{};
  // A whole block of zeros does not give zero, because the CRC starts from a nonzero value.
  EXPECT_EQ(BlockCrc(kBlockCrcInitial, zeros), 0xF6401871U);

  const std::array<std::uint32_t, 1> word = {0x12345678};
  EXPECT_EQ(CrcOverWords(kBlockCrcInitial, word), 0xDF8A8A2BU);
}

// Checks the reference on its own, so that agreement with BlockCrc in the next test means more
// than two routines sharing a mistake.
TEST(BlockCrcTest, ReferenceGivesThePublishedCheckValue) {
  constexpr std::string_view kCheckInput = "123456789";
  const std::vector<std::uint8_t> bytes(kCheckInput.begin(), kCheckInput.end());
  EXPECT_EQ(Crc32Mpeg2(0xFFFFFFFF, bytes), 0x0376E6E7U);
}

// Each word enters most significant byte first, whatever the initial value.
TEST(BlockCrcTest, EqualsBytewiseCrcOverEachWordMostSignificantByteFirst) {
  std::mt19937 engine(20240611);
  auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // The first round uses the protocol's own initial value, the other seven random ones, so the
    // result cannot depend on a fixed start.
    const std::uint32_t initial = round == 0 ? kBlockCrcInitial : random();
    std::array<std::uint32_t, kBlockWords> words{};
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t& w : words) {
      w = random();
      // Shifts of 24, 16, 8 and 0 feed 0x12345678 as 12 34 56 78, whatever the host's byte order.
      for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(w >> shift));
    }
    EXPECT_EQ(BlockCrc(initial, words), Crc32Mpeg2(initial, bytes));
  }
}

}  // namespace
}  // namespace firmlink
