// The files a run reads that its command line names: the --image file, the --script file (or the
// file on standard input with "--script -") and each recording a --simulate option replays. The
// report log may be none of them.
#pragma once

#include <vector>

#include "app/command_line.h"
#include "app/log_target.h"

namespace firmlink::app {

// Those that exist now; one that does not is not read as this file either.
std::vector<RunInput> InputsOf(const CommandLine& line);

}  // namespace firmlink::app
