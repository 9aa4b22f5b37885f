// The Linux program's choice of front end and of the bus it runs on: the window when a display
// opens and the command line asks for nothing the terminal alone does, the terminal otherwise.
#pragma once

#include "app/command_line.h"

namespace firmlink::app {

// Runs the chosen front end until the dialog ends; returns the exit status. argc and argv are the
// program's.
int RunChosenFrontEnd(const CommandLine& line, int& argc, char** argv);

}  // namespace firmlink::app
