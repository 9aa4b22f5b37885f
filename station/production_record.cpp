// The production record's CSV; see production_record.h.
#include "station/production_record.h"

#include <cstdio>
#include <iterator>

#include "platform/text_encoding.h"

namespace firmlink::station {
namespace {

// Builds the record as CSV text; writing it to a file is left to the caller. RecordText turns the
// values into strings, passes them through CsvField and joins them with commas, while RecordHeader
// names the same columns. A value that is not known stays an empty field, so the columns never
// shift.
constexpr std::string_view kLineEnd = "\r\n";

std::string Seconds(double seconds) {
  char text[32];
  // Milliseconds are kept: 12.3456 becomes 12.346.
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

std::string RecordHeader() {
  // These twelve names must stay in the order of the fields array in RecordText.
  return "time_utc,host,port,label,serial,device_version,image_version,image_sha256,result,exit,"
         "seconds,report_log" +
         std::string(kLineEnd);
}

std::string CsvField(std::string_view text) {
  const std::string shown = platform::PrintableText(text);
  // Tested on the shown text, where a line break is already an escape and so needs no quoting.
  const bool quoted = shown.find_first_of(",\"") != std::string::npos ||
                      (!shown.empty() && (shown.front() == ' ' || shown.back() == ' '));
  if (!quoted) return shown;
  std::string field = "\"";
  for (const char c : shown) {
    // The text a"b comes out as "a""b".
    if (c == '"') field += '"';
    field += c;
  }
  return field + '"';
}

std::string RecordText(const RecordContext& context, const RecordLine& line,
                       const std::string& utcTime, const std::string& reportLog) {
  // label stays empty until ports can be given labels
  const std::string fields[] = {utcTime,
                                context.host,
                                line.port,
                                std::string(),
                                line.serial,
                                line.deviceVersion,
                                context.imageVersion,
                                context.imageSha256,
                                line.result,
                                line.exit ? std::to_string(*line.exit) : std::string(),
                                line.seconds ? Seconds(*line.seconds) : std::string(),
                                reportLog};
  std::string text = CsvField(fields[0]);
  for (std::size_t i = 1; i < std::size(fields); ++i) text += ',' + CsvField(fields[i]);
  return text + std::string(kLineEnd);
}

}  // namespace firmlink::station
