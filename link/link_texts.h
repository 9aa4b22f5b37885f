// The texts that discovery shows, spelled exactly as the user sees them.
#pragma once

#include <string_view>

namespace firmlink::texts {

inline constexpr std::string_view kNotConnected = "Not connected";
inline constexpr std::string_view kNorvaneConnected = "Norvane is connected";
inline constexpr std::string_view kNoDescription = "Add the name of device";
inline constexpr std::string_view kIncompatibleHardware = "Incompatible Hardware.";
inline constexpr std::string_view kDeviceNotConnected =
    "Device is not connected.Connect device to PC using mini USB.";
inline constexpr std::string_view kNotInUpgradeMode =
    "Device is not in upgrade mode. To enter Upgrade Mode on the Norvane, press and hold down the "
    "\"Cursor UP\" key. Then press and release the \"CTRL\" and \"Shift\" keys. Then release the "
    "\"Cursor UP\" key.";
// Not one of the dialog's own texts: runs lock the device they open, and this one found it locked.
inline constexpr std::string_view kDeviceHeld =
    "Device is being upgraded by another run of Firmlink. Wait for it to end.";
inline constexpr std::string_view kUpgradeQuestion =
    "Do you want to upgrade the device?  Browse a file for upgrade.";
inline constexpr std::string_view kMultipleDevices = "Multiple devices are attached \n";

}  // namespace firmlink::texts
