// The terminal front end's output: field changes as "Label: text" lines, message boxes and beeps,
// and the transfer's progress as a bar redrawn in place on a terminal or a line per 10 % elsewhere,
// every one of them up to 100 % once the dialog shows "100 %".
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "frontends/terminal/terminal_output.h"

namespace firmlink::frontends {

class TerminalView final : public TerminalOutput {
 public:
  // The terminal's width in columns, asked at each redraw so that the bar follows a resize.
  using Columns = std::function<int()>;

  // columns: out is a terminal of that width, so the progress line is redrawn in place; empty
  // when out is no terminal.
  TerminalView(std::ostream& out, Columns columns);

  void Watch(platform::ControlsModel& controls) override;
  void OnEvent(const platform::PromptEvent& event) override;
  // Prints the answer as it is.
  void Line(const std::string& text) override;
  void Note(const std::string& text) override { Line(text); }
  // Any thread, once nothing draws the bar any more: ends a progress line that is still open. It
  // never waits: when other output is being printed, that output ends the line itself.
  void EndLine() override;
  // Waits for the output being printed, ends an open progress line, then prints the line on err;
  // the next redraw starts a new progress line below it.
  void ErrorLine(std::ostream& err, const std::string& text) override;
  // A check's verdict as "Label: value" lines.
  void End(const RunEnd& end) override;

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
  const Columns columns_;
  bool progressLineOpen_ = false;
  int printedTenths_ = 0;
  bool barFull_ = false;  // this transfer's bar was drawn full  // how many of the "Progress: N %"
                          // lines this transfer printed
  Clock::time_point transferStart_{};
  platform::ProgressState lastProgress_{};
};

}  // namespace firmlink::frontends
