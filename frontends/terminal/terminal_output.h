// What the terminal front end prints, as text lines or as JSON Lines: the dialog's changes and
// prompts as they come, the automation interface's answers, and how the run ended.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "frontends/common/check_verdict.h"
#include "link/upgrade_outcome.h"
#include "platform/controls_model.h"
#include "platform/headless/headless_window_system.h"

namespace firmlink::frontends {

struct RunEnd {
  int exit;  // the process's exit status
  // The batch run's status when it asked for the upgrade (0, 1 or 2, as RunBatch returns it).
  std::optional<int> batchStatus;
  // The verdict of a check only (--check-only).
  std::optional<CheckVerdict> verdict{};
  // How the dialog's last upgrade ended.
  UpgradeOutcome upgrade{};
};

class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;

  // Window thread, before the dialog initialises: prints the controls' changes from then on.
  virtual void Watch(platform::ControlsModel& controls) = 0;
  // Window thread: a message box or a beep.
  virtual void OnEvent(const platform::PromptEvent& event) = 0;
  // Any thread: an answer of the automation interface, one line of JSON.
  virtual void Line(const std::string& text) = 0;
  // Any thread: a line for the person at the terminal (what can be typed, a button that is not
  // enabled).
  virtual void Note(const std::string& text) = 0;
  // Any thread, once nothing draws any more: ends a progress line that is still open.
  virtual void EndLine() {}
  // Any thread: one line on err, never inside a line this output has left open.
  virtual void ErrorLine(std::ostream& err, const std::string& text) { err << text << std::endl; }
  // Once the dialog has ended and no other thread prints. Text output adds only a check's
  // verdict: its lines told the rest of the run as it went.
  virtual void End(const RunEnd& end) = 0;
};

}  // namespace firmlink::frontends
