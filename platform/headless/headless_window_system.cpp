/*
 * Stands in for a real window system by turning prompts, sounds and pauses into events. Each such
 * call goes through Record, which appends to events_ and then tells the listener. File dialogs
 * also take their answer from a queue, so answers must be queued before the call that needs them.
 * Boxes and Beeps filter the same log afterwards.
 */
#include "platform/headless/headless_window_system.h"

#include <chrono>
#include <thread>
#include <utility>

namespace firmlink::platform {

void HeadlessWindowSystem::Record(PromptEvent event) {
  events_.push_back(event);
  // The listener gets a reference into events_, which a later push_back may invalidate, so it must
  // copy what it keeps.
  if (listener_) listener_(events_.back());
}

void HeadlessWindowSystem::ShowWarningBox(const std::string& text, const std::string& caption) {
  // Acknowledged at once: a box's own loop would run nothing a test has not queued.
  Record({PromptEvent::Kind::kBox, text, caption, 0});
}

std::optional<std::string> HeadlessWindowSystem::ShowFileOpenDialog(const std::string& title,
                                                                    const std::string& filterName,
                                                                    const std::string& pattern) {
  Record({PromptEvent::Kind::kFileDialog, title, filterName + "|" + pattern, 0});
  // An empty queue cancels, as a queued nullopt does, but the latter is used up: after "a.bin" and
  // nullopt, a third dialog is cancelled too.
  if (fileAnswers_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(fileAnswers_.front());
  fileAnswers_.pop_front();
  return answer;
}

void HeadlessWindowSystem::Beep(BeepKind kind) {
  Record({PromptEvent::Kind::kBeep, {}, {}, static_cast<int>(kind)});
}

void HeadlessWindowSystem::SetBusyPointer(bool busy) {
  Record({PromptEvent::Kind::kBusy, {}, {}, busy ? 1 : 0});
}

void HeadlessWindowSystem::ShowFocusCues() {
  Record({PromptEvent::Kind::kFocusCues, {}, {}, 0});
}

void HeadlessWindowSystem::Sleep(int milliseconds) {
  Record({PromptEvent::Kind::kSleep, {}, {}, milliseconds});
  // Recorded before the pause, so a listener hears of it as it starts; the calling thread then
  // blocks without running messages.
  if (realSleep_) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void HeadlessWindowSystem::QueueFileDialogAnswer(std::optional<std::string> answer) {
  fileAnswers_.push_back(std::move(answer));
}

void HeadlessWindowSystem::SetEventListener(std::function<void(const PromptEvent&)> listener) {
  listener_ = std::move(listener);
}

std::vector<std::string> HeadlessWindowSystem::Boxes() const {
  std::vector<std::string> boxes;
  for (const PromptEvent& event : events_) {
    if (event.kind == PromptEvent::Kind::kBox) boxes.push_back(event.text);
  }
  return boxes;
}

std::vector<BeepKind> HeadlessWindowSystem::Beeps() const {
  std::vector<BeepKind> beeps;
  for (const PromptEvent& event : events_) {
    // Reverses the cast to int made in Beep.
    if (event.kind == PromptEvent::Kind::kBeep) beeps.push_back(static_cast<BeepKind>(event.value));
  }
  return beeps;
}

}  // namespace firmlink::platform
