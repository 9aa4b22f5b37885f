// The counted waits as tests run them. A wait that the device answers must never run out, however
// busy the machine: its outer limit is the largest count. A wait meant to run out is scaled down
// from the real counts. The real counts themselves are proved in tests/link/wait_test.cpp.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>

#include "link/wait_table.h"

namespace firmlink::test {

// Every use of the counted waits, for tests that go through all six.
inline constexpr WaitUse kAllWaitUses[] = {WaitUse::kIdentify,         WaitUse::kCheckAfterSearch,
                                           WaitUse::kCheckAfterBrowse, WaitUse::kCheckAtUpgrade,
                                           WaitUse::kTransferStart,    WaitUse::kBlockAck};
// A byte no wait awaits: a device that never answers leaves it there.
inline constexpr std::uint8_t kNeverAwaited = 0xFF;

inline WaitTable PatientWaits() {
  WaitTable table = kWaitTable;
  for (WaitLimits& row : table) row.outerLimit = std::numeric_limits<std::uint32_t>::max();
  return table;
}

// The given uses run out after `inner` x their real outer limit failed tests.
inline void ScaleDown(WaitTable& table, std::initializer_list<WaitUse> uses,
                      std::uint32_t inner = 20'000) {
  for (WaitUse use : uses) {
    const auto at = static_cast<std::size_t>(use);
    table[at] = kWaitTable[at];
    table[at].innerLimit = inner;
  }
}

}  // namespace firmlink::test
