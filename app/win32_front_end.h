// The Windows program's front end: the dialog in its Win32 window, on the simulated or the
// system's HID bus, with batch mode run by the window thread itself.
#pragma once

#include "app/command_line.h"

namespace firmlink::app {

// Runs until the window is closed; returns the exit status, as the terminal front end's batch
// mode gives it.
int RunWin32FrontEnd(const CommandLine& line);

}  // namespace firmlink::app
