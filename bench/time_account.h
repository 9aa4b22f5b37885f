// Where a transfer's time goes, report by report: the wire, the simulated device's own lateness
// and the program's part, taken from the bus's timings and the moments reports were staged.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "sim/sim_bus.h"

namespace firmlink::bench {

// Mean microseconds per data report from one write to the next; the five parts add up to it.
struct TimeAccount {
  std::size_t reports = 0;
  double wire = 0;             // written to the end of the reply's time on the wire
  double deviceLate = 0;       // the reply delivered later than its wire time and the read allow
  double readLate = 0;         // the reply's wire time over before the reader asked for it
  double replyToStaged = 0;    // the reply delivered to the next report staged (window thread)
  double stagedToWritten = 0;  // that report staged to written (writer thread)

  double Program() const { return readLate + replyToStaged + stagedToWritten; }
};

// staged[i] is when the report behind timings[i] was staged. Throws std::runtime_error when the
// two do not pair up.
TimeAccount Account(const std::vector<sim::WireTiming>& timings,
                    const std::vector<std::chrono::steady_clock::time_point>& staged);

}  // namespace firmlink::bench
