// The terminal front end: the dialog on the in-memory window system with its changes printed,
// driven by a script or by batch mode when the run asks for one.
#pragma once

#include <optional>
#include <string>

#include "frontends/common/batch.h"
#include "frontends/common/error_lines.h"
#include "frontends/common/front_end_run.h"
#include "sim/sim_bus.h"
#include "sim/sim_devices.h"

namespace firmlink::frontends {

struct TerminalRun {
  std::optional<std::string> script;  // a file, or "-" for standard input
  BatchRequest batch;
  // Both null on the system's bus.
  sim::SimBus* simBus = nullptr;
  sim::SimDevices* simDevices = nullptr;
  // JSON Lines on standard output instead of text.
  bool json = false;
  // Lines others print on standard error while the front end runs; none when null.
  ErrorLines* errorLines = nullptr;
};

// Runs until the dialog ends and the script or batch run is over; returns the exit status.
int RunTerminalFrontEnd(const FrontEndRun& run, const TerminalRun& terminal);

}  // namespace firmlink::frontends
