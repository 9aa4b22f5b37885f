// The in-memory window system: records every prompt, sound and pointer change in order, and
// answers file dialogs from a queue that a test or script fills.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless_message_loop.h"
#include "platform/window_system.h"

namespace firmlink::platform {

struct PromptEvent {
  enum class Kind : std::uint8_t { kBox, kFileDialog, kBeep, kBusy, kFocusCues, kSleep };
  Kind kind;
  std::string text;    // box text, file dialog title
  std::string detail;  // box caption, file dialog filter name
  int value = 0;       // beep kind, busy on/off, sleep milliseconds
};

class HeadlessWindowSystem final : public WindowSystem {
 public:
  MessageLoop& Loop() override { return loop_; }
  HeadlessMessageLoop& Headless() { return loop_; }

  void ShowWarningBox(const std::string& text, const std::string& caption) override;
  std::optional<std::string> ShowFileOpenDialog(const std::string& title,
                                                const std::string& filterName,
                                                const std::string& pattern) override;
  void Beep(BeepKind kind) override;
  void SetBusyPointer(bool busy) override;
  void SetBigIcon(int resourceId) override { bigIcon_ = resourceId; }
  int BigIcon() const { return bigIcon_; }
  void ShowFocusCues() override;
  void Sleep(int milliseconds) override;

  // The answer of the next file dialog: a path, or nullopt to cancel it. With none queued the
  // dialog is cancelled.
  void QueueFileDialogAnswer(std::optional<std::string> answer);
  // Forgets the queued answers that no file dialog took.
  void DropFileDialogAnswers() { fileAnswers_.clear(); }
  // Real sleeping is left out by default; the pause is only recorded.
  void SetRealSleep(bool real) { realSleep_ = real; }
  // Told of every event as it is recorded (the terminal front end prints them).
  void SetEventListener(std::function<void(const PromptEvent&)> listener);

  const std::vector<PromptEvent>& Events() const { return events_; }
  std::vector<std::string> Boxes() const;
  std::vector<BeepKind> Beeps() const;

 private:
  void Record(PromptEvent event);

  HeadlessMessageLoop loop_;
  std::deque<std::optional<std::string>> fileAnswers_;
  std::vector<PromptEvent> events_;
  std::function<void(const PromptEvent&)> listener_;
  bool realSleep_ = false;
  int bigIcon_ = 0;
};

}  // namespace firmlink::platform
