#include "link/discovery.h"

#include <string>
#include <utility>

#include "link/identity.h"
#include "link/link_texts.h"
#include "link/reports.h"
#include "link/transport.h"
#include "link/wait.h"
#include "platform/message.h"

namespace firmlink {
namespace {

std::string Text(std::string_view text) {
  return std::string(text);
}

// Sends CMD_IDENTIFY and polls for the identity report without letting messages run.
bool Identify(DialogPort& dialog) {
  LinkState& link = dialog.link;
  PresetForIdentify(link.InputReport);
  BuildIdentifyReport(link.OutputReport);
  dialog.UpdateData(false);
  StageOutputReport(link);
  return WaitForInputByte(link, WaitUse::kIdentify).outcome == WaitOutcome::kMatched;
}

void ShowIdentity(DialogPort& dialog) {
  LinkState& link = dialog.link;
  DecodeIdentity(link.InputReport, link.DeviceSerial, link.DeviceVersion);
  dialog.SerialNumberEdit.SetText(link.DeviceSerial.data());
  dialog.DeviceVersionEdit.SetText(link.DeviceVersion.data());
}

}  // namespace

PathMatch ClassifyPath(std::string_view path) {
  const auto has = [path](std::string_view text) {
    return path.find(text) != std::string_view::npos;
  };
  if (!has("vid_0483")) return PathMatch::kUnrelated;
  return has("pid_5750") || has("pid_5720") ? PathMatch::kMatch : PathMatch::kIncompatible;
}

void ScanDevices(DialogPort& dialog) {
  LinkState& link = dialog.link;

  // the device at the current index is remembered so that the same one is opened again
  link.DeviceCount = 0;
  std::string remembered;
  const int selected = dialog.DeviceNameCombo.Selection();
  if (selected >= 0 && selected < static_cast<int>(dialog.DevicePathList.Items().size())) {
    remembered = dialog.DevicePathList.Items()[static_cast<std::size_t>(selected)];
  }
  dialog.DeviceNameCombo.ClearItems();
  dialog.DevicePathList.ClearItems();
  dialog.DeviceStatusEdit.SetText(Text(texts::kNotConnected));

  std::string nameText;
  std::uint8_t incompatibleSeen = 0;
  if (auto interfaces = dialog.bus.Enumerate()) {
    for (const platform::HidInterfaceInfo& info : *interfaces) {
      switch (ClassifyPath(info.path)) {
        case PathMatch::kMatch:
          dialog.DevicePathList.AddItem(info.path);
          ++link.DeviceCount;
          nameText =
              Text(info.descriptionReadable ? texts::kNorvaneConnected : texts::kNoDescription);
          dialog.DeviceNameCombo.AddItem(nameText);
          dialog.DeviceStatusEdit.SetText(nameText);
          break;
        case PathMatch::kIncompatible:
          dialog.MessageEdit.SetText(Text(texts::kIncompatibleHardware));
          incompatibleSeen = kScanYes;
          break;
        case PathMatch::kUnrelated:
          break;
      }
    }
  }

  // the search for the remembered path starts at the second entry and wraps to the first
  int index = 0;
  if (!remembered.empty()) index = dialog.DevicePathList.FindPrefix(remembered, 1).value_or(0);
  dialog.DeviceNameCombo.Select(index);
  OpenSelectedDevice(dialog);

  if (nameText.empty()) {
    ShowNoDevice(dialog, incompatibleSeen);
  } else {
    link.DeviceReady = 1;
    dialog.BrowseButton.Enable(true);
    dialog.UpgradeButton.Enable(true);
    dialog.CancelButton.Enable(false);
    dialog.PathEdit.Enable(true);
    if (link.DeviceHeld == 1) {
      // another run talks to it: nothing is sent, so no answer is waited for
      link.DeviceReady = 0;
      dialog.MessageEdit.SetText(Text(texts::kDeviceHeld));
      dialog.window.Beep(platform::BeepKind::kError);
    } else if (Identify(dialog)) {
      ShowIdentity(dialog);
    } else {
      link.DeviceReady = 0;
      dialog.MessageEdit.SetText(Text(texts::kNotInUpgradeMode));
      dialog.window.Beep(platform::BeepKind::kError);
    }
    if (link.DeviceReady == 1) {
      dialog.MessageEdit.SetText(Text(texts::kUpgradeQuestion));
      link.Closing = 0;
      dialog.BrowseButton.Enable(true);
      dialog.PathEdit.Enable(true);
      if (dialog.FindImageInWorkingFolder) dialog.FindImageInWorkingFolder();
    } else {
      dialog.BrowseButton.Enable(false);
      dialog.UpgradeButton.Enable(false);
      dialog.PathEdit.Enable(false);
    }
  }

  if (link.DeviceCount > 1) {
    dialog.window.ShowWarningBox(Text(texts::kMultipleDevices), dialog.appTitle);
    dialog.window.Beep(platform::BeepKind::kError);
  }
}

void OpenSelectedDevice(DialogPort& dialog) {
  LinkState& link = dialog.link;
  dialog.UpdateData(true);

  std::string path;
  const int index = dialog.DeviceNameCombo.Selection();
  if (index >= 0 && index < static_cast<int>(dialog.DevicePathList.Items().size())) {
    path = dialog.DevicePathList.Items()[static_cast<std::size_t>(index)];
  }

  platform::OpenResult opened;
  if (!path.empty()) opened = dialog.bus.Open(path);
  link.DeviceHeld = opened.heldBy ? 1 : 0;
  std::shared_ptr<platform::HidDevice> device = std::move(opened.device);
  // caps are refreshed only from a device whose attributes can be read; otherwise they stay
  if (device && device->GetAttributes()) {
    if (auto caps = device->GetCaps()) {
      link.DeviceCaps.InputReportByteLength.store(caps->inputReportByteLength);
      link.DeviceCaps.OutputReportByteLength.store(caps->outputReportByteLength);
    }
  }
  SetDeviceHandle(link, std::move(device));

  dialog.UpdateData(false);
}

void ShowNoDevice(DialogPort& dialog, std::uint8_t incompatibleSeen) {
  dialog.link.DeviceReady = 0;
  dialog.SerialNumberEdit.SetText("");
  dialog.ImageVersionEdit.SetText("");
  dialog.DeviceVersionEdit.SetText("");
  dialog.MessageEdit.SetText(Text(incompatibleSeen == kScanYes ? texts::kIncompatibleHardware
                                                               : texts::kDeviceNotConnected));
  dialog.window.Beep(platform::BeepKind::kError);
  dialog.BrowseButton.Enable(false);
  dialog.UpgradeButton.Enable(false);
  dialog.CancelButton.Enable(false);
  dialog.PathEdit.Enable(false);
  dialog.PercentEdit.SetText("");
  dialog.ProgressBar.SetPos(0);
}

bool OnDeviceChange(DialogPort& dialog, std::uint32_t event, std::uint32_t deviceType) {
  if ((event != platform::DBT_DEVICEREMOVECOMPLETE && event != platform::DBT_DEVICEARRIVAL) ||
      deviceType != platform::DBT_DEVTYP_DEVICEINTERFACE) {
    return true;
  }
  // a rescan inside the upgrade would start a second check there; but a device that left must
  // not stay shown as connected, so the rescan waits for the upgrade's end
  if (dialog.link.TransferActive == 1 || dialog.link.UpgradeRunning == 1) {
    dialog.link.DeviceChangeDeferred = 1;
    return true;
  }
  ScanDevices(dialog);
  return true;
}

void RunDeferredDeviceChange(DialogPort& dialog) {
  LinkState& link = dialog.link;
  if (link.DeviceChangeDeferred == 0) return;
  link.DeviceChangeDeferred = 0;
  // once the window is closing, the leave report is the last word to the device
  if (link.Closing == 1) return;
  // posted, so that it runs after the handler that deferred it has returned
  dialog.window.Loop().Post(platform::Message::DeviceChange(platform::DBT_DEVICEARRIVAL,
                                                            platform::DBT_DEVTYP_DEVICEINTERFACE));
}

}  // namespace firmlink
