// Answering from a recording, and saying in one line where a run leaves it.
#include "sim/replay.h"

#include <algorithm>
#include <cstdio>

#include "link/protocol.h"

namespace firmlink::sim {

namespace {

std::string Hex(std::uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>(byte));
  return text;
}

bool IsStart(std::span<const std::uint8_t> report) {
  return report.size() > 1 && report[0] == REPORT_ID_COMMAND && report[1] == CMD_START_TRANSFER;
}

// The number of data reports in the transfer once `report` is sent after `before` of them.
std::uint32_t DataReportsAfter(std::span<const std::uint8_t> report, std::uint32_t before) {
  if (IsStart(report)) return 0;
  if (!report.empty() && report[0] == REPORT_ID_DATA) return before + 1;
  return before;
}

// How two reports of the same name differ, for the divergence line.
std::string Difference(std::span<const std::uint8_t> sent, std::span<const std::uint8_t> held) {
  const auto [s, h] = std::ranges::mismatch(sent, held);
  if (s != sent.end() && h != held.end()) {
    return "at byte offset " + std::to_string(s - sent.begin()) + ": " + Hex(*s) +
           " where it holds " + Hex(*h);
  }
  return "in length: " + std::to_string(sent.size()) + " bytes where it holds " +
         std::to_string(held.size());
}

}  // namespace

std::string ReportName(std::span<const std::uint8_t> report, std::uint32_t dataNumber) {
  if (report.empty()) return "an empty report";
  if (report[0] == REPORT_ID_DATA) return "data report " + std::to_string(dataNumber);
  if (report[0] != REPORT_ID_COMMAND) return "a report with id " + Hex(report[0]);
  if (report.size() < 2) return "a command report without a command";
  switch (report[1]) {
    case CMD_IDENTIFY:
      return "the identify report";
    case CMD_CHECK_IMAGE:
      return "the check report";
    case CMD_START_TRANSFER:
      return "the start report";
    case CMD_LEAVE:
      return "the leave report";
    default:
      return "command " + Hex(report[1]);
  }
}

Replay::Answer Replay::Take(std::span<const std::uint8_t> report) {
  if (diverged_) return {};
  const Recording& recording = *recording_;
  const std::uint32_t number = DataReportsAfter(report, dataReports_);
  const std::string name = ReportName(report, number);
  Answer answer;
  if (next_ == recording.Size()) {
    diverged_ = true;
    answer.divergence = "replay: the program sent " + name + " after the recording's end";
    return answer;
  }
  const std::vector<std::uint8_t> held = recording.Bytes(next_);
  // only a divergence tells the line: finding it reads the recording up to there
  const auto where = [&] {
    return "line " + std::to_string(recording.Line(next_)) + " of the recording";
  };
  // reports before this one matched, so both sides count the same data reports so far
  const std::string heldName = ReportName(held, DataReportsAfter(held, dataReports_));
  if (heldName != name) {
    diverged_ = true;
    answer.divergence =
        "replay: the program sent " + name + " where " + where() + " holds " + heldName;
    return answer;
  }
  if (!std::ranges::equal(report, held)) {
    diverged_ = true;
    answer.divergence =
        "replay: " + name + " differs from " + where() + " " + Difference(report, held);
    return answer;
  }
  dataReports_ = number;
  for (++next_; next_ < recording.Size() && !recording.HostToDevice(next_); ++next_) {
    answer.replies.push_back(recording.Bytes(next_));
  }
  return answer;
}

}  // namespace firmlink::sim
