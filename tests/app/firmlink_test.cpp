// The firmlink program as a process: scripted upgrades against simulated devices, the JSON of
// state and sim, the report log, batch mode with its exit statuses, the close signals, and the
// device list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

constexpr const char* kUpgradePrompt =
    "Do you want to upgrade the device? If yes, then press \"Upgrade\" button.";
// A serial number with a byte that is not UTF-8, and how texts show it.
constexpr const char* kOddSerial =
    "A\xff"
    "B";
// The raw byte 0xff is shown as the character U+00FF. The constant above is split into two
// literals because a hex escape takes every hex digit that follows, and the B would become part of
// it.
constexpr const char* kOddSerialText = "A\u00ffB";

// nlohmann::json keeps the keys of an object sorted, so they come back in alphabetical order,
// whatever order the program printed them in. A check of the printed order has to look at the text
// instead.
std::vector<std::string> Keys(const json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// One scripted upgrade and what it should leave behind. The device options and the script lines
// are pasted into the script as they stand, so beforeClick must end its own lines with a line
// break.
struct Outcome {
  const char* name;
  const char* device;       // attach options
  const char* beforeClick;  // script lines before the click on Upgrade
  const char* message;      // MessageEdit afterwards
  // Only the beeps the click adds; the test appends them to those already listed in the state
  // before it.
  std::vector<std::string> beeps;
  const char* lastStatus;
  bool completed;
};

const Outcome kOutcomes[] = {
    {"success",
     "",
     "",
     "Device upgrade has been completed.",
     {"ok"},
     "Device \"NV00000001\" was successfully upgraded from version \"01.00.00\" to \"02.00.00\".",
     true},
    {"failure",
     "fail-at=3",
     "",
     "Communication error: Uploading is failed, please try again",
     {"error"},
     "Device \"NV00000001\" was failed to upgraded from version \"01.00.00\" to \"02.00.00\".",
     false},
    {"cancel",
     "",
     "on report 2 click Cancel\n",
     "Upgrade discontinued. Please re-connect the device in upgrade mode",
     {},
     "Device \"NV00000001\" was failed to upgraded from version \"01.00.00\" to \"02.00.00\".",
     false},
};

// The script gives three answers: state before the click, state after it, and sim. The second
// state is expected to show the finished transfer, so the script's next line after the click must
// not run before the transfer has ended.
TEST_F(FirmlinkRun, ScriptedUpgradeEndsAsTheDeviceAndTheUserDecide) {
  WriteImage();
  const std::string sha256 = Sha256Hex(Payload());
  // The group starts at the direction and leaves the time out, so the collected lines can be
  // compared by their first characters.
  const std::regex logLine("[0-9]+ ([<>]( [0-9a-f]{2})+)");
  for (const Outcome& outcome : kOutcomes) {
    SCOPED_TRACE(outcome.name);
    // Without this, a run that wrote no log could be judged by the log of the case before it.
    std::remove("sim.log");
    const ProcessResult run = RunScript(std::string("attach ") + outcome.device + "\nstate\n" +
                                            outcome.beforeClick + "click Upgrade\nstate\nsim\n",
                                        {"--sim-log", "sim.log"});
    // A script run ends with status 0 even when the upgrade in it fails or is cancelled; those
    // endings show in the state, not in the status. In batch mode a failed transfer gives 1.
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> answers = JsonLines(run.out);
    // The answers are indexed right after this, so a wrong count has to end the test here rather
    // than read past the vector.
    ASSERT_EQ(answers.size(), 3U) << run.out;
    const json& before = answers[0];
    const json& after = answers[1];
    const json& device = answers[2]["devices"][0];

    EXPECT_EQ(before["controls"]["MessageEdit"]["text"], kUpgradePrompt);
    EXPECT_EQ(before["controls"]["Upgrade"]["enabled"], true);
    EXPECT_EQ(before["focus"], "Upgrade");

    EXPECT_EQ(after["controls"]["MessageEdit"]["text"], outcome.message);
    EXPECT_EQ(after["controls"]["LastStatusEdit"]["text"], outcome.lastStatus);
    json beeps = before["beeps"];
    for (const std::string& beep : outcome.beeps) beeps.push_back(beep);
    EXPECT_EQ(after["beeps"], beeps);
    EXPECT_EQ(after["flags"]["TransferActive"], 0);
    // The line breaks on both sides make this match a whole printed line, not a part of a longer
    // one.
    EXPECT_THAT(run.out, HasSubstr(std::string("\nMessage: ") + outcome.message + "\n"));
    EXPECT_THAT(run.out, HasSubstr(std::string("\nLast Status: ") + outcome.lastStatus + "\n"));

    EXPECT_EQ(device["completed"], outcome.completed ? 1 : 0);
    EXPECT_EQ(device["version"], outcome.completed ? "02.00.00" : "01.00.00");
    const int dataReports = device["data_reports"];
    if (outcome.completed) {
      EXPECT_EQ(dataReports, kDataReports);
      EXPECT_EQ(device["flash_length"], kPayloadBytes);
      EXPECT_EQ(device["flash_sha256"], sha256);
    } else {
      // One case fails at data report 3 and the other cancels on report 2, so at least two were
      // counted and the full 20 were not. The bounds leave room for a report that crosses while
      // the transfer is being stopped.
      EXPECT_GE(dataReports, 2);
      EXPECT_LT(dataReports, kDataReports);
      EXPECT_TRUE(device["flash_sha256"].is_null());
    }

    // every report both ways, in the order they crossed; the host's data reports are the
    // device's count
    const std::vector<std::uint8_t> logBytes = ReadBytes("sim.log");
    std::vector<std::string> log;
    for (const std::string& line : Lines(std::string(logBytes.begin(), logBytes.end()))) {
      std::smatch report;
      ASSERT_TRUE(std::regex_match(line, report, logLine)) << line.substr(0, 80);
      log.push_back(report[1]);
    }
    ASSERT_FALSE(log.empty());
    int hostDataReports = 0;
    for (const std::string& line : log) {
      // rfind with position 0 looks at the start of the line alone. Data reports are the host's
      // reports whose first byte is 02.
      if (line.rfind("> 02 ", 0) == 0) ++hostDataReports;
    }
    EXPECT_EQ(hostDataReports, dataReports);
    // 31 characters are the direction and ten bytes, each a space and two digits: 1 + 3 * 10.
    EXPECT_EQ(log[0].substr(0, 31), "> 01 01 ff ff ff ff ff ff ff ff");
    // The same sum for a whole host report of 1024 bytes: 1 + 3 * 1024 = 3073 characters.
    EXPECT_EQ(log[0].size(), 1 + 3 * 1024U);
    EXPECT_EQ(log[1].substr(0, 5), "< 08 ");
  }
}

// The six answers come in script order: sim on an empty bus, state with two devices, state with
// one, sim, and then state and sim after the close. The lines starting with # are script comments
// and give no answer.
TEST_F(FirmlinkRun, StateAndSimAnswerInTheirShapesAlsoOnceTheWindowIsClosed) {
  const ProcessResult run = RunScript(
      "sim\n"
      "# a serial number that is not UTF-8\n"
      "attach serial=" +
      std::string(kOddSerial) +
      "\n"
      "attach serial=NV2\n"
      "# no image: Upgrade is disabled and ignores the click\n"
      "click Upgrade\n"
      "state\n"
      "detach 1\n"
      "state\n"
      "sim\n"
      "close\n"
      "state\n"
      "sim\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> answers = JsonLines(run.out);
  ASSERT_EQ(answers.size(), 6U) << run.out;

  EXPECT_EQ(answers[0], json::parse(R"({"devices": []})"));

  const json& two = answers[1];
  // The matcher fails on an extra key as well as on an absent one, so a key added to the state has
  // to be added here too. The same holds for the other key lists in this test.
  EXPECT_THAT(Keys(two), UnorderedElementsAreArray({"open", "controls", "progress", "focus",
                                                    "default", "beeps", "boxes", "flags"}));
  EXPECT_EQ(two["open"], true);
  EXPECT_THAT(
      Keys(two["controls"]),
      UnorderedElementsAreArray({"DeviceStatusEdit", "SerialNumberEdit", "DeviceVersionEdit",
                                 "ImageVersionEdit", "PathEdit", "MessageEdit", "LastStatusEdit",
                                 "PercentEdit", "Browse", "Upgrade", "Cancel"}));
  for (const auto& control : two["controls"].items()) {
    SCOPED_TRACE(control.key());
    EXPECT_THAT(Keys(control.value()), UnorderedElementsAreArray({"text", "enabled"}));
    EXPECT_TRUE(control.value()["text"].is_string());
    EXPECT_TRUE(control.value()["enabled"].is_boolean());
  }
  EXPECT_THAT(Keys(two["progress"]), UnorderedElementsAreArray({"min", "max", "pos"}));
  // Which control has the focus is not fixed here, just that the answer is a name or null; the
  // same goes for the default button.
  EXPECT_TRUE(two["focus"].is_string() || two["focus"].is_null());
  EXPECT_TRUE(two["default"].is_string() || two["default"].is_null());
  // The state keeps the text of the box exactly, with its trailing space and line break. The
  // printed [box] line checked at the end of the test comes without them.
  EXPECT_EQ(two["boxes"], json::array({"Multiple devices are attached \n"}));
  EXPECT_EQ(two["beeps"].back(), "error");
  EXPECT_THAT(
      Keys(two["flags"]),
      UnorderedElementsAreArray({"DeviceReady", "ImageSelected", "IsDowngrade", "TransferActive",
                                 "CancelRequested", "Closing", "DeviceCount"}));
  EXPECT_EQ(two["flags"]["DeviceCount"], 2);
  EXPECT_EQ(two["controls"]["Upgrade"]["enabled"], false);
  EXPECT_EQ(two["controls"]["MessageEdit"]["text"],
            "Do you want to upgrade the device?  Browse a file for upgrade.");

  // detach counts from 0, so "detach 1" removed NV2, and the window now shows the first device
  // with its odd serial number.
  const json& one = answers[2];
  EXPECT_EQ(one["flags"]["DeviceCount"], 1);
  EXPECT_EQ(one["controls"]["SerialNumberEdit"]["text"], kOddSerialText);
  EXPECT_EQ(one["controls"]["DeviceStatusEdit"]["text"], "Norvane is connected");

  const json& devices = answers[3]["devices"];
  // A detached device stays in the list with attached set to false, so the positions of the others
  // do not move.
  ASSERT_EQ(devices.size(), 2U);
  for (const json& device : devices) {
    EXPECT_THAT(Keys(device),
                UnorderedElementsAreArray({"serial", "version", "pid", "attached", "identify",
                                           "checks", "starts", "leaves", "data_reports",
                                           "completed", "flash_length", "flash_sha256"}));
    // Null, not 0, stands for a flash that was not completely written; the failed upgrades above
    // are checked the same way.
    EXPECT_TRUE(device["flash_length"].is_null());
    EXPECT_TRUE(device["flash_sha256"].is_null());
  }
  EXPECT_EQ(devices[0]["serial"], kOddSerialText);
  EXPECT_EQ(devices[0]["pid"], "5750");
  EXPECT_EQ(devices[0]["attached"], true);
  EXPECT_EQ(devices[1]["attached"], false);

  // after the close box: the state the window ended with, and the leave report it sent
  EXPECT_EQ(answers[4]["open"], false);
  EXPECT_EQ(answers[4]["flags"]["Closing"], 1);
  // Closing must leave the fields as they were, so the whole controls object is compared with the
  // one from before the close.
  EXPECT_EQ(answers[4]["controls"], one["controls"]);
  EXPECT_EQ(answers[5]["devices"][0]["leaves"], 1);

  EXPECT_THAT(run.out, HasSubstr("\n[box] Multiple devices are attached\n[beep] error\n"));
  EXPECT_THAT(run.out, HasSubstr(std::string("\nDevice Serial Number: ") + kOddSerialText + "\n"));
}

// One run of the program and how it should end. The texts in out and err are looked for as parts
// of the output, so a row names just what matters in it and other lines may surround them.
struct Batch {
  const char* name;
  bool image;  // demo.bin in the working folder
  std::vector<std::string> args;
  // A std::string and not a plain pointer, so that a script can carry a NUL byte. The row that
  // does so needs the s suffix: built from a bare literal, the string would stop at the NUL.
  std::string input;
  int status;
  std::vector<std::string> out;  // each printed somewhere on standard output
  const char* err;
};

using namespace std::string_literals;

// The statuses fall into groups: 0 for a run that did its work, 1 for a transfer that failed, 2
// for an upgrade that could not be started, 64 for a bad command line or script, and 66 for an
// image that cannot be read. The wait row uses 2^63, one more than a signed 64-bit count can hold.
const Batch kBatches[] = {
    // the main job's command, at the speed of the wire, where reports move the bar
    {"transfer succeeds",
     true,
     {"--headless", "--simulate", "--image", "demo.bin", "--upgrade"},
     "",
     0,
     {"\nProgress: 10 %\n",
      "\nMessage: Device upgrade has been completed.\n[beep] ok\n"
      "Last Status: Device \"NV00000001\" was successfully upgraded"},
     ""},
    // a device that answers at once leaves the bar few steps: the lines still come, all ten
    {"transfer succeeds at once",
     true,
     {"--headless", "--simulate=latency=none", "--image", "demo.bin", "--upgrade"},
     "",
     0,
     {"\nProgress: 10 %\nProgress: 20 %\nProgress: 30 %\nProgress: 40 %\nProgress: 50 %\n"
      "Progress: 60 %\nProgress: 70 %\nProgress: 80 %\nProgress: 90 %\nProgress: 100 %\n"
      "Message: Device upgrade has been completed.\n"},
     ""},
    {"transfer fails",
     true,
     {"--simulate=latency=none,fail-at=2", "--upgrade"},
     "",
     1,
     {"\nLast Status: Device \"NV00000001\" was failed to upgraded"},
     "firmlink: Communication error: Uploading is failed, please try again Device \"NV00000001\" "
     "was failed to upgraded from version \"01.00.00\" to \"02.00.00\".\n"},
    {"device not in upgrade mode",
     true,
     {"--simulate=latency=none,mode=normal", "--upgrade"},
     "",
     2,
     {},
     "firmlink: Device is not in upgrade mode."},
    {"Upgrade not enabled",
     false,
     {"--headless", "--simulate=latency=none", "--upgrade"},
     "",
     2,
     {"\nDevice Status: Norvane is connected\n"},
     "firmlink: Do you want to upgrade the device?  Browse a file for upgrade.\n"},
    {"image missing",
     false,
     {"--simulate", "--image", "missing.bin", "--upgrade"},
     "",
     66,
     {},
     "firmlink: missing.bin: No such file or directory\n"},
    {"image is a folder",
     false,
     {"--simulate", "--image", ".", "--upgrade"},
     "",
     66,
     {},
     "firmlink: .: Is a directory\n"},
    {"image path empty",
     false,
     {"--simulate", "--image", "", "--upgrade"},
     "",
     66,
     {},
     "firmlink: : No such file or directory\n"},
    {"bad device option", false, {"--simulate=pid=xyz"}, "", 64, {}, "pid: 'xyz'"},
    {"script with batch mode", false, {"--script", "-", "--upgrade"}, "", 64, {}, "--upgrade"},
    {"check only without an image", false, {"--simulate", "--check-only"}, "", 64, {}, "--image"},
    {"check only with batch mode",
     true,
     {"--simulate", "--image", "demo.bin", "--check-only", "--upgrade"},
     "",
     64,
     {},
     "--upgrade"},
    {"bad script line",
     false,
     {"--script", "-"},
     "attach\nclik Upgrade\nstate\n",
     64,
     {},
     "script line 2: unknown command 'clik'"},
    {"NUL in a path",
     false,
     {"--script", "-"},
     "attach\nchoose demo\0.bin\nstate\n"s,
     64,
     {},
     "script line 2: a NUL byte in the line"},
    {"wait past the largest count",
     false,
     {"--script", "-"},
     "wait 9223372036854775808\nstate\n",
     64,
     {},
     "script line 1: wait: '9223372036854775808' milliseconds is too long a wait"},
    {"real bus with a simulated device",
     false,
     {"--script", "-", "--real", "--simulate"},
     "",
     64,
     {},
     "--simulate"},
    {"simulated devices asked for on the real bus",
     false,
     {"--script", "-", "--real"},
     "attach\nstate\n",
     64,
     {},
     "script line 1: attach: no simulated devices with --real"},
    {"help", false, {"--help"}, "", 0, {"Exit status:"}, ""},
    {"version", false, {"--version"}, "", 0, {"1.1.13"}, ""},
};

// Covers both ways a run can go wrong: refused for its arguments, script or image, or ended by
// what the device did. The script rows put a valid "state" after the bad line, so that running on
// would show in the output.
TEST_F(FirmlinkRun, ExitStatusTellsHowTheRunEnded) {
  for (const Batch& batch : kBatches) {
    SCOPED_TRACE(batch.name);
    // The program finds demo.bin in the working folder by itself, so an image left by an earlier
    // row would enable Upgrade in the row that expects it disabled.
    std::remove("demo.bin");
    if (batch.image) WriteImage();
    const ProcessResult run = RunProcess(kFirmlink, batch.args, batch.input);
    EXPECT_EQ(run.status, batch.status) << run.err;
    for (const std::string& out : batch.out) EXPECT_THAT(run.out, HasSubstr(out));
    EXPECT_THAT(run.err, HasSubstr(batch.err));
    // nothing after a bad script line runs
    EXPECT_THAT(run.out, Not(HasSubstr("{\"open\"")));
  }
}

// Times since the start, host reports and device reports as they crossed.
struct LogLine {
  long long milliseconds = 0;
  // '>' for a report from the host to the device, '<' for one from the device.
  char direction = 0;
  // Two lower-case hex digits a byte with single spaces between, without the direction: "01 04 ff
  // ff".
  std::string bytes;
};

// A log that cannot be opened reads as no bytes and gives an empty vector without a failure, so a
// caller that needs entries has to check for them itself.
std::vector<LogLine> ReadReportLog(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  std::vector<LogLine> lines;
  // The last byte stands outside the repeated group because no space follows it; a trailing space
  // makes the line a failure.
  const std::regex logLine("([0-9]+) ([<>]) ((?:[0-9a-f]{2} )*[0-9a-f]{2})");
  for (const std::string& text : Lines(std::string(bytes.begin(), bytes.end()))) {
    std::smatch parts;
    if (!std::regex_match(text, parts, logLine)) {
      ADD_FAILURE() << "not a report line: " << text.substr(0, 80);
      // The bad line is left out and reading goes on, so one run of the test names every bad line
      // in the log.
      continue;
    }
    lines.push_back({std::stoll(parts[1]), parts[2].str()[0], parts[3]});
  }
  return lines;
}

TEST_F(FirmlinkRun, ReportLogTimesEveryReportOfABatchRunFromItsStart) {
  WriteImage();
  // There is no --image here: the program picks up demo.bin from the working folder.
  const ProcessResult run =
      RunProcess(kFirmlink, {"--simulate", "--upgrade", "--report-log", "reports.log"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<LogLine> log = ReadReportLog("reports.log");
  ASSERT_FALSE(log.empty());
  int dataReports = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (i > 0) {
      // Equal times are allowed, since several reports can cross within one millisecond; only a
      // step back is wrong.
      EXPECT_GE(log[i].milliseconds, log[i - 1].milliseconds) << "line " << i + 1;
    }
    // The direction is a field of its own here, so the data report's bytes start with "02 ",
    // without the arrow the raw log lines have.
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
  // 73 when the target is refused and the run does not start, 74 when the log is lost on the way
  // but the upgrade itself succeeds. The test uses the 73 to decide which output to expect.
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
  // Nothing reads from this FIFO. Opening one for writing normally blocks until a reader comes, so
  // a program that did not look at the kind of file first would hang here.
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  for (const LogTarget& target : kLogTargets) {
    SCOPED_TRACE(target.name);
    const ProcessResult run = RunProcess(
        kFirmlink, {"--simulate", "--image", "demo.bin", "--upgrade", "--report-log", target.path});
    EXPECT_EQ(run.status, target.status) << run.err;
    // Compared whole and not as a part, so a second message about the same log would fail the
    // test.
    EXPECT_EQ(run.err, target.err);
    // Checked after every target, not just the one that names the image: opening the image as a
    // log could empty it, and the rows that follow upgrade from the same file.
    EXPECT_EQ(ReadBytes("demo.bin"), image);
    if (target.status == 73) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_THAT(run.out, HasSubstr("was successfully upgraded"));
    }
  }
}

// The program's version, as --version prints it after the name.
std::string Version() {
  const ProcessResult run = RunProcess(kFirmlink, {"--version"});
  // Takes what follows the first space, and the next line cuts it at the line break: "firmlink
  // 1.1.13\n" gives "1.1.13". Without a space, find returns npos, npos + 1 wraps to 0, and the
  // whole first line is returned.
  const std::string out = run.out.substr(run.out.find(' ') + 1);
  return out.substr(0, out.find('\n'));
}

// Every line of standard output as JSON; a line that is not JSON fails the test.
std::vector<json> AllJsonLines(const std::string& out) {
  std::vector<json> objects;
  for (const std::string& line : Lines(out)) {
    EXPECT_TRUE(json::accept(line)) << line;
    // The expectation above does not stop the loop, and parse would throw on the bad line, so it
    // is left out of the result.
    if (json::accept(line)) objects.push_back(json::parse(line));
  }
  return objects;
}

// One run with --json. The result word and the exit status are separate facts: the cancelled
// script run reports "cancelled" and still exits with 0.
struct JsonRun {
  const char* name;
  std::vector<std::string> args;
  const char* input;
  const char* result;
  int status;
  bool identified;  // the device told its serial number and version
};

const JsonRun kJsonRuns[] = {
    {"success",
     {"--json", "--simulate=latency=none", "--image", "demo.bin", "--upgrade"},
     "",
     "success",
     0,
     true},
    {"failure",
     {"--json", "--simulate=latency=none,fail-at=3", "--image", "demo.bin", "--upgrade"},
     "",
     "failed",
     1,
     true},
    {"cancel",
     {"--json", "--script", "-"},
     "attach\non report 2 click Cancel\nclick Upgrade\n",
     "cancelled",
     0,
     true},
    // a device that never answers leaves "Upgrade" disabled
    {"refusal",
     {"--json", "--simulate=latency=none,mode=normal", "--image", "demo.bin", "--upgrade"},
     "",
     "not-enabled",
     2,
     false},
};

// Reads the stream as a program would: a start event first, any number of events between, and one
// outcome at the end. The version in the start event is asked of the program itself, so a new
// release does not break this test.
TEST_F(FirmlinkRun, JsonLinesTellEveryEventAndEndWithTheOutcome) {
  WriteImage();
  const std::string version = Version();
  for (const JsonRun& expected : kJsonRuns) {
    SCOPED_TRACE(expected.name);
    const ProcessResult run = RunProcess(kFirmlink, expected.args, expected.input);
    EXPECT_EQ(run.status, expected.status) << run.err;
    const std::vector<json> objects = AllJsonLines(run.out);
    // Two at least, so that the first and the last object are not the same one.
    ASSERT_GE(objects.size(), 2U) << run.out;

    EXPECT_EQ(objects.front(), json({{"event", "start"}, {"schema", 1}, {"version", version}}));
    // "event" comes first in every object
    for (const std::string& line : Lines(run.out)) {
      // This has to be checked on the text, since the parsed objects have their keys sorted and no
      // longer tell the printed order.
      EXPECT_EQ(line.rfind("{\"event\":\"", 0), 0U) << line;
    }
    // Stops before the last object; together with the check on the last one, this makes the
    // outcome appear exactly once. Writing i + 1 on the left avoids subtracting from an unsigned
    // size.
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
      EXPECT_NE(objects[i]["event"], "outcome");
    }
    const json& outcome = objects.back();
    // ElementsAre also checks the order, which works because Keys returns the names sorted. A new
    // field has to go into its alphabetical place.
    EXPECT_THAT(Keys(outcome),
                ::testing::ElementsAre("device_version", "event", "exit", "image_version",
                                       "last_status", "message", "result", "seconds", "serial"));
    EXPECT_EQ(outcome["event"], "outcome");
    EXPECT_EQ(outcome["result"], expected.result);
    EXPECT_EQ(outcome["exit"], run.status);
    EXPECT_EQ(outcome["serial"], expected.identified ? "NV00000001" : "");
    EXPECT_EQ(outcome["device_version"], expected.identified ? "01.00.00" : "");
    EXPECT_EQ(outcome["image_version"], expected.identified ? "02.00.00" : "");
    EXPECT_TRUE(outcome["seconds"].is_number());

    // a transfer that ran to its end was told to its last byte
    const json last = [&objects] {
      // Each progress event replaces the one before, so the last one is left. With no such event
      // it stays null, and since the result is const, looking up a key in it would throw; it is
      // read just for the run that succeeds.
      json found;
      for (const json& object : objects) {
        if (object["event"] == "progress") found = object;
      }
      return found;
    }();
    if (std::string(expected.result) == "success") {
      EXPECT_EQ(last["percent"], 100);
      EXPECT_EQ(last["reports_sent"], kDataReports);
      EXPECT_EQ(last["bytes_sent"], kPayloadBytes);
      EXPECT_EQ(last["bytes_total"], kPayloadBytes);
    }
    // errors stay text on standard error
    if (expected.status != 0) {
      EXPECT_THAT(run.err, ::testing::StartsWith("firmlink: "));
    }
  }
}

// One run that is stopped from outside. The test waits for the printed text, sends the signals in
// their order, and then judges the exit status and, where the close was complete, the log.
struct Interruption {
  const char* name;
  std::vector<std::string> args;  // besides --sim-log
  std::string printed;            // the signals are sent once this is on standard output
  std::vector<int> signals;
  // 128 plus the number of the signal that ended the run: SIGINT is 2 and gives 130, SIGTERM is 15
  // and gives 143, SIGHUP is 1 and gives 129. With two signals the second one counts.
  int status;
  bool closes;      // the close runs to its end
  bool inTransfer;  // data reports went out
};

// 200 whole blocks, sent at the speed of the wire: the signals come long before the last report.
constexpr int kLongPayloadBytes = 200 * 1008;
// One more than the 200 whole blocks of 1008 bytes, 201600 bytes in all. An interrupted transfer
// has to stay below it.
constexpr int kLongDataReports = 201;

// kInterruptions copies this vector while it is being built, and objects at namespace scope in one
// file are initialized in the order they stand, so this definition has to stay above it.
const std::vector<std::string> kBatchUpgrade = {"--headless", "--simulate", "--image", "demo.bin",
                                                "--upgrade"};
// The 20 % mark shows that the transfer is under way and still has most of its reports to send.
// The idle case waits for the upgrade prompt instead, which shows that the dialog is ready with
// nothing being sent.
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
    // Sent any sooner, the signals could arrive before the transfer has begun, and the checks on
    // data reports below would not hold.
    ASSERT_TRUE(process.ReadUntil(interruption.printed));
    for (const int signal : interruption.signals) process.Signal(signal);
    const ProcessResult run = process.Finish();
    EXPECT_EQ(run.status, interruption.status) << run.err;
    // A run cut short by its second signal promises neither a finished last line nor a leave
    // report, so only its status is checked.
    if (!interruption.closes) continue;
    // the progress line too ends with a line break
    EXPECT_TRUE(run.out.ends_with("\n"));

    std::vector<std::string> sent;
    for (const LogLine& line : ReadReportLog("sim.log")) {
      // 11 characters hold four bytes, "01 04 ff ff": 4 * 2 digits and 3 spaces. That is enough to
      // tell the kinds of reports apart.
      if (line.direction == '>') sent.push_back("> " + line.bytes.substr(0, 11));
    }
    ASSERT_FALSE(sent.empty());
    // Last in the log and, by the next check, there just once: the close tells the device to leave
    // a single time, and no data report follows.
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

// One --check-only run, done once as text and once with --json. Both forms have to give the same
// status.
struct DryRun {
  const char* name;
  const char* device;  // --simulate options
  int status;
  json verdict;         // the outcome's verdict, its message aside
  const char* message;  // how the message starts
  const char* text;     // the verdict's lines in text
};

// comparison says how the image stands to the device. The image is 02.00.00, so it is newer than
// the simulated device's usual 01.00.00 and older than 03.00.00. A device that gives no answer has
// null and not 0 in its fields, since 0 is a byte a device can send, as the refused row shows.
const DryRun kDryRuns[] = {
    {"accepted",
     "latency=none",
     0,
     {{"verdict_byte", 0x11},
      {"relation_byte", 0x33},
      {"comparison", "newer"},
      {"upgrade_enabled", true}},
     kUpgradePrompt,
     "Verdict Byte: 0x11\nRelation Byte: 0x33\nVersion Comparison: newer\n"},
    {"accepted downgrade",
     "latency=none,version=03.00.00",
     0,
     {{"verdict_byte", 0x11},
      {"relation_byte", 0x22},
      {"comparison", "older"},
      {"upgrade_enabled", true}},
     "Do you want to downgrade the device?",
     "Verdict Byte: 0x11\nRelation Byte: 0x22\nVersion Comparison: older\n"},
    // a relation code would enable "Upgrade" in spite of the refusal
    {"refused",
     "latency=none,verdict=refuse,relation=0",
     2,
     {{"verdict_byte", 0},
      {"relation_byte", 0},
      {"comparison", "newer"},
      {"upgrade_enabled", false}},
     "Warning: Invalid File",
     "Verdict Byte: 0x00\nRelation Byte: 0x00\nVersion Comparison: newer\n"
     "Verdict Message: Warning: Invalid File\nUpgrade Enabled: no\n"},
    {"no answer",
     "latency=none,mode=normal",
     2,
     {{"verdict_byte", nullptr},
      {"relation_byte", nullptr},
      {"comparison", nullptr},
      {"upgrade_enabled", false}},
     "Device is not in upgrade mode.",
     "Verdict Byte: none\nRelation Byte: none\nVersion Comparison: none\n"
     "Verdict Message: Device is not in upgrade mode."},
};

// A dry run asks the device about the image and sends nothing that would start an upgrade.
TEST_F(FirmlinkRun, CheckOnlyTellsTheVerdictAndStartsNoUpgrade) {
  WriteImage();
  for (const DryRun& dry : kDryRuns) {
    SCOPED_TRACE(dry.name);
    const std::string device = std::string("--simulate=") + dry.device;
    std::remove("reports.log");
    // The text run also keeps the report log, which shows what was sent to the device; the JSON
    // run further down repeats the check for the form of its outcome.
    const ProcessResult text =
        RunProcess(kFirmlink, {"--headless", device, "--image", "demo.bin", "--check-only",
                               "--report-log", "reports.log"});
    EXPECT_EQ(text.status, dry.status) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_THAT(text.out, HasSubstr(dry.text));

    bool checked = false;
    for (const LogLine& line : ReadReportLog("reports.log")) {
      if (line.direction != '>') continue;
      // rfind with position 0 returns 0 when the bytes start with the prefix and npos when they do
      // not, so "not 0" means that this is no such report.
      EXPECT_NE(line.bytes.rfind("01 02 ", 0), 0U) << "a start report was sent";
      EXPECT_NE(line.bytes.rfind("02 ", 0), 0U) << "a data report was sent";
      checked = checked || line.bytes.rfind("01 03 ", 0) == 0;
    }
    // The report starting with 01 03 asks the device about the image. It has to be in the log
    // exactly when a verdict byte is expected: a device that is not in upgrade mode is not asked.
    EXPECT_EQ(checked, !dry.verdict["verdict_byte"].is_null());

    const ProcessResult run =
        RunProcess(kFirmlink, {"--json", device, "--image", "demo.bin", "--check-only"});
    EXPECT_EQ(run.status, dry.status) << run.err;
    const std::vector<json> objects = AllJsonLines(run.out);
    ASSERT_FALSE(objects.empty());
    const json& outcome = objects.back();
    EXPECT_EQ(outcome["result"], "checked");
    EXPECT_EQ(outcome["exit"], dry.status);
    // A copy, because the message is taken out of it below. The message is matched by its start
    // alone, and the remaining fields are then compared as one object, so an unexpected field
    // fails too.
    json verdict = outcome["verdict"];
    EXPECT_THAT(verdict["message"].get<std::string>(), ::testing::StartsWith(dry.message));
    EXPECT_EQ(verdict["message"], outcome["message"]);
    verdict.erase("message");
    EXPECT_EQ(verdict, dry.verdict);
  }
}

// A relative path cannot be made whole once the working folder is gone: the run says so and ends
// as for any other bad path, instead of aborting.
TEST_F(FirmlinkRun, RelativePathsAfterTheWorkingFolderIsGoneAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    const char* err;
  };
  // The same bad path gives two statuses: 66 when it comes from --image, as for an image that
  // cannot be read, and 64 when it stands in a script, where it makes the line a bad one.
  const Case cases[] = {
      {"--image", {"--simulate", "--image", "demo.bin", "--upgrade"}, "", 66, "demo.bin: "},
      {"choose",
       {"--script", "-"},
       "attach\nchoose demo.bin\nstate\n",
       64,
       "script line 2: choose: demo.bin: No such file or directory"},
  };
  std::filesystem::create_directory("gone");
  std::filesystem::current_path("gone");
  // The full path is asked for while the folder still exists. Linux lets an empty folder be
  // removed while a process is in it, and the programs started below inherit this working folder,
  // in which no relative path can be resolved any more.
  std::filesystem::remove(std::filesystem::current_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = RunProcess(kFirmlink, c.args, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.err));
  }
  // The working folder belongs to the whole test process, so it is set back before the test ends.
  std::filesystem::current_path(folder.Path());
}

// Several Norvanes attached, each run bound to one: only that one is flashed.
TEST_F(FirmlinkRun, DeviceSelectorBindsTheRunToOneOfSeveralNorvanes) {
  WriteImage();
  const std::string sha256 = Sha256Hex(Payload());
  struct Selection {
    const char* selector;
    // The position in attach order, which is also the order of the devices in sim's answer: NVA is
    // 0 and NVB is 1.
    std::size_t flashed;
  };
  // One selector goes by serial number, the other by the path of the interface. The number at the
  // end of the path is the place on the simulated bus, so #0 means NVA. The two rows choose
  // different devices, so a run that took a fixed one would fail in one of them.
  for (const Selection& selection :
       {Selection{"serial=NVB", 1}, Selection{"sim#vid_0483&pid_5750#0", 0}}) {
    SCOPED_TRACE(selection.selector);
    const ProcessResult run =
        RunScript("attach serial=NVA\nattach serial=NVB\nclick Upgrade\nsim\n",
                  {"--device", selection.selector});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> answers = JsonLines(run.out);
    // Only sim prints a JSON answer here; attach and click do not.
    ASSERT_EQ(answers.size(), 1U) << run.out;
    const json& devices = answers[0]["devices"];
    ASSERT_EQ(devices.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      if (i == selection.flashed) {
        EXPECT_EQ(devices[i]["flash_sha256"], sha256);
      } else {
        // The other device must not have received a single data report, which is stricter than
        // finding its flash incomplete.
        EXPECT_EQ(devices[i]["data_reports"], 0);
        EXPECT_TRUE(devices[i]["flash_sha256"].is_null());
      }
    }
  }
  // A selector that matches no device ends the run with 3, the status --list gives when it finds
  // no Norvane.
  const ProcessResult none =
      RunProcess(kFirmlink, {"--simulate=serial=NVA", "--device", "serial=NVB", "--upgrade"});
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.err, "firmlink: --device serial=NVB: no such HID interface\n");
  EXPECT_EQ(none.out, "");
}

TEST_F(FirmlinkRun, DeviceAndFileBytesReachNoTerminalRaw) {
  WriteImage();
  // ESC ]0; up to BEL is the terminal sequence that sets the window title. A file name on Linux
  // can hold it, since just NUL and the slash are excluded.
  const std::string image = "title\x1b]0;owned\x07.bin";
  std::filesystem::copy_file("demo.bin", image);
  // ESC [2J clears a terminal's screen. The failure at report 3 is wanted: it brings the serial
  // number into the error message too, so both output streams have to show it.
  const std::string device = "--simulate=latency=none,fail-at=3,serial=\x1b[2JNV";
  // The ESC byte is expected as the four visible characters \x1b, and the rest of the text
  // unchanged.
  const std::string serialShown = "\"\\x1b[2JNV\"";
  const std::string imageShown = "title\\x1b]0;owned\\x07.bin";
  struct Shown {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> out;
    std::string err;
  };
  const Shown runs[] = {
      {"printed fields and the failure",
       {"--headless", device, "--image", image, "--upgrade"},
       "",
       {"\nDevice Serial Number: \\x1b[2JNV\n", "\nFile: ", imageShown + "\n"},
       "Device " + serialShown + " was failed to upgraded"},
      {"JSON", {"--json", device, "--image", image, "--upgrade"}, "", {"\\u001b[2JNV"}, ""},
      {"a missing image",
       {"--simulate", "--image", "missing-" + image},
       "",
       {},
       "firmlink: missing-" + imageShown + ": No such file or directory\n"},
      {"a bad script line", {"--script", "-"}, "click \x1b[2J\n", {}, "'\\x1b[2J' is not"},
  };
  for (const Shown& shown : runs) {
    SCOPED_TRACE(shown.name);
    const ProcessResult run = RunProcess(kFirmlink, shown.args, shown.input);
    // Both streams are searched for the raw bytes in every run, whichever of them the expected
    // text is on.
    for (const std::string* text : {&run.out, &run.err}) {
      EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
      EXPECT_EQ(text->find('\x07'), std::string::npos) << *text;
    }
    for (const std::string& out : shown.out) EXPECT_THAT(run.out, HasSubstr(out));
    EXPECT_THAT(run.err, HasSubstr(shown.err));
  }
}

struct Listing {
  const char* name;
  std::vector<std::string> args;
  // 0 for exactly one Norvane, 3 for none, 5 for more than one, and 64 for a command line that is
  // refused. Incompatible hardware is listed but does not count.
  int status;
  const char* out;
  std::vector<json> objects;  // the same listing with --json
};

// Builds one interface of the JSON listing. The vendor, the report sizes and "opens" are the same
// for all the simulated devices here, so just the four values that differ between them are
// parameters.
json Interface(const char* path, const char* pid, const char* match, const char* serial) {
  return {{"path", path}, {"vid", "0483"}, {"pid", pid},    {"class", match},
          {"in", 64},     {"out", 1024},   {"opens", true}, {"serial", serial}};
}

// The number at the end of a path counts every device on the bus, incompatible ones too: in the
// third row the second Norvane is #2 because the df11 device is #1. That row has two matches among
// its three devices and so ends with 5.
const Listing kListings[] = {
    {"one Norvane",
     {"--list", "--simulate"},
     0,
     "sim#vid_0483&pid_5750#0 vid=0483 pid=5750 match in=64 out=1024 opens serial=NV00000001\n",
     {Interface("sim#vid_0483&pid_5750#0", "5750", "match", "NV00000001")}},
    {"incompatible hardware only",
     {"--list", "--simulate=pid=df11"},
     3,
     "sim#vid_0483&pid_df11#0 vid=0483 pid=df11 incompatible in=64 out=1024 opens "
     "serial=NV00000001\n",
     {Interface("sim#vid_0483&pid_df11#0", "df11", "incompatible", "NV00000001")}},
    // no serial string, no serial= item; one with a control character is shown harmless
    {"two Norvanes and incompatible hardware",
     {"--list", "--simulate=serial=", "--simulate=pid=df11", "--simulate=pid=5720,serial=\x1bNV"},
     5,
     "sim#vid_0483&pid_5750#0 vid=0483 pid=5750 match in=64 out=1024 opens\n"
     "sim#vid_0483&pid_df11#1 vid=0483 pid=df11 incompatible in=64 out=1024 opens "
     "serial=NV00000001\n"
     "sim#vid_0483&pid_5720#2 vid=0483 pid=5720 match in=64 out=1024 opens serial=\\x1bNV\n",
     {Interface("sim#vid_0483&pid_5750#0", "5750", "match", ""),
      Interface("sim#vid_0483&pid_df11#1", "df11", "incompatible", "NV00000001"),
      Interface("sim#vid_0483&pid_5720#2", "5720", "match", "\x1bNV")}},
    {"with batch mode", {"--list", "--simulate", "--upgrade"}, 64, "", {}},
};

TEST_F(FirmlinkRun, ListPrintsTheBusAndTellsWhetherOneNorvaneIsThere) {
  for (const Listing& listing : kListings) {
    SCOPED_TRACE(listing.name);
    const ProcessResult run = RunProcess(kFirmlink, listing.args);
    EXPECT_EQ(run.status, listing.status) << run.err;
    EXPECT_EQ(run.out, listing.out);
    if (listing.status == 3) {
      EXPECT_EQ(run.err, "firmlink: no Norvane found\n");
    }

    // The row is const, so --json is added to a copy. The second run has to end with the same
    // status as the first, as the form of the output does not change what was found.
    std::vector<std::string> args = listing.args;
    args.emplace_back("--json");
    const ProcessResult asJson = RunProcess(kFirmlink, args);
    EXPECT_EQ(asJson.status, listing.status) << asJson.err;
    // The serial number with the ESC byte has to be escaped in JSON as well; the next check then
    // finds the real byte again after parsing.
    EXPECT_EQ(asJson.out.find('\x1b'), std::string::npos);
    // Compares the number, order and content of the objects at once. The refused command line
    // expects no objects, so no JSON may be printed for it.
    EXPECT_EQ(AllJsonLines(asJson.out), listing.objects);
  }
}

}  // namespace
}  // namespace firmlink::test
