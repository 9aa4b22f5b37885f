// How the dialog's last upgrade ended, recorded where the upgrade decides it. Exit statuses, JSON
// and error lines read this record, never the screen (sounds, texts, the bar).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace firmlink {

enum class UpgradeResult : std::uint8_t {
  kNone,        // no upgrade has run
  kSucceeded,   // the device acknowledged every block
  kFailed,      // refused before the transfer, or the transfer failed
  kCancelled,   // ended by Cancel
  kClosed,      // ended by closing the window
  kNotEnabled,  // "&Upgrade" was not enabled when it was asked for (batch mode)
};

// The result's name in JSON: none, success, failed, cancelled, closed, not-enabled.
constexpr std::string_view ResultName(UpgradeResult result) {
  switch (result) {
    case UpgradeResult::kNone:
      return "none";
    case UpgradeResult::kSucceeded:
      return "success";
    case UpgradeResult::kFailed:
      return "failed";
    case UpgradeResult::kCancelled:
      return "cancelled";
    case UpgradeResult::kClosed:
      return "closed";
    case UpgradeResult::kNotEnabled:
      break;
  }
  return "not-enabled";
}

struct UpgradeOutcome {
  UpgradeResult result = UpgradeResult::kNone;
  std::string message{};        // the message the upgrade ended with
  std::string lastStatus{};     // the sentence it wrote; empty when the transfer never ran
  std::string serial{};         // the device's, as identified
  std::string deviceVersion{};  // before the upgrade
  std::string imageVersion{};   // of the image opened and sent
  std::string imagePath{};      // that image's path
};

}  // namespace firmlink
