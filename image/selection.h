// How an image is chosen: the automatic search of the working folder at the end of a scan, and
// the Browse button; each has the device check it and applies the device's verdict.
#pragma once

#include "link/dialog_port.h"

namespace firmlink {

void FindImageInWorkingFolder(DialogPort& dialog);
void OnBrowseFile(DialogPort& dialog);

// Gives the button the focus and the default look, and shows focus cues. Leaves its enabled
// state and the dialog's default command alone.
void FocusAsDefault(DialogPort& dialog, platform::Control& button);

}  // namespace firmlink
