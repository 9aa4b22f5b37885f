// The report log: every report of a run with its time, and only where the log can be kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using ::testing::HasSubstr;

TEST_F(FirmlinkRun, ReportLogTimesEveryReportOfABatchRunFromItsStart) {
  WriteImage();
  const ProcessResult run =
      RunProcess(kFirmlink, {"--simulate", "--upgrade", "--report-log", "reports.log"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<LogLine> log = ReadReportLog("reports.log");
  ASSERT_FALSE(log.empty());
  int dataReports = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (i > 0) {
      EXPECT_GE(log[i].milliseconds, log[i - 1].milliseconds) << "line " << i + 1;
    }
    if (log[i].direction == '>' && log[i].bytes.rfind("02 ", 0) == 0) ++dataReports;
  }
  EXPECT_EQ(dataReports, kDataReports);
  // the transfer runs at USB speed, so its reports cannot all share one millisecond
  EXPECT_GT(log.back().milliseconds, log.front().milliseconds);
  // the leave report is the last the host sends
  EXPECT_EQ(log.back().direction, '>');
}

struct LogTarget {
  const char* name;
  const char* path;
  int status;
  const char* err;
};

// A target that cannot take the log is refused before any device is touched; a write error later
// is told at once and the upgrade goes on.
const LogTarget kLogTargets[] = {
    {"FIFO", "fifo", 73,
     "firmlink: --report-log: fifo: not a regular file or a character device\n"},
    {"folder", ".", 73, "firmlink: --report-log: .: not a regular file or a character device\n"},
    {"the image itself", "demo.bin", 73,
     "firmlink: --report-log: demo.bin: it is the image file\n"},
    {"missing folder", "gone/reports.log", 73,
     "firmlink: --report-log: gone/reports.log: No such file or directory\n"},
    {"full device", "/dev/full", 74,
     "firmlink: --report-log: /dev/full: No space left on device; the run goes on without its "
     "log\n"},
};

TEST_F(FirmlinkRun, ReportLogGoesOnlyWhereItCanBeKept) {
  WriteImage();
  const std::vector<std::uint8_t> image = ReadBytes("demo.bin");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  for (const LogTarget& target : kLogTargets) {
    SCOPED_TRACE(target.name);
    const ProcessResult run = RunProcess(
        kFirmlink, {"--simulate", "--image", "demo.bin", "--upgrade", "--report-log", target.path});
    EXPECT_EQ(run.status, target.status) << run.err;
    EXPECT_EQ(run.err, target.err);
    EXPECT_EQ(ReadBytes("demo.bin"), image);
    if (target.status == 73) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_THAT(run.out, HasSubstr("was successfully upgraded"));
    }
  }
}

}  // namespace
}  // namespace firmlink::test
