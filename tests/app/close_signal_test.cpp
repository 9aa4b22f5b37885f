// SIGINT, SIGTERM and SIGHUP close the window as its close box does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/firmlink_run.h"
#include "tests/app/pty_process.h"

namespace firmlink::test {
namespace {

using ::testing::HasSubstr;

struct Interruption {
  const char* name;
  std::vector<std::string> args;  // besides --sim-log
  std::string printed;            // the signals are sent once this is on standard output
  std::vector<int> signals;
  int status;
  bool closes;           // the close runs to its end
  bool inTransfer;       // data reports went out
  std::string err = {};  // standard error, when the close runs to its end
};

const std::string kNotFinished =
    ": the upgrade did not finish. Device \"NV00000001\" was failed to upgraded from version "
    "\"01.00.00\" to \"02.00.00\".\n";

// 200 whole blocks, sent at the speed of the wire: the signals come long before the last report.
constexpr int kLongPayloadBytes = 200 * 1008;
constexpr int kLongDataReports = 201;

const std::vector<std::string> kBatchUpgrade = {"--headless", "--simulate", "--image", "demo.bin",
                                                "--upgrade"};
const Interruption kInterruptions[] = {
    {"SIGINT in a transfer",
     kBatchUpgrade,
     "\nProgress: 20 %\n",
     {SIGINT},
     130,
     true,
     true,
     "firmlink: interrupted by SIGINT" + kNotFinished},
    {"SIGTERM in a transfer",
     kBatchUpgrade,
     "\nProgress: 20 %\n",
     {SIGTERM},
     143,
     true,
     true,
     "firmlink: interrupted by SIGTERM" + kNotFinished},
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
    // after the note that the close waits for the device's answer, when it came in a data wait
    EXPECT_THAT(run.err, ::testing::EndsWith(interruption.err));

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

// The device's reports as the log recorded them, host to device only.
std::vector<std::string> SentReports(const std::string& log) {
  std::vector<std::string> sent;
  for (const LogLine& line : ReadReportLog(log)) {
    if (line.direction == '>') sent.push_back(line.bytes.substr(0, 11));
  }
  return sent;
}

struct WaitClose {
  const char* name;
  std::vector<std::string> args;  // besides --sim-log
  std::string printed;            // SIGTERM is sent once this is on standard output
  bool typed;                     // on a terminal, where typed commands drive the dialog
  std::string err;                // standard error
};

// a terminal ends its lines with \r\n
const std::string kCheckSent = "Software Version of File: 02.00.00";
const std::string kStartSent = "\nMessage:\n";  // the upgrade-time check's verdict, shown empty
const WaitClose kWaitCloses[] = {
    {"the start-up check, batch upgrade",
     {"--headless", "--simulate=no-check,latency=none", "--upgrade"},
     kCheckSent,
     false,
     "firmlink: interrupted by SIGTERM: the upgrade did not start\n"},
    {"the start-up check, check only",
     {"--headless", "--simulate=no-check,latency=none", "--image", "demo.bin", "--check-only"},
     kCheckSent,
     false,
     "firmlink: interrupted by SIGTERM: the check gave no verdict\n"},
    {"the start-up check, an image chosen",
     {"--headless", "--simulate=no-check,latency=none", "--image", "demo.bin"},
     kCheckSent,
     false,
     ""},
    {"the start-up check, typed commands",
     {"--headless", "--simulate=no-check,latency=none"},
     kCheckSent,
     true,
     ""},
    {"the start wait, batch upgrade",
     {"--headless", "--simulate=no-start,latency=none", "--upgrade"},
     kStartSent,
     false,
     "firmlink: interrupted by SIGTERM" + kNotFinished},
};

// A close taken in by a wait that lets messages run ends that wait at once: the device hears the
// leave report last, and every way of driving the dialog ends within the pause that lets the
// report reach the device, instead of waiting for a loop that never runs or out a wait's count.
TEST_F(FirmlinkRun, ACloseInAWaitEndsTheRunWithinThePause) {
  WriteImage();
  constexpr auto kWithin = std::chrono::seconds(3);
  for (const WaitClose& c : kWaitCloses) {
    SCOPED_TRACE(c.name);
    std::remove("sim.log");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--sim-log", "sim.log"});
    int status = 0;
    if (c.typed) {
      PtyProcess process(kFirmlink, args, 100);
      ASSERT_TRUE(process.ReadUntil(c.printed));
      process.Signal(SIGTERM);
      status = process.WaitWithin(kWithin);
      EXPECT_EQ(process.Errors(), c.err);
    } else {
      RunningProcess process(kFirmlink, args);
      ASSERT_TRUE(process.ReadUntil(c.printed));
      process.Signal(SIGTERM);
      const ProcessResult run = process.FinishWithin(kWithin);
      EXPECT_FALSE(run.late) << run.out;
      EXPECT_EQ(run.err, c.err);
      status = run.status;
    }
    EXPECT_EQ(status, 143);
    const std::vector<std::string> sent = SentReports("sim.log");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "01 04 ff ff");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "01 04 ff ff"), 1);
  }
}

// The block wait takes no messages: a close is taken once the device answers or the wait runs out,
// so the terminal says at once that it waits, lest the user end the run without the leave report.
TEST_F(FirmlinkRun, ACloseDuringABlockWaitIsAnnouncedAtOnce) {
  // nine whole blocks: the bar's ten steps print one line each
  WriteImage(9 * 1008);
  RunningProcess process(kFirmlink, {"--headless", "--simulate=drop-at=1,latency=none", "--image",
                                     "demo.bin", "--upgrade"});
  // the bar steps at the first missing acknowledgement of report 1, which never comes
  ASSERT_TRUE(process.ReadUntil("\nProgress: 10 %\n"));
  // the second ends the run at once, after the first one's note; two of one kind could merge
  process.Signal(SIGTERM);
  process.Signal(SIGINT);
  const ProcessResult run = process.FinishWithin(std::chrono::seconds(10));
  EXPECT_THAT(run.status, ::testing::AnyOf(130, 143));
  EXPECT_THAT(run.err, HasSubstr("firmlink: closing: waiting for the device's answer to the "
                                 "current report, then telling it to leave"));
}

// Sets an environment variable, or unsets it (nullptr), for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// A display that is named but cannot be reached would end the program inside the window
// toolkit: it says why and runs in the terminal, where a close signal ends it as always.
TEST_F(FirmlinkRun, ADisplayThatCannotBeOpenedLeavesTheTerminal) {
  if (!FIRMLINK_QT) GTEST_SKIP() << "built without the window";
  const ScopedVariable display("DISPLAY", ":55");
  const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
  const ScopedVariable platform("QT_QPA_PLATFORM", nullptr);
  RunningProcess process(kFirmlink, {"--simulate"});
  ASSERT_TRUE(process.ReadUntil("Device Serial Number: NV00000001\n"));
  process.Signal(SIGTERM);
  const ProcessResult run = process.Finish();
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_THAT(run.err, ::testing::StartsWith("firmlink: cannot open a window ("));
  EXPECT_THAT(run.err, HasSubstr(":55"));
  EXPECT_THAT(run.err, HasSubstr("); running in the terminal\n"));
}

}  // namespace
}  // namespace firmlink::test
