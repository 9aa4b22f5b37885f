/*
 * Copies the link layer's wait table and adjusts the copy for one run, leaving kWaitTable
 * unchanged.
 */
#include "app/counted_waits.h"

#include <algorithm>

namespace firmlink::app {

WaitTable CountedWaits(const CommandLine& line) {
  WaitTable table = kWaitTable;
  for (WaitLimits& row : table) {
    // Integer division can reach 0, so the result is raised to 1: a limit of 50 divided by 100
    // becomes 1. A divisor of 0 counts as 1.
    row.innerLimit = std::max(row.innerLimit / std::max(line.waitDivisor, 1U), 1U);
    if (line.spinWaits) row.sleeps = false;
  }
  return table;
}

}  // namespace firmlink::app
