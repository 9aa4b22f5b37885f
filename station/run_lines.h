// What the station reads from each run's JSON Lines: its progress and its outcome object.
#pragma once

#include <optional>
#include <string>

#include "station/station_core.h"

namespace firmlink::station {

struct RunLine {
  std::optional<int> percent;     // a progress event
  std::optional<RunEnd> outcome;  // the outcome event, outcomeJson the line itself
};

// Any other line, or one that is not JSON, reads as neither.
RunLine ReadRunLine(const std::string& line);

}  // namespace firmlink::station
