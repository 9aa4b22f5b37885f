// The six waits on a byte of InputReport, each with its counted limits. The limits are counts of
// failed tests, not durations; LinkState::Waits points here except in tests that scale them down.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace firmlink {

enum class WaitUse : std::uint8_t {
  kIdentify,
  kCheckAfterSearch,
  kCheckAfterBrowse,
  kCheckAtUpgrade,
  kTransferStart,
  kBlockAck,
  kCount,
};

// When a wait looks at its abort test: before or after it counts the failed test.
enum class AbortCheck : std::uint8_t { kNone, kBeforeCounting, kAfterCounting };

struct WaitLimits {
  std::size_t byteIndex;
  std::uint8_t awaited;  // kBlockAck awaits the block's sequence number instead
  std::uint32_t innerLimit;
  std::uint32_t outerLimit;
  bool pumps;
  AbortCheck abort;
};

using WaitTable = std::array<WaitLimits, static_cast<std::size_t>(WaitUse::kCount)>;

inline constexpr WaitTable kWaitTable = {{
    {0, 8, 0x0FFFFFFF, 1, false, AbortCheck::kNone},            // identify reply
    {1, 1, 0xFFFFF, 20, true, AbortCheck::kNone},               // check after the automatic search
    {1, 1, 0xFFFFF, 20, true, AbortCheck::kNone},               // check after Browse
    {1, 1, 0xFFFFF, 100, true, AbortCheck::kNone},              // check at Upgrade
    {1, 1, 0xFFFFFF, 22, true, AbortCheck::kBeforeCounting},    // start of transfer
    {2, 0, 0x0FFFFFFF, 10, false, AbortCheck::kAfterCounting},  // block acknowledgement
}};

inline const WaitLimits& Limits(const WaitTable& table, WaitUse use) {
  return table[static_cast<std::size_t>(use)];
}

}  // namespace firmlink
