// Replay: the device side of a recorded report log. Each host report is matched against the next
// one the recording holds and answered with the device reports recorded after it; at the first
// report the recording does not hold there, the device falls silent for good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/recording.h"

namespace firmlink::sim {

class Replay {
 public:
  struct Answer {
    std::vector<std::vector<std::uint8_t>> replies;
    // Set once, for the report where the run left the recording: where and how the two differ.
    std::optional<std::string> divergence;
  };

  explicit Replay(std::shared_ptr<const Recording> recording) : recording_(std::move(recording)) {}

  // Identify, check, start and leave reports match by their command, data reports by their number
  // in the transfer; a match must then hold the same bytes.
  Answer Take(std::span<const std::uint8_t> report);

 private:
  std::shared_ptr<const Recording> recording_;
  std::size_t next_ = 0;           // the next recorded report, always a host report or the end
  std::uint32_t dataReports_ = 0;  // matched data reports since the last start
  bool diverged_ = false;
};

// What a host report is, for matching and for the divergence line: "identify report",
// "data report 3", "report 07" and so on. dataNumber counts the transfer's data reports from 1.
std::string ReportName(std::span<const std::uint8_t> report, std::uint32_t dataNumber);

}  // namespace firmlink::sim
