// --check-only: the verdict of a dry run, with nothing sent that would start an upgrade.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/app/firmlink_run.h"

namespace firmlink::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

struct DryRun {
  const char* name;
  const char* device;  // --simulate options
  int status;
  json verdict;                  // the outcome's verdict, its message aside
  const char* message;           // how the message starts
  const char* text;              // the verdict's lines in text
  const char* second = nullptr;  // a second device's options
};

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
    // the device answers, but the upgrade itself would stop at once: the verdict is its refusal
    {"two devices attached",
     "latency=none,serial=A",
     2,
     {{"verdict_byte", 0x11},
      {"relation_byte", 0x33},
      {"comparison", "newer"},
      {"upgrade_enabled", false}},
     "Multiple device attached",
     "Verdict Message: Multiple device attached\nUpgrade Enabled: no\n",
     "latency=none,serial=B"},
};

// A dry run asks the device about the image and sends nothing that would start an upgrade.
TEST_F(FirmlinkRun, CheckOnlyTellsTheVerdictAndStartsNoUpgrade) {
  WriteImage();
  for (const DryRun& dry : kDryRuns) {
    SCOPED_TRACE(dry.name);
    std::vector<std::string> devices = {std::string("--simulate=") + dry.device};
    if (dry.second != nullptr) devices.push_back(std::string("--simulate=") + dry.second);
    const auto with = [&devices](std::vector<std::string> args) {
      args.insert(args.begin() + 1, devices.begin(), devices.end());
      return args;
    };
    std::remove("reports.log");
    const ProcessResult text = RunProcess(
        kFirmlink,
        with({"--headless", "--image", "demo.bin", "--check-only", "--report-log", "reports.log"}));
    EXPECT_EQ(text.status, dry.status) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_THAT(text.out, HasSubstr(dry.text));

    bool checked = false;
    for (const LogLine& line : ReadReportLog("reports.log")) {
      if (line.direction != '>') continue;
      EXPECT_NE(line.bytes.rfind("01 02 ", 0), 0U) << "a start report was sent";
      EXPECT_NE(line.bytes.rfind("02 ", 0), 0U) << "a data report was sent";
      checked = checked || line.bytes.rfind("01 03 ", 0) == 0;
    }
    EXPECT_EQ(checked, !dry.verdict["verdict_byte"].is_null());

    const ProcessResult run =
        RunProcess(kFirmlink, with({"--json", "--image", "demo.bin", "--check-only"}));
    EXPECT_EQ(run.status, dry.status) << run.err;
    const std::vector<json> objects = AllJsonLines(run.out);
    ASSERT_FALSE(objects.empty());
    const json& outcome = objects.back();
    EXPECT_EQ(outcome["result"], "checked");
    EXPECT_EQ(outcome["exit"], dry.status);
    json verdict = outcome["verdict"];
    EXPECT_THAT(verdict["message"].get<std::string>(), ::testing::StartsWith(dry.message));
    // the outcome's message is the window's; a refusal before the image is the upgrade's own
    if (dry.second == nullptr) {
      EXPECT_EQ(verdict["message"], outcome["message"]);
    }
    verdict.erase("message");
    EXPECT_EQ(verdict, dry.verdict);
  }
}

}  // namespace
}  // namespace firmlink::test
