// The production record's lines: RFC 4180 CSV, one line per flashing attempt or refusal, each a
// single physical line whatever its fields hold, so that a reader line by line and a CSV reader
// agree on every record.
#pragma once

#include <string>
#include <string_view>

#include "station/station_events.h"

namespace firmlink::station {

// What every line of one station shares.
struct RecordContext {
  std::string host;
  std::string imageVersion;
  std::string imageSha256;
};

// The header line, with its line end.
std::string RecordHeader();

// One field: control characters shown as \xNN (as the terminal shows them), then quoted when it
// holds a comma, a quote or a blank at either end, quotes doubled.
std::string CsvField(std::string_view text);

// The line for `line`, written at utcTime (ISO 8601), with its CRLF line end. reportLog is the
// report log's file name, empty when the station keeps none.
std::string RecordText(const RecordContext& context, const RecordLine& line,
                       const std::string& utcTime, const std::string& reportLog);

}  // namespace firmlink::station
