// A recorded report log read back for replay: every host report and device report it holds, in
// order, with the line each came from. Note lines ("MS # text") are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace firmlink::sim {

// Recordings larger than this are refused rather than held in memory.
inline constexpr std::size_t kRecordingMaxBytes = 64 * 1024 * 1024;

class Recording {
 public:
  struct Report {
    bool hostToDevice;
    std::size_t line;  // from 1
    std::size_t offset;
    std::size_t length;
  };

  // Reads the lines "MS > HEX", "MS < HEX" and "MS # TEXT" (MS: decimal digits, HEX: bytes as two
  // hex digits each, single blanks between); empty lines are skipped and a line may end in CR.
  // The first report must be the host's, a host report may be at most kOutputReportBytes and a
  // device report kInputReportBytes long. Throws std::invalid_argument naming the line.
  static Recording Parse(std::string_view text);
  // Parse over a regular file of at most kRecordingMaxBytes. Throws std::invalid_argument with
  // the reason when it cannot be read or parsed.
  static Recording Read(const std::string& path);

  const std::vector<Report>& Reports() const { return reports_; }
  std::span<const std::uint8_t> Bytes(const Report& report) const {
    return std::span(bytes_).subspan(report.offset, report.length);
  }

 private:
  // all reports' bytes back to back, so that many short lines cost little beyond the file itself
  std::vector<std::uint8_t> bytes_;
  std::vector<Report> reports_;
};

}  // namespace firmlink::sim
