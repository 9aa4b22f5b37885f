// The texts that the upgrade shows, spelled exactly as the user sees them.
#pragma once

#include <string_view>

namespace firmlink::texts {

// Fixed literals that the upgrade copies into dialog fields; RecordOutcome reads the message field
// back, so rewording a closing message also changes the recorded outcome.
inline constexpr std::string_view kMultipleDeviceAttached = "Multiple device attached";
// Shown when the wait for the start acknowledgement times out; a cancel ends that wait without it.
inline constexpr std::string_view kCommunicationError =
    "Communication error: Reset the device and try again";
inline constexpr std::string_view kUploadFailed =
    "Communication error: Uploading is failed, please try again";
inline constexpr std::string_view kUpgrading = "Upgrading... ( Please do not unplug the cable )";
inline constexpr std::string_view kDowngrading =
    "Downgrading... ( Please do not unplug the cable )";
inline constexpr std::string_view kUpgradeCompleted = "Device upgrade has been completed.";
// Set on cancel and again after the image check, whose verdict may have replaced it meanwhile.
inline constexpr std::string_view kUpgradeDiscontinued =
    "Upgrade discontinued. Please re-connect the device in upgrade mode";
inline constexpr std::string_view kFullPercent = "100 %";

}  // namespace firmlink::texts
