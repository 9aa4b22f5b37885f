// The message loop on the thread's Win32 queue: posted messages wait in a queue of their own and
// a private window message tells the window thread to take them, so they run in turn with input
// and painting and inside every nested loop (message boxes, the file dialog) as well.
#pragma once

#include "platform/win32/windows_api.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/message_loop.h"

namespace firmlink::platform {

class Win32MessageLoop final : public MessageLoop {
 public:
  using Task = std::function<void()>;

  // Made on the window thread: the queue it drains is that thread's.
  Win32MessageLoop();
  ~Win32MessageLoop() override;
  Win32MessageLoop(const Win32MessageLoop&) = delete;
  Win32MessageLoop& operator=(const Win32MessageLoop&) = delete;

  void SetDispatcher(Dispatcher dispatcher) override;
  void Post(const Message& message) override;
  // While PeekMessageA finds a message, takes it with GetMessageA and hands it to the dialog's
  // keyboard handling or translates and dispatches it; a quit message is consumed without effect.
  void PumpPending() override;
  int RunModal() override;
  void EndModal(int result) override;
  // MsgWaitForMultipleObjectsEx on the wake-up event and every kind of input PeekMessageA would
  // find; the deadline is taken to the next whole millisecond.
  std::chrono::steady_clock::time_point SleepUntil(
      std::chrono::steady_clock::time_point deadline) override;
  void Wake() override;

  // Any thread. Queues a task that the window thread runs in turn with the posted messages.
  void PostTask(Task task);
  // Window thread. Posts the task once the modal run has begun: at once while it runs, otherwise
  // when the next one starts.
  void PostTaskWhenModal(Task task);

  // Dispatches at once, as the platform sends a control's notification to its dialog while the
  // input is being handled. Window thread.
  void Dispatch(const Message& message) const;
  // The dialog whose keyboard handling (Tab, Enter, Esc) sees every message first; null for none.
  void SetDialogWindow(HWND dialog) { dialog_ = dialog; }
  // `started` runs when RunModal begins, before it waits for anything; `ended` runs from EndModal.
  void SetModalListeners(std::function<void()> started, std::function<void()> ended);
  // Enter pressed in the dialog window or one of its controls goes to `pressed` instead of the
  // dialog's keyboard handling; an empty function gives it back.
  void SetEnterHandler(std::function<void()> pressed) { enter_ = std::move(pressed); }

 private:
  struct Entry {
    Message message;
    Task task;  // runs instead of the dispatcher when set
  };

  static LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Enqueue(Entry entry);
  std::optional<Entry> TakePending();
  void Run(const Entry& entry) const;
  void DispatchQueued();
  void Deliver(MSG& message) const;

  HWND receiver_ = nullptr;  // message-only window that the private message goes to
  HANDLE woken_ = nullptr;   // auto-reset event that Wake sets and a sleep takes
  HWND dialog_ = nullptr;
  Dispatcher dispatcher_;
  std::mutex mutex_;
  std::deque<Entry> queue_;  // guarded by mutex_
  std::optional<int> endResult_;
  bool modal_ = false;
  std::vector<Task> whenModal_;
  std::function<void()> started_;
  std::function<void()> ended_;
  std::function<void()> enter_;
};

}  // namespace firmlink::platform
