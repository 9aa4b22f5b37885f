// SendImageCheck: the device's verdict on an image, asked with CMD_CHECK_IMAGE after the automatic
// search, after Browse and at the start of an upgrade.
#pragma once

#include <cstdint>

#include "image/image_file.h"
#include "link/dialog_port.h"

namespace firmlink {

enum class CheckVariant : std::uint8_t { kAutomatic, kBrowse, kUpgrade };

enum class CheckOutcome : std::uint8_t {
  kCannotOpen,
  kRunOutput,  // the file is one the run writes (its report log)
  kUnacceptable,
  kTimedOut,
  kClosed,  // the window closed while the check waited: its leave report replaced the check
  kAnswered,
};

struct CheckAnswer {
  CheckOutcome outcome;
  std::uint8_t verdict = 0;   // InputReport byte 2 when answered
  std::uint8_t relation = 0;  // InputReport byte 3 when answered
};

// The selection variants open ImagePath themselves and close it at once; the upgrade variant reads
// the header of the file the upgrade holds open. A header that is not acceptable, or a file too
// short to hold one, sends nothing.
CheckAnswer SendImageCheck(DialogPort& dialog, CheckVariant variant,
                           ImageFile* upgradeFile = nullptr);

}  // namespace firmlink
