// The six waits on a byte of InputReport, each with its counted limits. The limits are counts of
// failed tests, not durations; LinkState::Waits points here except in tests that scale them down
// and runs with --short-waits or --spin-waits.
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
  // Whether the wait may sleep through its quiet spins and count them afterwards (link/wait.h).
  bool sleeps;
};

using WaitTable = std::array<WaitLimits, static_cast<std::size_t>(WaitUse::kCount)>;

// Every use may sleep: a spin can only stop being quiet through the reader storing a report or,
// where the use pumps, a window message, and both wake the sleep. Their abort tests (a cancel, a
// device gone, a close) and per-spin actions (the block's progress step) look only at what the
// window thread's own handlers change, and those run only inside a pump, never during a sleep.
inline constexpr WaitTable kWaitTable = {{
    {0, 8, 0x0FFFFFFF, 1, false, AbortCheck::kNone, true},            // identify reply
    {1, 1, 0xFFFFF, 20, true, AbortCheck::kNone, true},               // check after the search
    {1, 1, 0xFFFFF, 20, true, AbortCheck::kNone, true},               // check after Browse
    {1, 1, 0xFFFFF, 100, true, AbortCheck::kNone, true},              // check at Upgrade
    {1, 1, 0xFFFFFF, 22, true, AbortCheck::kBeforeCounting, true},    // start of transfer
    {2, 0, 0x0FFFFFFF, 10, false, AbortCheck::kAfterCounting, true},  // block acknowledgement
}};

inline const WaitLimits& Limits(const WaitTable& table, WaitUse use) {
  return table[static_cast<std::size_t>(use)];
}

}  // namespace firmlink
