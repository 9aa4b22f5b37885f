// The wait limits a run counts, as its command line asks for them; a front end points LinkState at
// the table for the length of the run.
#pragma once

#include "app/command_line.h"
#include "link/wait_table.h"

namespace firmlink::app {

// The real table; with --short-waits each inner limit divided (never below 1); with --spin-waits
// no wait sleeps through its quiet spins.
WaitTable CountedWaits(const CommandLine& line);

}  // namespace firmlink::app
