// The script's "on report N": counts the data reports that simulated devices receive within each
// transfer and fires the actions armed for a count, on the thread that delivered the report.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace firmlink::frontends {

class ReportTriggers {
 public:
  // Any thread. action runs once, when data report dataReport (from 1) of a transfer arrives.
  void Arm(std::uint32_t dataReport, std::function<void()> action);
  // The simulated bus's report hook: a start report begins a new count.
  void OnReport(bool hostToDevice, std::span<const std::uint8_t> report);

 private:
  struct Armed {
    std::uint32_t dataReport;
    std::function<void()> action;
  };

  std::mutex mutex_;  // guards everything below
  std::uint32_t dataReports_ = 0;
  std::vector<Armed> armed_;
};

}  // namespace firmlink::frontends
