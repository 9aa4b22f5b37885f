// The fault matrix: every fault the simulated Norvane offers, and every way the user can end a
// transfer, each at the first, a middle and the last data report, and images that cannot be
// flashed. Whatever happens, the device holds the payload exactly when the run says it succeeded,
// and the exit status is the documented one.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using nlohmann::json;

enum class Image { kGood, kHeaderOnly, kEmpty, kOversized };

struct Case {
  std::string name;
  std::string device;   // attach options
  std::string trigger;  // script lines before the click on Upgrade
  Image image = Image::kGood;
};

std::vector<Case> Matrix() {
  std::vector<Case> runs;
  const int at[] = {1, kDataReports / 2, kDataReports};
  for (const char* fault : {"fail-at", "repeat-at", "drop-at", "unplug-at"}) {
    for (int n : at) {
      const std::string device = std::string(fault) + "=" + std::to_string(n);
      runs.push_back({device, device, "", Image::kGood});
    }
  }
  for (const char* device :
       {"no-start", "no-check", "verdict=refuse", "verdict=refuse,relation=0", "mode=normal", ""}) {
    runs.push_back({*device ? device : "no fault", device, "", Image::kGood});
  }
  for (const char* command : {"click Cancel", "close", "esc"}) {
    for (int n : at) {
      runs.push_back({std::string(command) + " at " + std::to_string(n), "",
                      "on report " + std::to_string(n) + " " + command + "\n", Image::kGood});
    }
  }
  runs.push_back({"header only", "", "", Image::kHeaderOnly});
  runs.push_back({"empty file", "", "", Image::kEmpty});
  runs.push_back({"oversized payload", "", "", Image::kOversized});
  return runs;
}

class FaultMatrix : public FirmlinkRun {
 protected:
  void Write(Image image) {
    std::remove("demo.bin");
    switch (image) {
      case Image::kGood:
        return WriteImage();
      case Image::kHeaderOnly:
        return Make(0);
      case Image::kEmpty:
        std::ofstream("demo.bin", std::ios::binary).flush();
        return;
      case Image::kOversized:
        return Make(1'024'001);
    }
  }

 private:
  void Make(int payloadBytes) {
    const ProcessResult made =
        RunProcess(kImageTool, {"--image-version", "02.00.00", "--random",
                                std::to_string(payloadBytes), "-o", "demo.bin"});
    ASSERT_EQ(made.status, 0) << made.err;
  }
};

bool SaysSuccess(const std::string& text) {
  return text.find("was successfully") != std::string::npos;
}

// Waits that a device leaves unanswered run out in moments; answered ones still have room.
const std::string kShortWaits = "--short-waits=10";

struct Tally {
  int runs = 0;
  int falseSuccesses = 0;
};

TEST_F(FaultMatrix, NoRunSaysItSucceededUnlessTheDeviceHoldsThePayload) {
  // Its waits that run out spin many times slower under a sanitizer: there it would take most of
  // ten minutes to check the program's outcomes, which do not change with the build; its paths'
  // memory and threads are checked there by the tests of each fault.
  if (FIRMLINK_SANITIZED) GTEST_SKIP() << "the fault matrix runs in the plain builds";
  Tally tally;
  for (const Case& run : Matrix()) {
    SCOPED_TRACE(run.name);
    Write(run.image);
    const std::vector<std::uint8_t> payload = Payload();
    const std::string digest = Sha256Hex(payload);

    // scripted: what the window shows and what the device holds afterwards
    const ProcessResult scripted = RunScript(
        "attach " + run.device + "\nstate\n" + run.trigger + "click Upgrade\nstate\nsim\n",
        {kShortWaits});
    ++tally.runs;
    ASSERT_EQ(scripted.status, 0) << scripted.err;
    const std::vector<json> answers = JsonLines(scripted.out);
    ASSERT_EQ(answers.size(), 3U) << scripted.out;
    const bool enabled = answers[0]["controls"]["Upgrade"]["enabled"];
    const std::string lastStatus = answers[1]["controls"]["LastStatusEdit"]["text"];
    const json& flash = answers[2]["devices"][0]["flash_sha256"];
    const bool holdsPayload = !payload.empty() && flash.is_string() && flash == digest;
    const bool success = SaysSuccess(lastStatus);
    if (success && !holdsPayload) ++tally.falseSuccesses;
    EXPECT_EQ(success, holdsPayload) << lastStatus;
    EXPECT_EQ(SaysSuccess(scripted.out), success);
    if (!run.trigger.empty()) continue;

    // batch mode: the exit status by the documented table
    const std::string device =
        "--simulate=latency=none" + (run.device.empty() ? "" : "," + run.device);
    const ProcessResult batch =
        RunProcess(kFirmlink, {kShortWaits, device, "--image", "demo.bin", "--upgrade"});
    ++tally.runs;
    const bool batchSuccess = SaysSuccess(batch.out);
    if (batchSuccess && !holdsPayload) ++tally.falseSuccesses;
    EXPECT_EQ(batchSuccess, success) << batch.out;
    EXPECT_EQ(batch.status, !enabled ? 2 : success ? 0 : 1) << batch.out << batch.err;
  }

  // signals at a data report in the middle of a transfer: the run ends as a close ends it
  WriteImage(200 * 1008);
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(status);
    RunningProcess process(kFirmlink,
                           {"--headless", "--simulate", "--image", "demo.bin", "--upgrade"});
    ASSERT_TRUE(process.ReadUntil("\nProgress: 50 %\n"));
    process.Signal(signal);
    const ProcessResult run = process.Finish();
    ++tally.runs;
    if (SaysSuccess(run.out)) ++tally.falseSuccesses;
    EXPECT_EQ(run.status, status) << run.err;
  }

  std::printf("%d runs, %d false successes\n", tally.runs, tally.falseSuccesses);
  EXPECT_EQ(tally.falseSuccesses, 0);
}

}  // namespace
}  // namespace firmlink::test
