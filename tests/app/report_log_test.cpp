// The report log: every report of a run with its time, and only where the log can be kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/app/file_size_limit.h"
#include "tests/app/firmlink_run.h"
#include "tests/app/pty_process.h"

namespace firmlink::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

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
     "firmlink: --report-log: fifo: not a regular file, a terminal or a sink such as /dev/null\n"},
    {"folder", ".", 73,
     "firmlink: --report-log: .: not a regular file, a terminal or a sink such as /dev/null\n"},
    {"the image itself", "demo.bin", 73,
     "firmlink: --report-log: demo.bin: it is the image file\n"},
    {"missing folder", "gone/reports.log", 73,
     "firmlink: --report-log: gone/reports.log: No such file or directory\n"},
    {"full device", "/dev/full", 74,
     "firmlink: --report-log: /dev/full: No space left on device; the run goes on without its "
     "log\n"},
    {"sink", "/dev/null", 0, ""},
    // a device that is neither a terminal nor a sink, though it takes writes
    {"random device", "/dev/urandom", 73,
     "firmlink: --report-log: /dev/urandom: not a regular file, a terminal or a sink such as "
     "/dev/null\n"},
    // the kernel's files take a line as a command (this one renames the process), also when a
    // link in another filesystem leads there
    {"file of /proc", "/proc/self/comm", 73,
     "firmlink: --report-log: /proc/self/comm: it is on the kernel's proc filesystem\n"},
    {"link to a file of /proc", "comm.log", 73,
     "firmlink: --report-log: comm.log: it is on the kernel's proc filesystem\n"},
};

TEST_F(FirmlinkRun, ReportLogGoesOnlyWhereItCanBeKept) {
  WriteImage();
  const std::vector<std::uint8_t> image = ReadBytes("demo.bin");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  std::filesystem::create_symlink("/proc/self/comm", "comm.log");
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

// A setting of the kernel that only root may write; the link case above shows a user's run the
// same.
TEST_F(FirmlinkRun, ARootRunWritesNoKernelSetting) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write /proc/sys; the /proc rows above hold";
  WriteImage();
  const ProcessResult run = RunProcess(kFirmlink, {"--simulate", "--image", "demo.bin", "--upgrade",
                                                   "--report-log", "/proc/sys/kernel/ns_last_pid"});
  EXPECT_EQ(run.status, 73) << run.err;
  EXPECT_EQ(run.err,
            "firmlink: --report-log: /proc/sys/kernel/ns_last_pid: it is on the kernel's proc "
            "filesystem\n");
}

// firmlink on a terminal that shows its standard error too, as a technician runs it.
std::vector<std::string> OnTerminal(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" 2>&1", kFirmlink};
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// A log that reaches the file-size limit (ulimit -f) mid-transfer: the program is not ended by
// SIGXFSZ, the transfer goes on, the warning stands on a line of its own below the progress bar,
// and the log keeps whole lines only. The next run appends below, also after a line that an older
// run left unended.
TEST_F(FirmlinkRun, AReportLogAtItsFileSizeLimitKeepsWholeLinesAndTheScreenUntorn) {
  WriteImage();
  ASSERT_EQ(RunProcess(kFirmlink, {"--simulate=latency=none", "--image", "demo.bin", "--upgrade",
                                   "--report-log", "whole.log"})
                .status,
            0);
  // half way through the transfer's lines, and inside one of them
  const auto limit = static_cast<rlim_t>(std::filesystem::file_size("whole.log") / 2 + 7);
  const std::vector<std::string> args = {"--simulate", "--image",      "demo.bin",
                                         "--upgrade",  "--report-log", "torn.log"};
  std::optional<PtyProcess> firmlink;
  {
    const FileSizeLimit limited(limit, FileSizeLimit::Signal::kAsItIs);
    firmlink.emplace("/bin/sh", OnTerminal(args), 100);
  }
  EXPECT_EQ(firmlink->Wait(), 74);
  const std::string& screen = firmlink->Output();
  const std::string warning =
      "firmlink: --report-log: torn.log: File too large; the run goes on without its log";
  const std::size_t at = screen.find(warning);
  ASSERT_NE(at, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(at - 2, 2), "\r\n") << screen;
  EXPECT_THAT(screen, HasSubstr("was successfully upgraded"));

  const std::vector<std::uint8_t> torn = ReadBytes("torn.log");
  EXPECT_LE(torn.size(), limit);
  ASSERT_FALSE(torn.empty());
  EXPECT_EQ(torn.back(), '\n');
  EXPECT_FALSE(ReadReportLog("torn.log").empty());

  // a line cut off by an older run that was killed, then a run without the limit
  std::ofstream("torn.log", std::ios::app) << "5 > 01 02";
  ASSERT_EQ(RunProcess(kFirmlink, args).status, 0);
  const std::vector<std::uint8_t> appended = ReadBytes("torn.log");
  const std::vector<std::string> lines = Lines(std::string(appended.begin(), appended.end()));
  const auto cut = std::find(lines.begin(), lines.end(), "5 > 01 02");
  ASSERT_NE(cut, lines.end());
  ASSERT_NE(cut + 1, lines.end());
  EXPECT_THAT(*(cut + 1), MatchesRegex("[0-9]+ # firmlink [0-9.]+, run started [0-9-]+T[0-9:]+Z, "
                                       "process [0-9]+, device any on the simulated bus"));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find(" # firmlink ") != std::string::npos;
                          }),
            2);
  EXPECT_FALSE(ReadReportLog("torn.log").empty());
}

}  // namespace
}  // namespace firmlink::test
