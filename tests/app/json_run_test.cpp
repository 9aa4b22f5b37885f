// --json: one JSON object per event, from the start to the outcome.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using nlohmann::json;

// The program's version, as --version prints it after the name.
std::string Version() {
  const ProcessResult run = RunProcess(kFirmlink, {"--version"});
  const std::string out = run.out.substr(run.out.find(' ') + 1);
  return out.substr(0, out.find('\n'));
}

struct JsonRun {
  const char* name;
  std::vector<std::string> args;
  const char* input;
  const char* result;
  int status;
  bool identified;          // the device told its serial number and version
  bool transferRan = true;  // it wrote the last-status sentence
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
    {"close",
     {"--json", "--script", "-"},
     "attach\non report 2 close\nclick Upgrade\n",
     "closed",
     0,
     true},
    // a device that never answers leaves "Upgrade" disabled
    {"refusal",
     {"--json", "--simulate=latency=none,mode=normal", "--image", "demo.bin", "--upgrade"},
     "",
     "not-enabled",
     2,
     false,
     false},
    // the scan of the start-up with no device empties the bar: no upgrade ran all the same
    {"no upgrade", {"--json", "--script", "-"}, "wait 100\n", "none", 0, false, false},
    // the scan after the detach shows no device; the upgrade is told as it ended
    {"success, then the device left",
     {"--json", "--script", "-"},
     "attach\nclick Upgrade\ndetach\n",
     "success",
     0,
     true},
};

TEST_F(FirmlinkRun, JsonLinesTellEveryEventAndEndWithTheOutcome) {
  WriteImage();
  const std::string version = Version();
  for (const JsonRun& expected : kJsonRuns) {
    SCOPED_TRACE(expected.name);
    const ProcessResult run = RunProcess(kFirmlink, expected.args, expected.input);
    EXPECT_EQ(run.status, expected.status) << run.err;
    const std::vector<json> objects = AllJsonLines(run.out);
    ASSERT_GE(objects.size(), 2U) << run.out;

    EXPECT_EQ(objects.front(), json({{"event", "start"}, {"schema", 1}, {"version", version}}));
    // "event" comes first in every object
    for (const std::string& line : Lines(run.out)) {
      EXPECT_EQ(line.rfind("{\"event\":\"", 0), 0U) << line;
    }
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
      EXPECT_NE(objects[i]["event"], "outcome");
    }
    const json& outcome = objects.back();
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
    // errors stay text on standard error, one line from the same record
    if (expected.status != 0) {
      // appended rather than "literal" + string, which GCC 12 at -O3 misreads as an overlapping
      // copy
      std::string sentence;
      if (expected.transferRan)
        sentence.append(" ").append(outcome["last_status"].get<std::string>());
      EXPECT_EQ(run.err, "firmlink: " + outcome["message"].get<std::string>() + sentence + "\n");
    }
    EXPECT_EQ(outcome["last_status"] != "No last status.", expected.transferRan)
        << outcome["last_status"];
  }
}

}  // namespace
}  // namespace firmlink::test
