// Standard output that cannot be written: the run does all it was asked, then says in one line
// that its output was lost, and a run that ended as asked exits 74.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

constexpr const char* kFull = "cannot write to standard output: No space left on device\n";
constexpr const char* kClosed = "cannot write to standard output: Bad file descriptor\n";

struct LostOutput {
  const char* name;
  const std::string* program;
  std::vector<std::string> args;
  const char* redirection;  // of the shell that starts the program
  int status;
  std::string err;  // all of standard error
  bool upgraded;    // the report log holds the whole transfer and the leave report last
};

// Runs the program from a shell that points its standard output elsewhere first.
ProcessResult RunRedirected(const std::string& program, const std::vector<std::string>& args,
                            const std::string& redirection) {
  std::vector<std::string> words = {"-c", "exec \"$0\" \"$@\" " + redirection, program};
  words.insert(words.end(), args.begin(), args.end());
  return RunProcess("/bin/sh", words);
}

TEST_F(FirmlinkRun, AnOutputThatCannotBeWrittenIsToldAtTheEndAndTheRunStillDoesItsWork) {
  WriteImage();
  const std::vector<std::string> upgrade = {
      "--headless", "--simulate=latency=none", "--image", "demo.bin", "--upgrade", "--report-log",
      "run.log"};
  std::vector<std::string> json = upgrade;
  json.push_back("--json");
  std::vector<std::string> failing = upgrade;
  failing[1] = "--simulate=latency=none,fail-at=2";
  const std::string firmlink = "firmlink: ";
  const LostOutput cases[] = {
      {"batch upgrade, JSON, full disk", &kFirmlink, json, ">/dev/full", 74, firmlink + kFull,
       true},
      {"batch upgrade, text, output closed", &kFirmlink, upgrade, ">&-", 74, firmlink + kClosed,
       true},
      {"check only, full disk",
       &kFirmlink,
       {"--simulate=latency=none", "--image", "demo.bin", "--check-only"},
       ">/dev/full",
       74,
       firmlink + kFull,
       false},
      {"device list, full disk",
       &kFirmlink,
       {"--list", "--simulate"},
       ">/dev/full",
       74,
       firmlink + kFull,
       false},
      {"help, full disk", &kFirmlink, {"--help"}, ">/dev/full", 74, firmlink + kFull, false},
      // the run's own failure is the news; the lost output is told after it
      {"failed upgrade, full disk", &kFirmlink, failing, ">/dev/full", 1,
       "firmlink: Communication error: Uploading is failed, please try again Device "
       "\"NV00000001\" was failed to upgraded from version \"01.00.00\" to \"02.00.00\".\n" +
           firmlink + kFull,
       false},
      {"image described, full disk",
       &kImageTool,
       {"--info", "demo.bin"},
       ">/dev/full",
       1,
       std::string("firmlink-image: ") + kFull,
       false},
  };
  for (const LostOutput& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("run.log");
    const ProcessResult run = RunRedirected(*c.program, c.args, c.redirection);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    if (!c.upgraded) continue;
    // every line a report: no printed text landed in the log through a closed descriptor
    const std::vector<LogLine> log = ReadReportLog("run.log");
    const auto dataReports = std::count_if(log.begin(), log.end(), [](const LogLine& line) {
      return line.direction == '>' && line.bytes.substr(0, 2) == "02";
    });
    EXPECT_EQ(dataReports, kDataReports);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().bytes.substr(0, 11), "01 04 ff ff");
  }
}

}  // namespace
}  // namespace firmlink::test
