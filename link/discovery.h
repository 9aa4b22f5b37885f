// Finding, opening and identifying the one Norvane among the present HID interfaces, and the
// window states that follow from it. All of it runs on the window thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/dialog_port.h"

namespace firmlink {

enum class PathMatch : std::uint8_t { kUnrelated, kMatch, kIncompatible };

// Case-sensitive: "vid_0483" with "pid_5750" or "pid_5720" matches; "vid_0483" alone is
// incompatible hardware.
PathMatch ClassifyPath(std::string_view path);

// Yes-values of the scan's flags.
inline constexpr std::uint8_t kScanYes = 0x11;

void ScanDevices(DialogPort& dialog);
void OpenSelectedDevice(DialogPort& dialog);
void ShowNoDevice(DialogPort& dialog, std::uint8_t incompatibleSeen);
// Handler of the device-change message; always returns true. During an upgrade the rescan is
// deferred: RunDeferredDeviceChange, at the upgrade's end, posts one for all that arrived.
bool OnDeviceChange(DialogPort& dialog, std::uint32_t event, std::uint32_t deviceType);
void RunDeferredDeviceChange(DialogPort& dialog);

}  // namespace firmlink
