// SIGINT, SIGTERM and SIGHUP as the window's close box in the terminal: one thread takes them from
// a signalfd, so that no signal handler ever runs, and asks the dialog to close.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include "frontends/common/setup_failure.h"

namespace firmlink::frontends {

// The name of the close signal that gives this exit status ("SIGTERM" for 143), or empty.
std::string_view CloseSignalName(int exitStatus);

class CloseSignals {
 public:
  // Blocks the three signals in the calling thread; threads inherit the block, so make this
  // before any other thread starts. The first signal runs close on the signal thread. Another
  // one, while the close runs or after it, runs abandon there and ends the process at once with
  // its own status: abandon must neither wait for nor run anything of the dialog. Where the
  // signals cannot be taken, Failure() says why and they keep their earlier effect.
  CloseSignals(std::function<void()> close, std::function<void()> abandon);
  // Stops the signal thread and gives the calling thread back its earlier signal mask.
  ~CloseSignals();
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

  // The exit status the first signal gives (129 SIGHUP, 130 SIGINT, 143 SIGTERM), or 0 while none
  // has come. Any thread.
  int ExitStatus() const { return status_.load(); }
  // Why the signals could not be taken, or nullopt when they are.
  const std::optional<SetupFailure>& Failure() const { return failure_; }

 private:
  void Run();

  std::function<void()> close_;
  std::function<void()> abandon_;
  sigset_t previousMask_{};
  int signals_ = -1;  // the signalfd
  int stop_ = -1;     // an eventfd that the destructor writes to
  std::atomic<int> status_{0};
  std::optional<SetupFailure> failure_;
  std::thread thread_;
};

}  // namespace firmlink::frontends
