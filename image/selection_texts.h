// The texts that image selection and the device check show, spelled exactly as the user sees them.
#pragma once

#include <string_view>

namespace firmlink::texts {

inline constexpr std::string_view kUpgradePrompt =
    "Do you want to upgrade the device? If yes, then press \"Upgrade\" button.";
inline constexpr std::string_view kDowngradePrompt =
    "Do you want to downgrade the device? If yes, then press \"Upgrade\" button.";
inline constexpr std::string_view kInvalidFile = "Warning: Invalid File";
inline constexpr std::string_view kSearchCheckTimedOut =
    "Communication error: Reset the device and try again";
// Differs from kSearchCheckTimedOut only by the closing full stop, so merging the two would change
// a text the user sees.
inline constexpr std::string_view kBrowseCheckTimedOut =
    "Communication error: Reset the device and try again.";
inline constexpr std::string_view kResetDeviceFirst =
    "Please reset the device in upgrade mode first";
// One space, not an empty text: a test for emptiness does not match it.
inline constexpr std::string_view kUpgradeVerdict = " ";
inline constexpr std::string_view kBrowseTitle = "Norvane files";
// Spells out the pattern, so a change to kBrowsePattern must be made here too.
inline constexpr std::string_view kBrowseFilterName = "Bin Files: (*.bin)";
inline constexpr std::string_view kBrowsePattern = "*.bin";

}  // namespace firmlink::texts
