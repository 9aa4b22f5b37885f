// --sim-log: one line per report exchanged with simulated devices, "> " host to device or "< "
// device to host, then the report's bytes in lower-case hex separated by single blanks.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

namespace firmlink::app {

std::string ReportLine(bool hostToDevice, std::span<const std::uint8_t> report);

class SimLog {
 public:
  // Appends to path; check IsOpen.
  explicit SimLog(const std::string& path) : out_(path, std::ios::app) {}
  bool IsOpen() const { return out_.is_open(); }
  // From the bus's report hook, one thread at a time.
  void Write(bool hostToDevice, std::span<const std::uint8_t> report);

 private:
  std::ofstream out_;
};

}  // namespace firmlink::app
