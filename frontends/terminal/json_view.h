// The terminal front end's output as JSON Lines: one object per event, each with its "event" key,
// from the "start" object to the "outcome" object that tells how the run ended. The same inputs
// as the text view; texts are mapped with BytesAsUtf8, as the automation interface's answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "frontends/terminal/terminal_output.h"

namespace firmlink::frontends {

class JsonView final : public TerminalOutput {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The payload's length in bytes as the upgrade measured it on the image file it opened.
  using PayloadLength = std::function<std::uint64_t()>;

  // Prints the start object at once. clock gives the times that rates, time left and the
  // outcome's seconds are measured with; payloadLength is asked when a transfer starts.
  JsonView(std::ostream& out, std::string_view version, Clock clock, PayloadLength payloadLength);

  // Field changes as "field" objects, the bar's progress as "progress" objects (one each time
  // its whole percentage rises, up to 100 once the dialog shows "100 %").
  void Watch(platform::ControlsModel& controls) override;
  // "box" and "beep" objects.
  void OnEvent(const platform::PromptEvent& event) override;
  // An "answer" object that holds the answer.
  void Line(const std::string& text) override;
  // A "note" object with the text.
  void Note(const std::string& text) override;
  // The "outcome" object. With a batch status the result is the batch run's; with a verdict it
  // is "checked" and the verdict is told; otherwise it is how the dialog's last upgrade ended,
  // "none" when it ran none.
  void End(const RunEnd& end) override;

 private:
  void OnChange(const platform::ControlsModel& controls, const platform::Control& control,
                platform::ControlChange change);
  void OnProgress(const platform::ProgressState& progress);
  void PrintProgress(int percent, int reportsSent);
  // How the upgrade that ends now ended, told by the message it leaves.
  void Print(const std::string& json);

  std::mutex mutex_;  // guards the output and everything below
  std::ostream& out_;
  const Clock clock_;
  const PayloadLength payloadLength_;
  const std::chrono::steady_clock::time_point runStart_;

  // the last texts of the fields the outcome repeats
  std::string serial_;
  std::string deviceVersion_;
  std::string imageVersion_;
  std::string message_;
  std::string lastStatus_;

  // the upgrade under way since the bar was last emptied, until its outcome is known
  std::chrono::steady_clock::time_point transferStart_{};
  std::uint64_t bytesTotal_ = 0;
  int reportsTotal_ = 0;
  int printedPercent_ = 0;
};

}  // namespace firmlink::frontends
