// The JSON view against a controls model laid out as the dialog's, with a clock the test moves:
// the progress figures, and the outcome's result for each way an upgrade ends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/terminal/json_view.h"
#include "link/upgrade_outcome.h"
#include "ui/control_table.h"
#include "upgrade/upgrade_texts.h"

namespace firmlink::frontends {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::uint64_t kPayload = 20000;  // 19 whole blocks and a last one: 20 reports

// The dialog's controls, in its order, watched by a JSON view that prints into out.
struct WatchedDialog {
  WatchedDialog() {
    for (const platform::ControlSpec& spec : ui::kTemplateControls) controls.Add(spec);
    for (const platform::ControlSpec& spec : ui::kCreatedControls) {
      created.push_back(&controls.Add(spec));
    }
    view.Watch(controls);
  }

  platform::Control& Created(ui::Created which) {
    return *created[static_cast<std::size_t>(which)];
  }
  platform::Control& Bar() { return Created(ui::Created::kProgressBar); }
  // The bar as the upgrade sets it up for a transfer of kPayload bytes.
  void StartTransfer() {
    Bar().SetPos(0);
    Bar().SetRange(0, 20);
    Bar().SetStep(1);
  }

  std::vector<json> Objects(const char* event) const {
    std::vector<json> found;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      const json object = json::parse(line);
      if (object["event"] == event) found.push_back(object);
    }
    return found;
  }

  std::chrono::steady_clock::time_point now{};
  std::ostringstream out;
  JsonView view{out, "9.9.9", [this] { return now; }, [] { return kPayload; }};
  platform::ControlsModel controls;
  std::vector<platform::Control*> created;
};

TEST(JsonViewProgress, CountsReportsAndBytesAndTheRateOverTheTransfer) {
  WatchedDialog dialog;
  dialog.now += 5s;  // before the transfer: not part of its rate
  dialog.StartTransfer();
  dialog.now += 1s;
  dialog.Bar().StepIt();
  dialog.now += 1s;
  dialog.Bar().StepIt();
  for (int i = 2; i < 20; ++i) dialog.Bar().StepIt();

  const std::vector<json> progress = dialog.Objects("progress");
  ASSERT_EQ(progress.size(), 20U);
  EXPECT_EQ(progress[0], json::parse(R"({"event": "progress", "percent": 5, "reports_sent": 1,
      "reports_total": 20, "bytes_sent": 1008, "bytes_total": 20000, "bytes_per_second": 1008,
      "seconds_left": 18.8})"));
  EXPECT_EQ(progress[1]["bytes_per_second"], 1008);
  EXPECT_EQ(progress[1]["seconds_left"], 17.8);
  // the last report carries the payload's rest
  EXPECT_EQ(progress[19]["percent"], 100);
  EXPECT_EQ(progress[19]["reports_sent"], 20);
  EXPECT_EQ(progress[19]["bytes_sent"], kPayload);
  EXPECT_EQ(progress[19]["bytes_per_second"], 10000);
  EXPECT_EQ(progress[19]["seconds_left"], 0);
}

TEST(JsonViewProgress, HasNoRateBeforeTimePassesAndEndsAtTheDialogsHundredPercent) {
  WatchedDialog dialog;
  dialog.StartTransfer();
  for (int i = 0; i < 10; ++i) dialog.Bar().StepIt();
  // a device that answered before the bar's steps: the dialog says "100 %" all the same
  dialog.Created(ui::Created::kPercentEdit).SetText(std::string(texts::kFullPercent));

  const std::vector<json> progress = dialog.Objects("progress");
  ASSERT_EQ(progress.size(), 11U);
  EXPECT_TRUE(progress[0]["bytes_per_second"].is_null());
  EXPECT_TRUE(progress[0]["seconds_left"].is_null());
  EXPECT_EQ(progress[10]["percent"], 100);
  EXPECT_EQ(progress[10]["reports_sent"], 20);
  EXPECT_EQ(progress[10]["bytes_sent"], kPayload);
}

struct Ending {
  const char* name;
  UpgradeResult recorded;  // the upgrade's record
  std::optional<int> batchStatus;
  const char* result;
};

// The screen is set up to say the opposite each time (a success sound and "discontinued" with a
// failure, an emptied bar with no upgrade): only the record may decide.
const Ending kEndings[] = {
    {"no upgrade ran", UpgradeResult::kNone, std::nullopt, "none"},
    {"success", UpgradeResult::kSucceeded, std::nullopt, "success"},
    {"failure", UpgradeResult::kFailed, std::nullopt, "failed"},
    {"cancel", UpgradeResult::kCancelled, std::nullopt, "cancelled"},
    {"close", UpgradeResult::kClosed, std::nullopt, "closed"},
    {"batch success", UpgradeResult::kSucceeded, 0, "success"},
    {"batch failure", UpgradeResult::kFailed, 1, "failed"},
    {"batch with Upgrade disabled", UpgradeResult::kNone, 2, "not-enabled"},
};

TEST(JsonViewOutcome, TellsHowTheLastUpgradeEndedFromItsRecord) {
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    WatchedDialog dialog;
    // ESC, DEL and a stray byte that stands for the C1 control CSI
    const std::string serial = "NV\x1b\x7f\x9b";
    dialog.controls.Item(ui::IDC_SERIAL_NUMBER)->SetText(serial);
    dialog.StartTransfer();
    const bool succeeded = ending.recorded == UpgradeResult::kSucceeded;
    dialog.Created(ui::Created::kMessageEdit)
        .SetText(succeeded ? std::string(texts::kUpgradeDiscontinued)
                           : std::string(texts::kUpgradeCompleted));
    dialog.view.OnEvent(
        {platform::PromptEvent::Kind::kBeep, "", "",
         static_cast<int>(succeeded ? platform::BeepKind::kError : platform::BeepKind::kOk)});
    dialog.now += 1500ms;
    dialog.view.End({.exit = 7,
                     .batchStatus = ending.batchStatus,
                     .upgrade = UpgradeOutcome{.result = ending.recorded, .serial = serial}});

    const std::vector<json> outcome = dialog.Objects("outcome");
    ASSERT_EQ(outcome.size(), 1U);
    EXPECT_EQ(outcome[0]["result"], ending.result);
    EXPECT_EQ(outcome[0]["exit"], 7);
    EXPECT_EQ(outcome[0]["serial"], "NV\x1b\x7f\xc2\x9b");
    const std::string printed = dialog.out.str();
    EXPECT_TRUE(std::none_of(printed.begin(), printed.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && byte != '\n') || byte == 0x7F;
    }));
    EXPECT_EQ(printed.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(outcome[0]["seconds"], 1.5);
  }
}

}  // namespace
}  // namespace firmlink::frontends
