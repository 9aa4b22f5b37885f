// The station's events as the line sees them without a terminal: one text line per event, or with
// --json one JSON object per line, each with its port and serial.
#pragma once

#include <string>

#include "station/pinned_image.h"
#include "station/station_events.h"

namespace firmlink::station {

// The line, without its line end.
std::string EventLine(const StationEvent& event, bool json);

// The first line: what every device of this station is flashed with.
std::string ImageLine(const PinnedImage& image, bool json);

}  // namespace firmlink::station
