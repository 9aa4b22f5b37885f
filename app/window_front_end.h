// The window front end: the dialog in a real window on the simulated or the system's HID bus.
#pragma once

#include "app/command_line.h"

namespace firmlink::app {

// True when the command line asks for nothing that only the terminal front end does and a window
// can be opened.
bool WantsWindow(const CommandLine& line);

// Runs until the window is closed; returns the exit status. argc and argv are the program's.
int RunWindowFrontEnd(const CommandLine& line, int& argc, char** argv);

}  // namespace firmlink::app
