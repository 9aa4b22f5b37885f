#include "upgrade/upgrade.h"

#include <algorithm>
#include <string>
#include <utility>

#include "image/image_check.h"
#include "image/image_file.h"
#include "image/image_texts.h"
#include "image/selection.h"
#include "image/selection_texts.h"
#include "image/version_compare.h"
#include "link/discovery.h"
#include "link/link_texts.h"
#include "link/protocol.h"
#include "link/reports.h"
#include "link/transport.h"
#include "link/wait.h"
#include "upgrade/block_transfer.h"
#include "upgrade/last_status.h"
#include "upgrade/upgrade_texts.h"

namespace firmlink {
namespace {

void Stop(DialogPort& dialog, std::string_view message) {
  dialog.MessageEdit.SetText(std::string(message));
  dialog.window.Beep(platform::BeepKind::kError);
}

// The device judges the image once more; only a device that is not ready or does not answer
// ends the upgrade here. Returns whether the upgrade goes on.
bool CheckAtUpgrade(DialogPort& dialog, ImageFile& file) {
  LinkState& link = dialog.link;
  if (link.DeviceReady == 0) {
    file.Close();
    Stop(dialog, texts::kResetDeviceFirst);
    return false;
  }
  const CheckAnswer answer = SendImageCheck(dialog, CheckVariant::kUpgrade, &file);
  switch (answer.outcome) {
    case CheckOutcome::kUnacceptable:
      dialog.MessageEdit.SetText(std::string(texts::kInvalidFile));
      return true;
    case CheckOutcome::kCannotOpen:
    case CheckOutcome::kRunOutput:
    case CheckOutcome::kTimedOut:
      link.DeviceReady = 0;
      file.Close();
      Stop(dialog, texts::kResetDeviceFirst);
      return false;
    case CheckOutcome::kClosed:
      return true;  // ended after the check, as a cancel made during it is
    case CheckOutcome::kAnswered:
      break;
  }
  if (answer.verdict == CHECK_REFUSED && link.DeviceReady == 1) {
    dialog.MessageEdit.SetText(std::string(texts::kInvalidFile));
  }
  if (answer.verdict == CHECK_ACCEPTED && link.DeviceReady == 1) {
    dialog.MessageEdit.SetText(std::string(texts::kUpgradeVerdict));
  }
  if (IsVersionRelation(answer.relation) && link.ImageSelected == 1) {
    dialog.MessageEdit.SetText(std::string(texts::kUpgradeVerdict));
    dialog.UpgradeButton.Enable(true);
  }
  return true;
}

// The last-status sentence and the verb of the progress message name the image that is sent: the
// file opened now, which may differ from the one selected before (a typed path, a file replaced
// on disk since).
void NameTheImageSent(LinkState& link) {
  std::copy(link.VersionText.begin(), link.VersionText.end(), link.ImageVersion.begin());
  link.IsDowngrade = CompareVersions(link.DeviceVersion.data(), link.ImageVersion.data()) ==
                             static_cast<std::int8_t>(VERSION_OLDER)
                         ? 1
                         : 0;
}

// Stages CMD_START_TRANSFER and waits for the device to acknowledge it. Returns whether it did.
bool StartTransfer(DialogPort& dialog) {
  LinkState& link = dialog.link;
  dialog.BrowseButton.Enable(false);
  dialog.UpgradeButton.Enable(false);
  dialog.PathEdit.Enable(false);

  PresetForStart(link.InputReport);
  BuildStartTransferReport(link.OutputReport);
  dialog.UpdateData(false);
  StageOutputReport(link);
  // from here device events are ignored until the outcome is shown
  link.TransferActive = 1;

  WaitHooks hooks;
  hooks.loop = &dialog.window.Loop();
  hooks.abortTest = [&link] { return link.CancelRequested == 1 || link.DeviceReady == 0; };
  const WaitOutcome outcome = WaitForInputByte(link, WaitUse::kTransferStart, hooks).outcome;
  if (outcome == WaitOutcome::kTimedOut) Stop(dialog, texts::kCommunicationError);
  dialog.CancelButton.Enable(true);
  return outcome == WaitOutcome::kMatched;
}

// Records how the upgrade ended, with the device and the image it was for; the message is the one
// the upgrade ended with, as the message field shows it.
void RecordOutcome(DialogPort& dialog, UpgradeResult result, std::string lastStatus) {
  LinkState& link = dialog.link;
  link.Outcome = UpgradeOutcome{.result = result,
                                .message = dialog.MessageEdit.Text(),
                                .lastStatus = std::move(lastStatus),
                                .serial = link.DeviceSerial.data(),
                                .deviceVersion = link.DeviceVersion.data(),
                                .imageVersion = link.ImageVersion.data(),
                                .imagePath = link.ImagePath};
}

UpgradeResult ResultOf(const LinkState& link, bool succeeded) {
  if (succeeded) return UpgradeResult::kSucceeded;
  if (link.Closing == 1) return UpgradeResult::kClosed;
  if (link.CancelRequested == 1) return UpgradeResult::kCancelled;
  return UpgradeResult::kFailed;
}

void ShowOutcome(DialogPort& dialog, bool transferFailed) {
  LinkState& link = dialog.link;
  const bool succeeded = !transferFailed && link.CancelRequested == 0;
  if (succeeded) {
    dialog.PercentEdit.SetText(std::string(texts::kFullPercent));
    dialog.MessageEdit.SetText(std::string(texts::kUpgradeCompleted));
    dialog.window.Beep(platform::BeepKind::kOk);
    dialog.BrowseButton.Enable(true);
    dialog.CancelButton.Enable(false);
    dialog.PathEdit.Enable(true);
  }
  const std::string sentence = LastStatusSentence(link, succeeded);
  dialog.LastStatusEdit.SetText(sentence);
  RecordOutcome(dialog, ResultOf(link, succeeded), sentence);
  link.TransferActive = 0;
  dialog.controls.SetFocus(&dialog.LastStatusEdit);
}

void RunUpgrade(DialogPort& dialog) {
  LinkState& link = dialog.link;
  dialog.UpdateData(true);
  if (const auto refusal = RefusalBeforeImage(link)) return Stop(dialog, *refusal);

  ImageFile file;
  switch (file.Open(link.ImagePath)) {
    case OpenResult::kOpened:
      break;
    case OpenResult::kNotFound:
      dialog.UpgradeButton.Enable(false);
      return Stop(dialog, kFileNotFoundText);
    case OpenResult::kCannotOpen:
      dialog.UpgradeButton.Enable(false);
      return Stop(dialog, kFileNotValidText);
    case OpenResult::kRunOutput:
      dialog.UpgradeButton.Enable(false);
      return Stop(dialog, kFileIsReportLogText);
  }
  if (!CheckAtUpgrade(dialog, file)) return;
  NameTheImageSent(link);
  // a cancel or a close made while the check waited ends the upgrade before anything is sent: the
  // verdict must not stand in for the message the cancel showed, and after a close the leave
  // report is the device's last word
  if (link.CancelRequested == 1 || link.Closing == 1) {
    file.Close();
    if (link.CancelRequested == 1) {
      dialog.MessageEdit.SetText(std::string(texts::kUpgradeDiscontinued));
      dialog.BrowseButton.Enable(false);
      dialog.UpgradeButton.Enable(false);
    }
    return ShowOutcome(dialog, true);
  }

  const PayloadSize size = file.MeasurePayload();
  link.BlockCount = size.blockCount;
  link.PayloadLength = size.payloadLength;
  // the bar is emptied with its new range also when the payload is refused below
  dialog.ProgressBar.SetPos(0);
  dialog.ProgressBar.SetRange(0, static_cast<int>(link.BlockCount + 1));
  dialog.ProgressBar.SetStep(1);
  switch (file.LoadPayload(link, size)) {
    case LoadResult::kLoaded:
      break;
    case LoadResult::kEmpty:
      return Stop(dialog, kEmptyFileText);
    case LoadResult::kTooLarge:
      return Stop(dialog, kFileTooLargeText);
    case LoadResult::kReadError:
      return Stop(dialog, kFileNotValidText);
  }

  bool transferFailed = !StartTransfer(dialog);
  if (!transferFailed) transferFailed = SendBlocks(dialog, size.payloadLength);
  ShowOutcome(dialog, transferFailed);
}

}  // namespace

std::optional<std::string_view> RefusalBeforeImage(const LinkState& link) {
  if (!link.DeviceHandle.IsOpen()) return texts::kDeviceNotConnected;
  if (link.DeviceCount > 1) return texts::kMultipleDeviceAttached;
  return std::nullopt;
}

void OnUpgrade(DialogPort& dialog) {
  LinkState& link = dialog.link;
  link.UpgradeRunning = 1;
  // cleared here, not at the start report: a cancel during the check ends this upgrade too
  link.CancelRequested = 0;
  link.Outcome = {};
  RunUpgrade(dialog);
  // every way out that did not reach the outcome step refused the upgrade before its transfer
  if (link.Outcome.result == UpgradeResult::kNone) {
    RecordOutcome(dialog, ResultOf(link, false), {});
  }
  link.UpgradeRunning = 0;
  RunDeferredDeviceChange(dialog);
}

void OnStopUpgrade(DialogPort& dialog) {
  PumpMessages(dialog.window.Loop());
  dialog.MessageEdit.SetText(std::string(texts::kUpgradeDiscontinued));
  dialog.link.CancelRequested = 1;
  FocusAsDefault(dialog, dialog.BrowseButton);
  dialog.CancelButton.Enable(false);
  dialog.PathEdit.Enable(true);
}

}  // namespace firmlink
