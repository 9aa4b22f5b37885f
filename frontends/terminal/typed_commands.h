// The interactive terminal: lines typed at a terminal act on the dialog as the window's buttons
// and close box do, each taken at once, so that one typed while a transfer runs is taken in by the
// transfer's pumps, as a click in a window is. Whenever the dialog is idle again, one line says
// what can be typed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "frontends/common/dialog_driver.h"
#include "frontends/common/setup_failure.h"

namespace firmlink::frontends {

// The line that says what can be typed.
inline constexpr std::string_view kTypedCommandsPrompt =
    "Type upgrade, browse PATH, cancel or quit (or u, b PATH, c, q), then Enter.";

class TypedCommands {
 public:
  using Print = std::function<void(const std::string& line)>;

  // Reads lines from inputFd (a terminal); prints what it has to say with print and mistyped
  // lines on err. Where it cannot be made to stop when the dialog ends, Run reads nothing.
  TypedCommands(DialogDriver& driver, int inputFd, Print print, std::ostream& err);
  ~TypedCommands();
  TypedCommands(const TypedCommands&) = delete;
  TypedCommands& operator=(const TypedCommands&) = delete;

  // Acts on each line until quit, the end of input or the dialog's end; the end of input closes
  // the window as quit does. Returns the exit status: 0, or 71 (EX_OSERR) when it could not read
  // (said on err), having closed the window as quit does.
  int Run();
  // Any thread, once the dialog has ended (a close signal at the idle prompt): ends Run, which
  // may be waiting for a line nobody will type.
  void Stop();

 private:
  // True to read on, false after quit.
  bool Execute(std::string_view line);
  void PromptWhenIdle();
  // Window thread: clicks the button when it is enabled, or says it is not.
  void Click(ui::CFirmlinkDlg& dialog, int id, std::string_view name);

  DialogDriver& driver_;
  const int inputFd_;
  Print print_;
  std::ostream& err_;
  int wake_[2] = {-1, -1};  // written once the dialog has ended, to end the read
  std::optional<SetupFailure> failure_;

  std::mutex mutex_;  // guards what follows
  std::condition_variable asked_;
  std::uint64_t lines_ = 0;     // lines acted on, each of which asks for a prompt
  std::uint64_t prompted_ = 0;  // lines the last prompt answered
  bool stopping_ = false;
};

}  // namespace firmlink::frontends
