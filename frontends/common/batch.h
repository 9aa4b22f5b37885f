// Batch mode: --image chooses a file through "&Browse File"; --upgrade then clicks "&Upgrade",
// waits for the outcome, closes the window as by the close box and gives the exit status;
// --check-only reads the verdict of the file's check instead and closes the window.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/check_verdict.h"
#include "frontends/common/dialog_driver.h"
#include "frontends/common/exit_status.h"
#include "link/upgrade_outcome.h"

namespace firmlink::frontends {

struct BatchRequest {
  std::optional<std::string> image;
  bool upgrade = false;
  // With image: report the check's verdict; nothing is sent after the check.
  bool checkOnly = false;
};

// What batch mode needs of the window system besides the dialog. Window thread.
struct BatchWindow {
  // The next file dialog answers with this path.
  std::function<void(std::string path)> answerFileDialog;
};

struct BatchOutcome {
  // 0 when there was no upgrade to do or the transfer succeeded, 1 when it failed or was
  // cancelled, 2 when "&Upgrade" was not enabled (also after a check only).
  int status = kExitOk;
  // For every status of an upgrade but 0: the message field's text and, when the transfer ran,
  // the last status sentence after it.
  std::string error;
  // After a check only.
  std::optional<CheckVerdict> verdict;
};

// Writes the outcome's error, if any, as one line: "firmlink: " and the error, its control
// characters shown as escapes. A verdict is no error: the front end prints it as its answer.
void PrintBatchError(const BatchOutcome& outcome, std::ostream& err);

// The batch run's steps in order, each for the window thread once the dialog is idle. They write
// outcome, which is final once the last has run. Without an upgrade or a check only the window
// is left open.
std::vector<DialogDriver::Action> BatchSteps(const BatchRequest& request, BatchWindow window,
                                             BatchOutcome& outcome);

// Runs the steps from the driving thread and returns the outcome; the caller prints its error
// (PrintBatchError), or the interruption (PrintInterruption) when a signal closed the window.
BatchOutcome RunBatch(DialogDriver& driver, const BatchRequest& request);

// A batch run ended by a close signal: one line naming the signal and what became of the upgrade
// (or the check), from the upgrade's record, for example "firmlink: interrupted by SIGTERM: the
// upgrade did not finish. Device ... was failed to upgraded ...".
void PrintInterruption(std::string_view signalName, const BatchRequest& request,
                       const BatchOutcome& outcome, const UpgradeOutcome& upgrade,
                       std::ostream& err);

}  // namespace firmlink::frontends
