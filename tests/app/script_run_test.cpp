// Scripted upgrades against simulated devices, and the JSON of the state and sim answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

// A serial number with a byte that is not UTF-8, and how texts show it.
constexpr const char* kOddSerial =
    "A\xff"
    "B";
constexpr const char* kOddSerialText = "A\u00ffB";

struct Outcome {
  const char* name;
  const char* device;       // attach options
  const char* beforeClick;  // script lines before the click on Upgrade
  const char* message;      // MessageEdit afterwards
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

TEST_F(FirmlinkRun, ScriptedUpgradeEndsAsTheDeviceAndTheUserDecide) {
  WriteImage();
  const std::string sha256 = Sha256Hex(Payload());
  for (const Outcome& outcome : kOutcomes) {
    SCOPED_TRACE(outcome.name);
    std::remove("sim.log");
    // sim after the close: a cancelled transfer's last data report may still be on its way to
    // the device when the window is idle again
    const ProcessResult run =
        RunScript(std::string("attach ") + outcome.device + "\nstate\n" + outcome.beforeClick +
                      "click Upgrade\nstate\nclose\nsim\n",
                  {"--sim-log", "sim.log"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> answers = JsonLines(run.out);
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
      EXPECT_GE(dataReports, 2);
      EXPECT_LT(dataReports, kDataReports);
      EXPECT_TRUE(device["flash_sha256"].is_null());
    }

    // every report both ways, in the order they crossed; the host's data reports are the
    // device's count
    const std::vector<LogLine> log = ReadReportLog("sim.log");
    ASSERT_GE(log.size(), 2U);
    int hostDataReports = 0;
    for (const LogLine& line : log) {
      if (line.direction == '>' && line.bytes.rfind("02 ", 0) == 0) ++hostDataReports;
    }
    EXPECT_EQ(hostDataReports, dataReports);
    EXPECT_EQ(log[0].direction, '>');
    EXPECT_EQ(log[0].bytes.substr(0, 29), "01 01 ff ff ff ff ff ff ff ff");
    EXPECT_EQ(log[0].bytes.size(), 3 * 1024U - 1);
    EXPECT_EQ(log[1].direction, '<');
    EXPECT_EQ(log[1].bytes.substr(0, 3), "08 ");
  }
}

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
  EXPECT_TRUE(two["focus"].is_string() || two["focus"].is_null());
  EXPECT_TRUE(two["default"].is_string() || two["default"].is_null());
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

  const json& one = answers[2];
  EXPECT_EQ(one["flags"]["DeviceCount"], 1);
  EXPECT_EQ(one["controls"]["SerialNumberEdit"]["text"], kOddSerialText);
  EXPECT_EQ(one["controls"]["DeviceStatusEdit"]["text"], "Norvane is connected");

  const json& devices = answers[3]["devices"];
  ASSERT_EQ(devices.size(), 2U);
  for (const json& device : devices) {
    EXPECT_THAT(Keys(device),
                UnorderedElementsAreArray({"serial", "version", "pid", "attached", "identify",
                                           "checks", "starts", "leaves", "data_reports",
                                           "completed", "flash_length", "flash_sha256"}));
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
  EXPECT_EQ(answers[4]["controls"], one["controls"]);
  EXPECT_EQ(answers[5]["devices"][0]["leaves"], 1);

  EXPECT_THAT(run.out, HasSubstr("\n[box] Multiple devices are attached\n[beep] error\n"));
  EXPECT_THAT(run.out, HasSubstr(std::string("\nDevice Serial Number: ") + kOddSerialText + "\n"));
}

// A script is read to its end or refused: a line too long to hold or a read that fails ends the
// run as a bad line does, and nothing after it runs.
TEST_F(FirmlinkRun, AScriptThatCannotBeReadToItsEndIsAUsageError) {
  struct Case {
    const char* name;
    std::string script;  // the file given to --script
    std::string input;   // standard input, which "-" reads
    int status;
    std::size_t answers;  // those of the state lines that ran
    std::string err;
  };
  // with its '#', a comment line of the longest length
  const std::string longest = "#" + std::string(65535, 'x');
  std::filesystem::create_directory("folder");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  // NUL bytes that take no room
  std::ofstream("huge.txt").close();
  std::filesystem::resize_file("huge.txt", 5ULL << 30);
  const Case cases[] = {
      {"a line of the longest length", "-", "state\n" + longest + "\nstate\n", 0, 2, ""},
      {"a line one byte longer", "-", "state\nstate\n" + longest + "x\nstate\n", 64, 2,
       "firmlink: script line 3: longer than 65536 bytes\n"},
      {"a last line too long, without its newline", "-", "state\n" + longest + "x", 64, 1,
       "firmlink: script line 2: longer than 65536 bytes\n"},
      // read whole before it is measured, its line would take 5 GiB
      {"a huge file that ends no line", "huge.txt", "", 64, 0,
       "firmlink: script line 1: longer than 65536 bytes\n"},
      // the script's own memory, where the first page is not mapped
      {"a read that fails", "/proc/self/mem", "", 64, 0,
       "firmlink: script line 1: cannot be read: Input/output error\n"},
      {"a folder", "folder", "", 64, 0,
       "firmlink: --script: not a regular file (a folder): folder\nRun with --help for more "
       "information.\n"},
      // which no one writes: opening it would wait for ever
      {"a FIFO", "fifo", "", 64, 0,
       "firmlink: --script: not a regular file (a FIFO): fifo\nRun with --help for more "
       "information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult run = RunProcess(kFirmlink, {"--script", c.script}, c.input);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(JsonLines(run.out).size(), c.answers) << run.out;
  }
}

}  // namespace
}  // namespace firmlink::test
