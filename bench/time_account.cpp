// The account of a transfer's time per data report.
#include "bench/time_account.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace firmlink::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration span) {
  return std::chrono::duration<double, std::micro>(span).count();
}

}  // namespace

TimeAccount Account(const std::vector<sim::WireTiming>& timings,
                    const std::vector<Clock::time_point>& staged) {
  // Staging moments and timings are matched by index alone, so one extra or missing entry would
  // charge times to the wrong report, and staged[i + 1] below could run past the end.
  if (timings.size() != staged.size()) {
    throw std::runtime_error("the bus saw " + std::to_string(timings.size()) +
                             " reports written but " + std::to_string(staged.size()) +
                             " were staged");
  }
  TimeAccount account;
  // a data report's cycle runs from its write to the write of the report after it
  for (std::size_t i = 0; i + 1 < timings.size(); ++i) {
    // The last report has no following write to close its cycle, so it is left out of the sums and
    // the count.
    const sim::WireTiming& report = timings[i];
    if (!report.data || !report.answered) continue;
    // The reply can be delivered only once it is both ready and asked for. Ready at 100 us, asked
    // at 130 and delivered at 135 gives readLate 30 and deviceLate 5; asked at 90 instead,
    // readLate is 0 and deviceLate 35.
    const Clock::time_point askedOrReady = std::max(report.asked, report.ready);
    account.wire += Micros(report.ready - report.written);
    account.readLate += Micros(askedOrReady - report.ready);
    account.deviceLate += Micros(report.delivered - askedOrReady);
    account.replyToStaged += Micros(staged[i + 1] - report.delivered);
    account.stagedToWritten += Micros(timings[i + 1].written - staged[i + 1]);
    ++account.reports;
  }
  // With no complete cycle the parts stay 0 instead of becoming NaN from 0 / 0.
  if (account.reports == 0) return account;
  const auto count = static_cast<double>(account.reports);
  for (double* part : {&account.wire, &account.deviceLate, &account.readLate,
                       &account.replyToStaged, &account.stagedToWritten}) {
    *part /= count;
  }
  return account;
}

}  // namespace firmlink::bench
