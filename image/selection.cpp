/*
 * Takes an image from the working folder or the file dialog through the device check to the state
 * of the Upgrade button. Both entry points store the path, set ImageSelected and DeviceReady, then
 * call ActOnCheck, which sends the check and turns its outcome into messages, button states and
 * focus. Only an answered check goes on to ApplyVerdict, which chooses between the upgrade and
 * downgrade prompts. A search that does not find exactly one file, or a cancelled dialog, ends
 * before the device is asked.
 */
#include "image/selection.h"

#include <string>

#include "image/image_check.h"
#include "image/image_texts.h"
#include "image/path_display.h"
#include "image/selection_texts.h"
#include "image/version_compare.h"
#include "link/protocol.h"
#include "platform/file_system.h"

namespace firmlink {
namespace {

std::string Text(std::string_view text) {
  return std::string(text);
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  // For blank text, substr would be given npos as its start and throw.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// No usable image: the user is sent to Browse.
void OfferBrowse(DialogPort& dialog) {
  dialog.UpgradeButton.Enable(false);
  dialog.PathEdit.SetText("");
  dialog.link.ImagePath.clear();
  dialog.BrowseButton.Enable(true);
  FocusAsDefault(dialog, dialog.BrowseButton);
}

// Both selections apply the same rules, so one file gives one window whichever way it was chosen:
// a refused image keeps the warning and a disabled Upgrade unless the device names a relation.
void ApplyVerdict(DialogPort& dialog, const CheckAnswer& answer) {
  LinkState& link = dialog.link;
  // Stays true for any verdict other than CHECK_REFUSED.
  bool accepted = true;
  if (answer.verdict == CHECK_REFUSED && link.ImageSelected == 1) {
    dialog.MessageEdit.SetText(Text(texts::kInvalidFile));
    dialog.UpgradeButton.Enable(false);
    accepted = false;
  }
  // A recognised relation overrides the refusal above, and the next block then replaces the
  // warning with a prompt.
  if (IsVersionRelation(answer.relation) && link.ImageSelected == 1) {
    dialog.UpgradeButton.Enable(true);
    accepted = true;
  }
  if (accepted && link.ImageSelected == 1) {
    // The prompt depends on the two stored version texts, not on the relation byte the device
    // sent. VERSION_OLDER gives the downgrade prompt, any other result the upgrade prompt.
    const bool older = CompareVersions(link.DeviceVersion.data(), link.ImageVersion.data()) ==
                       static_cast<std::int8_t>(VERSION_OLDER);
    dialog.MessageEdit.SetText(Text(older ? texts::kDowngradePrompt : texts::kUpgradePrompt));
    link.IsDowngrade = older ? 1 : 0;
    dialog.UpgradeButton.Enable(true);
  }
  if (accepted) {
    dialog.UpgradeButton.Enable(true);
    FocusAsDefault(dialog, dialog.UpgradeButton);
  }
}

// Takes back the two flags the entry points set before the check; ImagePath and the path field
// stay as they are.
void CheckTimedOut(DialogPort& dialog, std::string_view message) {
  dialog.link.DeviceReady = 0;
  dialog.link.ImageSelected = 0;
  dialog.MessageEdit.SetText(Text(message));
  dialog.window.Beep(platform::BeepKind::kError);
}

// The two selections differ only in where the focus goes after an unacceptable header and in
// the full stop of the time-out message.
void ActOnCheck(DialogPort& dialog, CheckVariant variant) {
  const bool search = variant == CheckVariant::kAutomatic;
  const CheckAnswer answer = SendImageCheck(dialog, variant);
  switch (answer.outcome) {
    case CheckOutcome::kCannotOpen:
      OfferBrowse(dialog);
      return;
    case CheckOutcome::kRunOutput:
      // said, unlike a file that cannot be opened: the user named the log as the image
      OfferBrowse(dialog);
      dialog.MessageEdit.SetText(kFileIsReportLogText);
      dialog.window.Beep(platform::BeepKind::kError);
      return;
    case CheckOutcome::kUnacceptable:
      dialog.MessageEdit.SetText(Text(texts::kInvalidFile));
      dialog.UpgradeButton.Enable(false);
      if (search) {
        dialog.BrowseButton.Enable(true);
        FocusAsDefault(dialog, dialog.BrowseButton);
      }
      return;
    case CheckOutcome::kTimedOut:
      CheckTimedOut(dialog, search ? texts::kSearchCheckTimedOut : texts::kBrowseCheckTimedOut);
      return;
    case CheckOutcome::kClosed:
      return;
    case CheckOutcome::kAnswered:
      ApplyVerdict(dialog, answer);
      return;
  }
}

}  // namespace

void FocusAsDefault(DialogPort& dialog, platform::Control& button) {
  dialog.controls.SetFocus(&button);
  dialog.controls.SetDefaultLook(&button);
  dialog.window.ShowFocusCues();
}

void FindImageInWorkingFolder(DialogPort& dialog) {
  LinkState& link = dialog.link;
  link.ImageSelected = 0;
  dialog.ImageVersionEdit.SetText("");

  const std::vector<std::string> entries = platform::FindBinEntries();
  if (!entries.empty()) link.ImagePath = entries.back();
  // With several entries the path just stored does not survive, because OfferBrowse clears
  // ImagePath.
  if (entries.size() != 1) {
    OfferBrowse(dialog);
    return;
  }
  dialog.PathEdit.SetText(FormatPathForDisplay(link.ImagePath));
  // Set before the check because ApplyVerdict heeds a refusal only while ImageSelected is 1.
  link.ImageSelected = 1;
  link.DeviceReady = 1;

  ActOnCheck(dialog, CheckVariant::kAutomatic);
}

void OnBrowseFile(DialogPort& dialog) {
  LinkState& link = dialog.link;
  link.ImageSelected = 0;
  const std::optional<std::string> chosen = dialog.window.ShowFileOpenDialog(
      Text(texts::kBrowseTitle), Text(texts::kBrowseFilterName), Text(texts::kBrowsePattern));
  dialog.ImageVersionEdit.SetText("");
  // After a cancel ImageSelected stays 0, while ImagePath and the path field keep their earlier
  // contents.
  if (!chosen) {
    dialog.window.Beep(platform::BeepKind::kError);
    return;
  }
  link.ImagePath = *chosen;
  // Only the shown text is trimmed; ImagePath keeps the exact name, which the check opens.
  dialog.PathEdit.SetText(Trim(FormatPathForDisplay(link.ImagePath)));
  link.ImageSelected = 1;
  link.DeviceReady = 1;

  ActOnCheck(dialog, CheckVariant::kBrowse);
}

}  // namespace firmlink
