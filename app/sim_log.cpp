// The report lines of --sim-log.
#include "app/sim_log.h"

namespace firmlink::app {

std::string ReportLine(bool hostToDevice, std::span<const std::uint8_t> report) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string line(1, hostToDevice ? '>' : '<');
  line.reserve(1 + 3 * report.size());
  for (std::uint8_t byte : report) {
    line.push_back(' ');
    line.push_back(kDigits[byte >> 4]);
    line.push_back(kDigits[byte & 0x0F]);
  }
  return line;
}

void SimLog::Write(bool hostToDevice, std::span<const std::uint8_t> report) {
  // flushed per line: a run that is interrupted still leaves every report it exchanged
  out_ << ReportLine(hostToDevice, report) << std::endl;
}

}  // namespace firmlink::app
