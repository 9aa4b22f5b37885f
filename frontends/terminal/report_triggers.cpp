// Counting data reports per transfer and firing the armed actions.
#include "frontends/terminal/report_triggers.h"

#include <utility>

#include "link/protocol.h"

namespace firmlink::frontends {

void ReportTriggers::Arm(std::uint32_t dataReport, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  armed_.push_back({dataReport, std::move(action)});
}

void ReportTriggers::OnReport(bool hostToDevice, std::span<const std::uint8_t> report) {
  if (!hostToDevice || report.size() < 2) return;
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex_);
    if (report[0] == REPORT_ID_COMMAND && report[1] == CMD_START_TRANSFER) {
      dataReports_ = 0;
      return;
    }
    if (report[0] != REPORT_ID_DATA) return;
    ++dataReports_;
    for (auto it = armed_.begin(); it != armed_.end();) {
      if (it->dataReport != dataReports_) {
        ++it;
        continue;
      }
      due.push_back(std::move(it->action));
      it = armed_.erase(it);
    }
  }
  // outside the lock: an action may arm another
  for (auto& action : due) action();
}

}  // namespace firmlink::frontends
