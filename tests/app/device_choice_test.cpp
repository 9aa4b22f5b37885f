// Choosing among devices: --device binds a run to one Norvane, and --list shows the bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using nlohmann::json;

// Several Norvanes attached, each run bound to one: only that one is flashed.
TEST_F(FirmlinkRun, DeviceSelectorBindsTheRunToOneOfSeveralNorvanes) {
  WriteImage();
  // Both runs flash the same image, so one digest serves for whichever device is selected.
  const std::string sha256 = Sha256Hex(Payload());
  struct Selection {
    const char* selector;
    // Index in the order of the attach lines: NVA is 0 and NVB is 1.
    std::size_t flashed;
  };
  // One selector goes by serial number, the other by the interface path, whose last part is the
  // device's place in attach order. They pick different devices, so a run that simply took the
  // first or the last one would fail.
  for (const Selection& selection :
       {Selection{"serial=NVB", 1}, Selection{"sim#vid_0483&pid_5750#0", 0}}) {
    SCOPED_TRACE(selection.selector);
    const ProcessResult run =
        RunScript("attach serial=NVA\nattach serial=NVB\nclick Upgrade\nsim\n",
                  {"--device", selection.selector});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> answers = JsonLines(run.out);
    // Of the script's four lines only sim answers, with the state of both devices.
    ASSERT_EQ(answers.size(), 1U) << run.out;
    const json& devices = answers[0]["devices"];
    ASSERT_EQ(devices.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      if (i == selection.flashed) {
        EXPECT_EQ(devices[i]["flash_sha256"], sha256);
      } else {
        // The device left out must not merely lack the payload: it may not have received a single
        // data report.
        EXPECT_EQ(devices[i]["data_reports"], 0);
        EXPECT_TRUE(devices[i]["flash_sha256"].is_null());
      }
    }
  }
  // A selector that matches nothing ends the run with status 3 and an empty standard output,
  // although another Norvane is attached.
  const ProcessResult none =
      RunProcess(kFirmlink, {"--simulate=serial=NVA", "--device", "serial=NVB", "--upgrade"});
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.err, "firmlink: --device serial=NVB: no such HID interface\n");
  EXPECT_EQ(none.out, "");
}

struct Listing {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out;
  std::vector<json> objects;  // the same listing with --json
};

// The vendor, the report lengths and the successful open are fixed because the simulated devices
// in the table share them. An empty serial stays in the JSON as "", while the text line drops the
// item.
json Interface(const char* path, const char* pid, const char* match, const char* serial) {
  return {{"path", path}, {"vid", "0483"}, {"pid", pid},    {"class", match},
          {"in", 64},     {"out", 1024},   {"opens", true}, {"serial", serial}};
}

// Only "match" interfaces count towards the status: one gives 0, none gives 3, two give 5, and
// incompatible hardware changes nothing. Combining --list with --upgrade is refused with 64 and
// prints no listing.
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

    // The JSON run repeats the same arguments and must end with the same status as the text run.
    std::vector<std::string> args = listing.args;
    args.emplace_back("--json");
    const ProcessResult asJson = RunProcess(kFirmlink, args);
    EXPECT_EQ(asJson.status, listing.status) << asJson.err;
    // The raw escape character may not appear in the output, yet parsing must give it back: the
    // expected serial in the table holds the real character, so it has to travel as a JSON escape.
    EXPECT_EQ(asJson.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(AllJsonLines(asJson.out), listing.objects);
  }
}

}  // namespace
}  // namespace firmlink::test
