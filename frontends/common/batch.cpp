// Batch mode's steps, and their run from a driving thread.
#include "frontends/common/batch.h"

#include <filesystem>
#include <utility>

#include "link/upgrade_outcome.h"
#include "platform/text_encoding.h"

namespace firmlink::frontends {
namespace {

// Why "&Upgrade" is not enabled, as an exit status: a device another run holds is no fault of
// this run's, and a script may try again once that run has ended.
int NotEnabledStatus(ui::CFirmlinkDlg& dialog) {
  return dialog.Link().DeviceHeld == 1 ? kExitDeviceHeld : kExitNotEnabled;
}

}  // namespace

std::vector<DialogDriver::Action> BatchSteps(const BatchRequest& request, BatchWindow window,
                                             BatchOutcome& outcome) {
  // the upgrade's outcome is read from its record; nothing in the window tells it
  std::vector<DialogDriver::Action> steps;
  // the file dialog answers with a full path
  const std::string path =
      request.image ? std::filesystem::absolute(*request.image).string() : std::string();
  if (request.image) {
    steps.emplace_back([window, path](ui::CFirmlinkDlg& dialog) {
      window.answerFileDialog(path);
      ClickIfEnabled(dialog, ui::IDC_BROWSE);
    });
  }
  if (request.checkOnly) {
    steps.emplace_back([path, &outcome](ui::CFirmlinkDlg& dialog) {
      outcome.verdict = ReadCheckVerdict(dialog, path);
      outcome.status = outcome.verdict->upgradeEnabled ? kExitOk : NotEnabledStatus(dialog);
    });
    steps.emplace_back(PressCloseBox);
    return steps;
  }
  if (!request.upgrade) return steps;

  outcome.status = kExitFailed;
  steps.emplace_back([window, &outcome](ui::CFirmlinkDlg& dialog) {
    const std::string message = dialog.Created(ui::Created::kMessageEdit).Text();
    if (!dialog.Controls().Item(ui::IDC_UPGRADE)->Enabled()) {
      outcome.status = NotEnabledStatus(dialog);
      // the bus said on standard error which run holds the device, which the message does not
      if (outcome.status == kExitNotEnabled) outcome.error = message;
      return;
    }
    dialog.Route(platform::Message::Command(ui::IDC_UPGRADE));
    const UpgradeOutcome& upgrade = dialog.Link().Outcome;
    if (upgrade.result == UpgradeResult::kSucceeded) {
      outcome.status = kExitOk;
      return;
    }
    outcome.status = kExitFailed;
    outcome.error = upgrade.message;
    // the transfer ran when it wrote its sentence
    if (!upgrade.lastStatus.empty()) outcome.error += " " + upgrade.lastStatus;
  });
  steps.emplace_back(PressCloseBox);
  return steps;
}

BatchOutcome RunBatch(DialogDriver& driver, const BatchRequest& request) {
  platform::HeadlessWindowSystem& headless = driver.Window();
  const BatchWindow window{
      [&headless](std::string path) { headless.QueueFileDialogAnswer(std::move(path)); }};
  // written on the window thread; read once the loop has ended
  BatchOutcome outcome;
  for (DialogDriver::Action& step : BatchSteps(request, window, outcome)) {
    driver.WhenIdle(std::move(step));
  }
  if (!request.upgrade && !request.checkOnly) return outcome;
  driver.Settle();
  return outcome;
}

void PrintInterruption(std::string_view signalName, const BatchRequest& request,
                       const BatchOutcome& outcome, const UpgradeOutcome& upgrade,
                       std::ostream& err) {
  std::string what;
  if (request.checkOnly) {
    what = outcome.verdict ? "" : ": the check gave no verdict";
  } else if (request.upgrade) {
    const std::string sentence = upgrade.lastStatus.empty() ? "" : " " + upgrade.lastStatus;
    switch (upgrade.result) {
      case UpgradeResult::kNone:
      case UpgradeResult::kNotEnabled:
        what = ": the upgrade did not start";
        break;
      case UpgradeResult::kClosed:
        what = ": the upgrade did not finish." + sentence;
        break;
      case UpgradeResult::kSucceeded:
        what = ": the upgrade had finished." + sentence;
        break;
      case UpgradeResult::kFailed:
      case UpgradeResult::kCancelled:
        what = ": " + upgrade.message + sentence;
        break;
    }
  }
  err << "firmlink: interrupted by " << signalName << platform::PrintableText(what) << std::endl;
}

void PrintBatchError(const BatchOutcome& outcome, std::ostream& err) {
  if (outcome.status == kExitOk || outcome.verdict || outcome.error.empty()) return;
  err << "firmlink: " << platform::PrintableText(outcome.error) << std::endl;
}

}  // namespace firmlink::frontends
