// The upgrade: the Upgrade button (and Enter) sends the loaded image to the device block by block;
// the Cancel button abandons it.
#pragma once

#include <optional>
#include <string_view>

#include "link/dialog_port.h"

namespace firmlink {

void OnUpgrade(DialogPort& dialog);
void OnStopUpgrade(DialogPort& dialog);

// The message with which an upgrade asked for now stops before it opens the image: no device
// open, or several attached; nullopt when it would go on. A dry run reads its verdict here too,
// so that it never approves what the upgrade refuses.
std::optional<std::string_view> RefusalBeforeImage(const LinkState& link);

}  // namespace firmlink
