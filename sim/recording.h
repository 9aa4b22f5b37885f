// A recorded report log read back for replay: every host report and device report it holds, in
// order, with the line each came from. Note lines ("MS # text") are skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace firmlink::sim {

// Recordings larger than this are refused rather than held in memory.
inline constexpr std::size_t kRecordingMaxBytes = 64 * 1024 * 1024;

class Recording {
 public:
  // Reads the lines "MS > HEX", "MS < HEX" and "MS # TEXT" (MS: decimal digits, HEX: bytes as two
  // hex digits each, single blanks between); empty lines are skipped and a line may end in CR.
  // The first report must be the host's, a host report may be at most kOutputReportBytes and a
  // device report kInputReportBytes long, and the text at most kRecordingMaxBytes. Throws
  // std::invalid_argument naming the line.
  static Recording Parse(std::string text);
  // Parse over a regular file. Throws std::invalid_argument with the reason when it cannot be
  // read or parsed.
  static Recording Read(const std::string& path);

  // The reports, counted from 0.
  std::size_t Size() const { return starts_.size(); }
  bool HostToDevice(std::size_t report) const { return text_[starts_[report]] == '>'; }
  std::vector<std::uint8_t> Bytes(std::size_t report) const;
  // The report's line, from 1. It counts the lines before it, so it is for messages.
  std::size_t Line(std::size_t report) const;

 private:
  // The text as read and where each report's direction stands in it: a report is decoded when it
  // is asked for, so that a recording of many short lines costs little beyond the file itself.
  std::string text_;
  std::vector<std::uint32_t> starts_;
};

}  // namespace firmlink::sim
