// The terminal front end's output: field changes as "Label: text" lines, message boxes and beeps,
// and the transfer's progress as a bar redrawn in place on a terminal or a line per 10 % elsewhere,
// every one of them up to 100 % once the dialog shows "100 %".
#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

#include "frontends/terminal/terminal_output.h"

namespace firmlink::frontends {

class TerminalView final : public TerminalOutput {
 public:
  // onTerminal: out is a terminal, so the progress line is redrawn in place.
  TerminalView(std::ostream& out, bool onTerminal);

  void Watch(platform::ControlsModel& controls) override;
  void OnEvent(const platform::PromptEvent& event) override;
  // Prints the answer as it is.
  void Line(const std::string& text) override;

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
