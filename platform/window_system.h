// The window system seam: the message loop, the modal prompts, sounds and the pointer. One
// implementation per front end (headless, Qt, Win32). Every call is made on the window thread.
#pragma once

#include <optional>
#include <string>

#include "platform/message_loop.h"

namespace firmlink::platform {

enum class BeepKind : std::uint8_t { kError, kOk };

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual MessageLoop& Loop() = 0;

  // A modal box with an OK button and the warning icon; returns once it is acknowledged. Its own
  // loop lets messages run meanwhile.
  virtual void ShowWarningBox(const std::string& text, const std::string& caption) = 0;
  // The modal file-open dialog; the chosen full path, or nullopt when it did not end with OK.
  virtual std::optional<std::string> ShowFileOpenDialog(const std::string& title,
                                                        const std::string& filterName,
                                                        const std::string& pattern) = 0;
  virtual void Beep(BeepKind kind) = 0;
  virtual void SetBusyPointer(bool busy) = 0;
  // The window's big icon, by resource id.
  virtual void SetBigIcon(int resourceId) = 0;
  // Shows focus cues from now on (after keyboard-less focus changes).
  virtual void ShowFocusCues() = 0;
  // Sleeps on the window thread; the window does not react meanwhile.
  virtual void Sleep(int milliseconds) = 0;
};

}  // namespace firmlink::platform
