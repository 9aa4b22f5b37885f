// The window system on the Windows API: the Win32 message loop, MessageBoxA and GetOpenFileNameA
// run modally, MessageBeep, the wait pointer, and the dialog window's icon and focus cues.
#pragma once

#include "platform/win32/windows_api.h"

#include <cstddef>
#include <optional>
#include <string>

#include "platform/win32/win32_message_loop.h"
#include "platform/window_system.h"

namespace firmlink::platform {

class Win32WindowSystem final : public WindowSystem {
 public:
  Win32WindowSystem() = default;
  Win32WindowSystem(const Win32WindowSystem&) = delete;
  Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

  MessageLoop& Loop() override { return loop_; }
  Win32MessageLoop& Win32Loop() { return loop_; }

  void ShowWarningBox(const std::string& text, const std::string& caption) override;
  std::optional<std::string> ShowFileOpenDialog(const std::string& title,
                                                const std::string& filterName,
                                                const std::string& pattern) override;
  void Beep(BeepKind kind) override;
  void SetBusyPointer(bool busy) override;
  // The program's icon resource with the id; the window takes it when it is set.
  void SetBigIcon(int resourceId) override;
  void ShowFocusCues() override;
  void Sleep(int milliseconds) override;

  // The dialog's window: it bears the big icon and the focus cues, and while it is shown it owns
  // the warning boxes. Null when there is none.
  void SetWindow(HWND window);
  bool Busy() const { return busy_; }
  // Batch runs: the next file dialog answers with this path at once, without showing itself.
  void AnswerNextFileDialog(std::string path) { nextAnswer_ = std::move(path); }
  // The OK beeps so far.
  HICON BigIcon() const { return bigIcon_; }

 private:
  Win32MessageLoop loop_;
  HWND window_ = nullptr;
  HICON bigIcon_ = nullptr;
  bool busy_ = false;
  std::optional<std::string> nextAnswer_;
};

}  // namespace firmlink::platform
