/*
 * Asks the device about one image file. Each step leaves its result in the shared LinkState for
 * the next: the header is read into ImageHeader, decoded into check data and version text, packed
 * into the output report, and the reply is picked out of InputReport. A step that fails ends the
 * check at once with its own outcome.
 */
#include "image/image_check.h"

#include <span>
#include <string>

#include "link/reports.h"
#include "link/transport.h"
#include "link/wait.h"

namespace firmlink {
namespace {

WaitUse WaitFor(CheckVariant variant) {
  switch (variant) {
    case CheckVariant::kAutomatic:
      return WaitUse::kCheckAfterSearch;
    case CheckVariant::kBrowse:
      return WaitUse::kCheckAfterBrowse;
    case CheckVariant::kUpgrade:
      break;
  }
  return WaitUse::kCheckAtUpgrade;
}

}  // namespace

CheckAnswer SendImageCheck(DialogPort& dialog, CheckVariant variant, ImageFile* upgradeFile) {
  LinkState& link = dialog.link;
  const bool selection = variant != CheckVariant::kUpgrade;
  // Cleared before anything can fail, so every early return leaves it 0, while LastCheckVerdict
  // and LastCheckRelation keep what they held before.
  link.LastCheckAnswered = 0;

  // a file too short for a header reads as an all-zero header, which is never acceptable
  if (selection) {
    ImageFile file;
    const OpenResult opened = file.Open(link.ImagePath);
    if (opened == OpenResult::kRunOutput) return {CheckOutcome::kRunOutput};
    if (opened != OpenResult::kOpened) return {CheckOutcome::kCannotOpen};
    file.ReadHeader(link);
  } else {
    // The upgrade variant needs a non-null, open upgradeFile; the nullptr default suits only the
    // selections.
    upgradeFile->ReadHeader(link);
  }
  if (!DecodeImageHeader(link, selection)) return {CheckOutcome::kUnacceptable};
  dialog.ImageVersionEdit.SetText(link.VersionText.data());

  // a reply left from an earlier exchange must not end this wait
  PresetForCheck(link.InputReport);
  // Eight characters go in, without the terminator at index 8.
  BuildCheckImageReport(link.OutputReport, link.CheckData,
                        std::span<const char, 8>(link.VersionText.data(), 8));
  StageOutputReport(link);

  WaitHooks hooks;
  hooks.loop = &dialog.window.Loop();
  switch (WaitForInputByte(link, WaitFor(variant), hooks).outcome) {
    case WaitOutcome::kMatched:
      break;
    case WaitOutcome::kAborted:
      return {CheckOutcome::kClosed};
    case WaitOutcome::kTimedOut:
      return {CheckOutcome::kTimedOut};
  }
  const CheckAnswer answer{CheckOutcome::kAnswered, link.InputReport.Get(2),
                           link.InputReport.Get(3)};
  link.LastCheckAnswered = 1;
  link.LastCheckVerdict = answer.verdict;
  link.LastCheckRelation = answer.relation;
  return answer;
}

}  // namespace firmlink
