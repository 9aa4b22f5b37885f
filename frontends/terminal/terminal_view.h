// The terminal front end's output: field changes as "Label: text" lines, message boxes and beeps,
// and the transfer's progress as a bar redrawn in place on a terminal or a line per 10 % elsewhere,
// every one of them up to 100 % once the dialog shows "100 %".
#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

#include "platform/controls_model.h"
#include "platform/headless/headless_window_system.h"

namespace firmlink::frontends {

class TerminalView {
 public:
  // onTerminal: out is a terminal, so the progress line is redrawn in place.
  TerminalView(std::ostream& out, bool onTerminal);

  // Window thread, before the dialog initialises: prints the controls' changes from then on.
  void Watch(platform::ControlsModel& controls);
  // Prints a message box or a beep.
  void OnEvent(const platform::PromptEvent& event);
  // Prints a whole line of other output (the automation interface's answers).
  void Line(const std::string& text);
  // Any thread, once nothing draws the bar any more: ends a progress line that is still open. It
  // never waits: when other output is being printed, that output ends the line itself.
  void EndLine();

 private:
  using Clock = std::chrono::steady_clock;

  void OnChange(const platform::ControlsModel& controls, const platform::Control& control,
                platform::ControlChange change);
  void OnProgress(const platform::ProgressState& progress);
  void OnFull();
  void Print(const std::string& text);
  void Redraw(const platform::ProgressState& progress, int percent);

  std::mutex mutex_;  // guards the output and everything below
  std::ostream& out_;
  const bool onTerminal_;
  bool progressLineOpen_ = false;
  int printedTenths_ = 0;  // how many of the "Progress: N %" lines this transfer printed
  Clock::time_point transferStart_{};
  platform::ProgressState lastProgress_{};
};

}  // namespace firmlink::frontends
