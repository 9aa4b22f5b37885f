// firmlink --station on simulated devices: one child run per device, the record, the ending.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// 200 whole blocks at the speed of the wire: a signal comes long before the last report.
constexpr int kLongPayloadBytes = 200 * 1008;

// The record's lines after its header, each as its fields (no field here holds a comma).
std::vector<std::vector<std::string>> RecordRows(const std::string& path) {
  // The file is read whole and then split. If it is missing or empty, the first line comes out
  // empty, the header check fails and no rows are returned. The checks here are EXPECT because
  // ASSERT only works in functions that return void.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text.str());
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("time_utc,host,port,", 0), 0U) << "the header first";
  while (std::getline(lines, line)) {
    // getline takes off only the "\n", so a record line that ends in CRLF still carries its "\r".
    // It has to go before the split, or it would stick to the last field.
    EXPECT_TRUE(line.ends_with("\r")) << line;
    line.pop_back();
    // Starting with one empty field and opening another at each comma keeps empty fields in their
    // places: "a,,b" gives "a", "" and "b". Callers index columns by number, so a dropped empty
    // field would shift all that follow it.
    std::vector<std::string> fields(1);
    for (const char c : line) {
      if (c == ',') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    rows.push_back(fields);
  }
  return rows;
}

// Values come back in output order as JSON text, so a string keeps its quotes: success is returned
// as "\"success\"". Every line must have an "event" and every matching line must have the key,
// since operator[] on a const json does not add a missing one.
std::vector<std::string> EventsNamed(const std::vector<json>& lines, const std::string& name,
                                     const std::string& key) {
  std::vector<std::string> values;
  for (const json& line : lines) {
    if (line["event"] == name) values.push_back(line[key].dump());
  }
  return values;
}

class StationRun : public FirmlinkRun {
 protected:
  // Hashes the whole file as it is on disk at the call, not the payload alone, so call it after
  // WriteImage and before anything rewrites demo.bin.
  std::string ImageHash() { return Sha256Hex(ReadBytes("demo.bin")); }
};

// Devices without port= are expected on ports 1 and 2, in the order of their options. The second
// is set to fail, so a single run shows both results, and one failure is enough to make the
// station exit with 1.
TEST_F(StationRun, FlashesEveryDeviceOnceRecordsEachOutcomeAndFailsWhenOneFailed) {
  WriteImage();
  const std::string hash = ImageHash();
  const ProcessResult run =
      RunProcess(kFirmlink, {"--station", "--json", "--image", "demo.bin", "--production-log",
                             "line.csv", "--simulate=latency=none,serial=NV1",
                             "--simulate=latency=none,serial=NV2,fail-at=3",
                             "--simulate=latency=none,serial=NV3,port=1-1.4"});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<json> lines = AllJsonLines(run.out);
  // Fatal, because front() and back() on an empty vector are undefined.
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines.front()["event"], "image");
  EXPECT_EQ(lines.front()["sha256"], hash);
  EXPECT_EQ(lines.front()["payload_bytes"], kPayloadBytes);
  const json& summary = lines.back();
  EXPECT_EQ(summary["event"], "summary");
  EXPECT_EQ(summary["succeeded"], 2);
  EXPECT_EQ(summary["exit"], 1);
  ASSERT_EQ(summary["failed"].size(), 1U);
  EXPECT_EQ(summary["failed"][0]["port"], "2");
  EXPECT_EQ(summary["failed"][0]["serial"], "NV2");

  std::vector<std::string> outcomes;
  for (const json& line : lines) {
    if (line["event"] != "device-outcome") continue;
    // the run's own outcome object, bound to the device on that port
    EXPECT_EQ(line["outcome"]["serial"], line["serial"]);
    EXPECT_EQ(line["outcome"]["image_version"], "02.00.00");
    outcomes.push_back(line["port"].get<std::string>() + " " + line["result"].get<std::string>());
  }
  // Compared without order: nothing here limits the station to one run at a time, so the test does
  // not fix which device ends first.
  EXPECT_THAT(outcomes, UnorderedElementsAre("1 success", "2 failed", "1-1.4 success"));

  std::vector<std::string> recorded;
  for (const std::vector<std::string>& row : RecordRows("line.csv")) {
    // Stops before the columns are indexed. Those used here are 2 port, 4 serial, 7 image hash, 8
    // result and 9 exit status.
    ASSERT_EQ(row.size(), 12U);
    EXPECT_EQ(row[7], hash);
    EXPECT_EQ(row[9], row[8] == "success" ? "0" : "1") << "the run's exit status";
    recorded.push_back(row[2] + " " + row[4] + " " + row[8]);
  }
  EXPECT_THAT(recorded, UnorderedElementsAre("1 NV1 success", "2 NV2 failed", "1-1.4 NV3 success"));
}

TEST_F(StationRun, JobsAndCountLimitTheRunsAndEveryRunFlashesThePinnedImage) {
  // one run at a time: the second starts long after the file below has changed
  WriteImage();
  // Three devices against a count of 2: the third must never show up in the events.
  RunningProcess process(
      kFirmlink, {"--station", "--json", "--image", "demo.bin", "--jobs", "1", "--count", "2",
                  "--simulate=serial=NV1", "--simulate=serial=NV2", "--simulate=serial=NV3"});
  // The file may be rewritten only after this event; any sooner, the station could read the new
  // bytes as its image.
  ASSERT_TRUE(process.ReadUntil("\"event\":\"image\""));
  // the file changed on disk once the station has read it: no run may send the new bytes
  test::WriteImage(std::filesystem::path("demo.bin"),
                   {.version = "03.00.00", .payload = {1, 2, 3}});
  const ProcessResult run = process.FinishWithin(std::chrono::seconds(60));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<json> lines = AllJsonLines(run.out);
  // one run at a time: each device's events end with its outcome before the next one's begin
  std::vector<std::string> order;
  for (const json& line : lines) {
    const std::string event = line["event"];
    if (event != "device-progress" && event != "device-outcome") continue;
    const std::string port = line["port"];
    // A port is added only when it differs from the last one, so events on ports 1, 1, 2, 2 give
    // "1", "2". Overlapping runs such as 1, 2, 1 would give three entries and fail the comparison
    // below.
    if (order.empty() || order.back() != port) order.push_back(port);
    if (event == "device-outcome") {
      EXPECT_EQ(line["outcome"]["image_version"], "02.00.00");
    }
  }
  EXPECT_THAT(order, ElementsAre("1", "2"));
  EXPECT_THAT(EventsNamed(lines, "device-outcome", "result"),
              ElementsAre("\"success\"", "\"success\""));
  EXPECT_EQ(lines.back()["event"], "summary");
}

TEST_F(StationRun, ASignalClosesEveryRunAndTheSummaryAndRecordTellIt) {
  WriteImage(kLongPayloadBytes);
  RunningProcess process(kFirmlink, {"--station", "--image", "demo.bin", "--production-log",
                                     "line.csv", "--simulate=serial=NV1", "--simulate=serial=NV2"});
  // Waits for a progress line, so that the signal arrives while a transfer is under way.
  ASSERT_TRUE(process.ReadUntil(" %\n"));
  process.Signal(SIGINT);
  const ProcessResult run = process.FinishWithin(std::chrono::seconds(60));
  // 128 plus the number of SIGINT, 2.
  EXPECT_EQ(run.status, 130) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_FALSE(lines.empty());
  // The summary counts a cancelled run as failed, while the record keeps the word "cancelled".
  EXPECT_THAT(lines.back(), HasSubstr("summary: 0 succeeded, 2 failed"));
  std::vector<std::string> recorded;
  for (const std::vector<std::string>& row : RecordRows("line.csv")) {
    recorded.push_back(row[4] + " " + row[8] + " " + row[9]);
  }
  // each run closed as its close box closes it, and said so with its own status
  EXPECT_THAT(recorded, UnorderedElementsAre("NV1 cancelled 130", "NV2 cancelled 130"));
}

TEST_F(StationRun, ADeviceOutOfItsUpgradeModeWaitsUnrecordedWhileTheOthersAreFlashed) {
  WriteImage();
  RunningProcess process(
      kFirmlink,
      {"--station", "--image", "demo.bin", "--production-log", "line.csv", "--short-waits=10",
       "--simulate=latency=none,serial=NV1", "--simulate=latency=none,serial=NV2,mode=normal"});
  ASSERT_TRUE(process.ReadUntil("port 2: NV2: waiting for the upgrade mode"));
  // NV1 must be done before the signal, or its run could be cancelled and the summary would not
  // count one success.
  ASSERT_TRUE(process.ReadUntil("port 1: NV1: 01.00.00 -> 02.00.00: OK"));
  process.Signal(SIGTERM);
  const ProcessResult run = process.FinishWithin(std::chrono::seconds(30));
  EXPECT_EQ(run.status, 143) << run.err;
  // The waiting device counts neither as a success nor as a failure.
  EXPECT_THAT(Lines(run.out).back(), HasSubstr("summary: 1 succeeded, 0 failed"));
  const auto rows = RecordRows("line.csv");
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0][4], "NV1");
}

TEST_F(StationRun, AReaderThatWentAwayLeavesNoDeviceWithoutItsRecord) {
  WriteImage();
  RunningProcess process(
      kFirmlink, {"--station", "--image", "demo.bin", "--production-log", "line.csv",
                  "--simulate=latency=none,serial=NV1", "--simulate=latency=none,serial=NV2"});
  ASSERT_TRUE(process.ReadUntil("image: "));
  process.CloseOutput();
  const ProcessResult run = process.Finish();
  EXPECT_EQ(run.status, 0) << run.err;
  // With its output closed, the station can show its work only by its exit status and this file,
  // which must still hold a row for each device.
  EXPECT_EQ(RecordRows("line.csv").size(), 2U);
}

TEST_F(StationRun, RefusesWhatItCannotRunBeforeTouchingAnyDevice) {
  WriteImage();
  test::WriteImage(std::filesystem::path("empty.bin"), {.version = "02.00.00", .payload = {}});
  std::filesystem::create_directory("folder");
  struct Refusal {
    std::vector<std::string> args;
    int status;
    // Only a part of the expected message, matched anywhere in standard error.
    const char* err;
  };
  const Refusal refusals[] = {
      {{"--station", "--image", "demo.bin"}, 64, "the real HID bus is not watched yet"},
      {{"--jobs", "2", "--simulate", "--image", "demo.bin"}, 64, "--station"},
      {{"--simulate=port=3", "--image", "demo.bin", "--upgrade"}, 64, "port= is for --station"},
      {{"--station", "--image", "demo.bin", "--simulate=port=1", "--simulate=port=1"},
       64,
       "two devices on port 1"},
      {{"--station", "--image", "empty.bin", "--simulate"}, 66, "no payload"},
      {{"--station", "--image", "demo.bin", "--simulate", "--production-log", "folder"},
       73,
       "--production-log: folder"},
  };
  for (const Refusal& refusal : refusals) {
    const ProcessResult run = RunProcess(kFirmlink, refusal.args);
    EXPECT_EQ(run.status, refusal.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(refusal.err));
    // No arrival may be printed: the refusal has to come before the station takes up a device.
    EXPECT_EQ(run.out.find("arrived"), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace firmlink::test
