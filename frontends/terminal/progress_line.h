// The transfer's progress as one terminal line: a bar that takes the width the figures leave, the
// percentage, the rate in kB/s and the time left, never wider than the terminal.
#pragma once

#include <string>

namespace firmlink::frontends {

struct ProgressFigures {
  int percent = 0;
  int reportsSent = 0;   // data reports the device has taken, 1008 payload bytes each
  int reportsTotal = 0;  // of the transfer
  double seconds = 0;    // since the transfer started
};

// The line without its carriage return, at most columns - 1 characters, so that the cursor never
// wraps to a new line; the bar goes first when the terminal is narrow, then the figures from the
// right.
std::string ProgressLine(const ProgressFigures& figures, int columns);

}  // namespace firmlink::frontends
