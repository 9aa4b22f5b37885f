// SIGINT, SIGTERM and SIGHUP close the window as its close box does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using ::testing::HasSubstr;

struct Interruption {
  const char* name;
  std::vector<std::string> args;  // besides --sim-log
  std::string printed;            // the signals are sent once this is on standard output
  std::vector<int> signals;
  int status;
  bool closes;      // the close runs to its end
  bool inTransfer;  // data reports went out
};

// 200 whole blocks, sent at the speed of the wire: the signals come long before the last report.
constexpr int kLongPayloadBytes = 200 * 1008;
constexpr int kLongDataReports = 201;

const std::vector<std::string> kBatchUpgrade = {"--headless", "--simulate", "--image", "demo.bin",
                                                "--upgrade"};
const Interruption kInterruptions[] = {
    {"SIGINT in a transfer", kBatchUpgrade, "\nProgress: 20 %\n", {SIGINT}, 130, true, true},
    {"SIGTERM in a transfer", kBatchUpgrade, "\nProgress: 20 %\n", {SIGTERM}, 143, true, true},
    {"SIGHUP to the idle dialog",
     {"--headless", "--simulate"},
     std::string("\nMessage: ") + kUpgradePrompt + "\n",
     {SIGHUP},
     129,
     true,
     false},
    // the first signal starts the close; the second ends the run at once, with its own status
    {"a second signal while closing",
     kBatchUpgrade,
     "\nProgress: 20 %\n",
     {SIGINT, SIGTERM},
     143,
     false,
     true},
};

// The signals close the window as its close box does, also in the middle of a transfer, which then
// ends as a failure; the device is told to leave, and after that it is sent nothing.
TEST_F(FirmlinkRun, SignalsCloseTheWindowAndGiveTheExitStatus) {
  WriteImage(kLongPayloadBytes);
  for (const Interruption& interruption : kInterruptions) {
    SCOPED_TRACE(interruption.name);
    std::remove("sim.log");
    std::vector<std::string> args = interruption.args;
    args.insert(args.end(), {"--sim-log", "sim.log"});
    RunningProcess process(kFirmlink, args);
    ASSERT_TRUE(process.ReadUntil(interruption.printed));
    for (const int signal : interruption.signals) process.Signal(signal);
    const ProcessResult run = process.Finish();
    EXPECT_EQ(run.status, interruption.status) << run.err;
    if (!interruption.closes) continue;
    // the progress line too ends with a line break
    EXPECT_TRUE(run.out.ends_with("\n"));

    std::vector<std::string> sent;
    for (const LogLine& line : ReadReportLog("sim.log")) {
      if (line.direction == '>') sent.push_back("> " + line.bytes.substr(0, 11));
    }
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "> 01 04 ff ff");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "> 01 04 ff ff"), 1);
    const auto dataReports = std::count_if(sent.begin(), sent.end(), [](const std::string& line) {
      return line.starts_with("> 02 ");
    });
    if (interruption.inTransfer) {
      EXPECT_GT(dataReports, 0);
      EXPECT_LT(dataReports, kLongDataReports);
      EXPECT_THAT(run.out,
                  HasSubstr("\nLast Status: Device \"NV00000001\" was failed to upgraded"));
    } else {
      EXPECT_EQ(dataReports, 0);
    }
  }
}

}  // namespace
}  // namespace firmlink::test
