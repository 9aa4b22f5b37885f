// Batch mode's steps, and their run from a driving thread.
#include "app/batch.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/text_encoding.h"

namespace firmlink::app {

// Only builds the steps; the caller queues them. The upgrade step holds outcome by reference, so
// outcome must outlive its run, while window is copied into each step that uses it.
std::vector<DialogDriver::Action> BatchSteps(const BatchRequest& request, BatchWindow window,
                                             BatchOutcome& outcome) {
  std::vector<DialogDriver::Action> steps;
  if (request.image) {
    // the file dialog answers with a full path
    steps.emplace_back([window, path = std::filesystem::absolute(*request.image).string()](
                           ui::CFirmlinkDlg& dialog) {
      window.answerFileDialog(path);
      ClickIfEnabled(dialog, ui::IDC_BROWSE);
    });
  }
  if (!request.upgrade) return steps;

  // Failure is the preset, so a run whose upgrade step never executes does not report success.
  outcome.status = kExitFailed;
  steps.emplace_back([window, &outcome](ui::CFirmlinkDlg& dialog) {
    if (!dialog.Controls().Item(ui::IDC_UPGRADE)->Enabled()) {
      outcome.status = kExitNotEnabled;
      // The closing step is separate and still follows this return, so the message is saved now,
      // while the dialog is there to be read.
      outcome.notEnabledMessage = dialog.Created(ui::Created::kMessageEdit).Text();
      return;
    }
    // Success is read from the count of OK beeps, compared with the count before the click so that
    // earlier beeps do not matter: 1 before and 2 after gives kExitOk, 1 and 1 gives kExitFailed.
    const std::size_t before = window.okBeeps();
    dialog.Route(platform::Message::Command(ui::IDC_UPGRADE));
    outcome.status = window.okBeeps() > before ? kExitOk : kExitFailed;
  });
  steps.emplace_back(PressCloseBox);
  return steps;
}

int RunBatch(DialogDriver& driver, const BatchRequest& request, std::ostream& err) {
  platform::HeadlessWindowSystem& headless = driver.Window();
  const BatchWindow window{
      [&headless](std::string path) { headless.QueueFileDialogAnswer(std::move(path)); },
      [&headless] {
        const auto beeps = headless.Beeps();
        return static_cast<std::size_t>(
            std::count(beeps.begin(), beeps.end(), platform::BeepKind::kOk));
      }};
  // written on the window thread; read once the loop has ended
  BatchOutcome outcome;
  for (DialogDriver::Action& step : BatchSteps(request, window, outcome)) {
    driver.WhenIdle(std::move(step));
  }
  // Without an upgrade no queued step refers to the local outcome, so returning while the image
  // step is still pending leaves no dangling reference.
  if (!request.upgrade) return kExitOk;
  // Waits before outcome is read, since the window thread writes it.
  driver.Settle();
  if (outcome.status == kExitNotEnabled)
    err << platform::BytesAsUtf8(outcome.notEnabledMessage) << std::endl;
  return outcome.status;
}

}  // namespace firmlink::app
