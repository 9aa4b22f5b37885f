// Replaying a report log as a process: a run recorded against the simulated Norvane and replayed
// from its log ends the same way with the same reports, and a recording the run leaves says where.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/app/process.h"
#include "tests/support/test_image.h"

namespace firmlink::test {
namespace {

const std::string kFirmlink = FIRMLINK_BINARY;

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A log's lines without the time column and the note that starts the run (its time, its process),
// which no two runs share.
std::vector<std::string> Untimed(const std::string& path) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(path)) lines.push_back(line.substr(line.find(' ') + 1));
  EXPECT_TRUE(!lines.empty() && lines.front().rfind("# firmlink ", 0) == 0) << path;
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

std::string LastStatus(const std::string& out) {
  std::string last;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Last Status: ", 0) == 0) last = line;
  }
  return last;
}

class ReplayRun : public ::testing::Test {
 protected:
  // demo.bin, found by the automatic search and named by --image
  void WriteDemo(const std::string& version) {
    WriteImage("demo.bin", {version, 0, RandomBytes(20000, 5)});
  }
  // a script when given, else batch mode on demo.bin
  ProcessResult Run(const std::string& device, const std::string& script, const std::string& log) {
    std::vector<std::string> args = {"--simulate=" + device, "--report-log", log};
    if (script.empty()) {
      args.insert(args.end(), {"--image", "demo.bin", "--upgrade"});
    } else {
      std::ofstream("script.txt", std::ios::binary) << script;
      args.insert(args.end(), {"--script", "script.txt"});
    }
    return RunProcess(kFirmlink, args);
  }

  WorkingFolder folder;
};

struct Recorded {
  const char* name;
  const char* device;  // the simulated Norvane the run is recorded against
  const char* script;  // empty: batch mode
  int status;
  const char* lastStatus;
  // 0: every report the same. N: the same up to the device's answer to data report N. After a
  // cancel the program's own mailbox races: the leave report at close may be staged over the
  // abandoned data report before the writer thread has taken it, so what follows is not the
  // program's to repeat.
  int sameThroughDataReport;
};

// The reports up to the device's answer to data report n; all of them for 0.
std::vector<std::string> Through(std::vector<std::string> reports, int n) {
  if (n == 0) return reports;
  int dataReports = 0;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].rfind("> 02 ", 0) == 0) ++dataReports;
    if (dataReports == n && reports[i].rfind("< ", 0) == 0) {
      reports.resize(i + 1);
      return reports;
    }
  }
  return {};
}

const Recorded kRecorded[] = {
    {"success", "", "", 0,
     "Last Status: Device \"NV00000001\" was successfully upgraded from version \"01.00.00\" to "
     "\"02.00.00\".",
     0},
    {"failure at a data report", "fail-at=3", "", 1,
     "Last Status: Device \"NV00000001\" was failed to upgraded from version \"01.00.00\" to "
     "\"02.00.00\".",
     0},
    {"cancel", "", "on report 2 click Cancel\nclick Upgrade\n", 0,
     "Last Status: Device \"NV00000001\" was failed to upgraded from version \"01.00.00\" to "
     "\"02.00.00\".",
     2},
};

TEST_F(ReplayRun, ReplayEndsAsTheRecordedRunWithTheSameReports) {
  WriteDemo("02.00.00");
  for (const Recorded& recorded : kRecorded) {
    SCOPED_TRACE(recorded.name);
    std::remove("first.log");
    std::remove("second.log");
    const ProcessResult first = Run(recorded.device, recorded.script, "first.log");
    ASSERT_EQ(first.status, recorded.status) << first.err;
    EXPECT_EQ(LastStatus(first.out), recorded.lastStatus);

    const ProcessResult second = Run("replay=first.log", recorded.script, "second.log");
    EXPECT_EQ(second.status, first.status) << second.err;
    EXPECT_EQ(second.err, first.err);
    EXPECT_EQ(LastStatus(second.out), LastStatus(first.out));
    const std::vector<std::string> reports =
        Through(Untimed("first.log"), recorded.sameThroughDataReport);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(Through(Untimed("second.log"), recorded.sameThroughDataReport), reports);
  }
}

// Another image changes the check report, which the device then leaves unanswered as no-check
// does. (A data report left unanswered costs the transfer's long wait; the unit tests cover it.)
TEST_F(ReplayRun, RunThatLeavesTheRecordingFailsAsASilentDeviceAndTheLogSaysWhere) {
  WriteDemo("02.00.00");
  ASSERT_EQ(Run("", "", "first.log").status, 0);
  WriteDemo("03.00.00");
  const ProcessResult silent = Run("no-check", "", "silent.log");
  ASSERT_NE(silent.status, 0);

  const ProcessResult replayed = Run("replay=first.log", "", "second.log");
  EXPECT_EQ(replayed.status, silent.status) << replayed.err;
  EXPECT_EQ(replayed.err, silent.err);
  // the note follows the report it is about, and the device answers nothing after it
  const std::vector<std::string> log = Untimed("second.log");
  ASSERT_GE(log.size(), 4U);
  EXPECT_EQ(log[3],
            "# replay: the check report differs from line 4 of the recording at byte offset 29: "
            "33 where it holds 32");
  EXPECT_EQ(log[2].substr(0, 8), "> 01 03 ");
  for (std::size_t i = 4; i < log.size(); ++i) EXPECT_EQ(log[i].substr(0, 2), "> ") << i;
}

// The largest recording the option takes, and what a replay of a small one needs of the address
// space besides: about 115 MiB in the default build (mostly shared libraries and thread stacks),
// with room to spare for other builds.
constexpr std::size_t kLargeRecordingBytes = 64 * 1024 * 1024;
constexpr std::uint64_t kProgramAllowance = 160 * 1024 * 1024;

// firmlink with its address space limited to bytes: the shell sets the limit and becomes the
// program, which keeps it.
ProcessResult RunWithin(std::uint64_t bytes, const std::vector<std::string>& args) {
  std::vector<std::string> words = {
      "-c", "ulimit -v " + std::to_string(bytes / 1024) + " && exec \"$0\" \"$@\"", kFirmlink};
  words.insert(words.end(), args.begin(), args.end());
  return RunProcess("/bin/sh", words);
}

// The recorded run, then the shortest report lines there are, which the run never reaches, up to
// kLargeRecordingBytes: a recording of those costs what it costs per line.
void WriteLargeRecording(const std::string& recorded, const std::string& path) {
  std::string text;
  text.reserve(kLargeRecordingBytes);
  for (const std::string& line : Lines(recorded)) text += line + "\n";
  constexpr std::string_view kShortLine = "0 > 03\n";
  const std::string note = "0 # ";
  while (text.size() + kShortLine.size() + note.size() + 1 <= kLargeRecordingBytes) {
    text += kShortLine;
  }
  text += note + std::string(kLargeRecordingBytes - text.size() - note.size() - 1, 'x') + "\n";
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(ReplayRun, ALargeRecordingOfShortLinesIsHeldWithinTwiceItsSize) {
  // a sanitizer reserves far more address space than any limit here
  if (FIRMLINK_SANITIZED) GTEST_SKIP() << "the address-space limit holds in the plain builds";
  WriteDemo("02.00.00");
  ASSERT_EQ(Run("", "", "first.log").status, 0);
  WriteLargeRecording("first.log", "large.log");
  ASSERT_EQ(std::filesystem::file_size("large.log"), kLargeRecordingBytes);

  const ProcessResult replayed =
      RunWithin(2 * kLargeRecordingBytes + kProgramAllowance,
                {"--simulate=replay=large.log", "--image", "demo.bin", "--upgrade"});
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(LastStatus(replayed.out),
            "Last Status: Device \"NV00000001\" was successfully upgraded from version "
            "\"01.00.00\" to \"02.00.00\".");
}

}  // namespace
}  // namespace firmlink::test
