// The automation interface: runs script commands, one per line, against the dialog and the
// simulated devices, if any. Each command waits until the dialog is idle, then acts on the window
// thread.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "frontends/common/dialog_driver.h"
#include "frontends/terminal/report_triggers.h"
#include "frontends/terminal/script_line.h"
#include "sim/sim_devices.h"

namespace firmlink::frontends {

class ScriptRunner {
 public:
  using Print = std::function<void(const std::string& line)>;

  // print takes the answers of state and sim; err the reports of bad lines. devices is null on
  // the system's bus, where attach, detach and sim are bad lines.
  ScriptRunner(DialogDriver& driver, sim::SimDevices* devices, ReportTriggers& triggers,
               Print print, std::ostream& err);

  // The script's own thread. Runs the commands of the lines read from scriptFd, then closes the
  // window as by the close box if it still runs. Returns 0, or 64 after a bad line, one that is
  // too long or one that cannot be read: it is reported on err with its number and the lines
  // after it are not run. Once the window is closed, state and sim answer with its last state,
  // and commands that need the window are bad lines.
  int Run(int scriptFd);

 private:
  using ActionOrError = std::variant<DialogDriver::Action, script::LineError>;

  // Each gives a LineError for a command this run cannot act on.
  std::optional<script::LineError> Execute(const script::Line& line);
  ActionOrError TriggerAction(const script::Trigger& trigger);
  // Any command but wait, on, state and sim.
  ActionOrError WindowAction(const script::Command& command);
  std::variant<sim::SimDevices*, script::LineError> Simulated(std::string_view verb) const;
  // Runs action on the window thread once the dialog is idle, and waits until it has run. False
  // when the dialog had ended and the action did not run.
  bool Do(DialogDriver::Action action);
  // The action, followed by keeping the dialog's state once it has ended.
  DialogDriver::Action KeepingFinalState(DialogDriver::Action action);

  DialogDriver& driver_;
  sim::SimDevices* devices_;
  ReportTriggers& triggers_;
  Print print_;
  std::ostream& err_;
  bool closed_ = false;
  // The dialog's state as it ended; written on the window thread before the loop ends.
  std::string finalState_;
};

}  // namespace firmlink::frontends
