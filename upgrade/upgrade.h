// The upgrade: the Upgrade button (and Enter) sends the loaded image to the device block by block;
// the Cancel button abandons it.
#pragma once

#include "link/dialog_port.h"

namespace firmlink {

void OnUpgrade(DialogPort& dialog);
void OnStopUpgrade(DialogPort& dialog);

}  // namespace firmlink
