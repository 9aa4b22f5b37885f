// The terminal front end: the dialog on the in-memory window system with its changes printed, on
// the simulated or the real HID bus, driven by a script or by batch mode when the command line
// asks for one.
#pragma once

#include "app/command_line.h"

namespace firmlink::app {

// Runs until the dialog ends and the script or batch run is over; returns the exit status.
int RunTerminalFrontEnd(const CommandLine& line);

}  // namespace firmlink::app
