// A dry run's verdict (--check-only): the device's answer to the check of the chosen image and
// what the dialog made of it, read on the window thread once the check has ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/firmlink_dlg.h"

namespace firmlink::frontends {

struct CheckVerdict {
  // The device's verdict and relation bytes; nullopt when the image's check got no answer or
  // was never sent (no device ready, a header the dialog does not accept).
  std::optional<std::uint8_t> verdictByte;
  std::optional<std::uint8_t> relationByte;
  // CompareVersions of the device's and the image's versions, as the dialog picks its prompt
  // with: true when the image is older. nullopt without an answer.
  std::optional<bool> older;
  std::string message;  // the message field's text
  bool upgradeEnabled = false;
};

// Window thread. imagePath: the full path the file dialog answered with; the last check is that
// image's only while the dialog holds that path.
CheckVerdict ReadCheckVerdict(ui::CFirmlinkDlg& dialog, const std::string& imagePath);

}  // namespace firmlink::frontends
