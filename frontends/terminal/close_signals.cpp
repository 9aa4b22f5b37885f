// Taking the close signals on a thread of their own, from a signalfd.
#include "frontends/terminal/close_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "frontends/common/exit_status.h"

namespace firmlink::frontends {
namespace {

struct CloseSignal {
  int number;
  int exitStatus;
  std::string_view name;
};

// The signal mask, the exit statuses and the names are all read from this table, so a signal added
// here is also blocked and taken by the signalfd.
constexpr std::array<CloseSignal, 3> kCloseSignals{{
    {SIGHUP, kExitHangUp, "SIGHUP"},
    {SIGINT, kExitInterrupted, "SIGINT"},
    {SIGTERM, kExitTerminated, "SIGTERM"},
}};

sigset_t CloseSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const CloseSignal& signal : kCloseSignals) sigaddset(&set, signal.number);
  return set;
}

int ExitStatusOf(std::uint32_t number) {
  for (const CloseSignal& signal : kCloseSignals) {
    if (static_cast<std::uint32_t>(signal.number) == number) return signal.exitStatus;
  }
  return kExitFailed;
}

}  // namespace

std::string_view CloseSignalName(int exitStatus) {
  for (const CloseSignal& signal : kCloseSignals) {
    if (signal.exitStatus == exitStatus) return signal.name;
  }
  return {};
}

CloseSignals::CloseSignals(std::function<void()> close, std::function<void()> abandon)
    : close_(std::move(close)), abandon_(std::move(abandon)) {
  // The block comes before the signalfd: a signal that is not blocked would take its ordinary
  // effect instead of waiting to be read.
  const sigset_t set = CloseSignalSet();
  if (const int error = pthread_sigmask(SIG_BLOCK, &set, &previousMask_); error != 0) {
    failure_ = SetupFailure{"pthread_sigmask", error};
    return;
  }
  signals_ = signalfd(-1, &set, SFD_CLOEXEC);
  if (signals_ < 0) failure_ = SetupFailure{"signalfd", errno};
  // Each later step runs only if those before it worked, so failure_ keeps the first cause. The
  // thread comes last because Run() uses both descriptors.
  stop_ = failure_ ? -1 : eventfd(0, EFD_CLOEXEC);
  if (!failure_ && stop_ < 0) failure_ = SetupFailure{"eventfd", errno};
  if (!failure_) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error& error) {
      failure_ = SetupFailure{"a thread", error.code().value()};
    }
  }
  // Undoes whatever was set up; the destructor then sees failure_ and leaves the closed
  // descriptors and the restored mask alone.
  if (failure_) {
    if (signals_ >= 0) ::close(signals_);
    if (stop_ >= 0) ::close(stop_);
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  }
}

CloseSignals::~CloseSignals() {
  if (failure_) return;
  const std::uint64_t one = 1;
  while (::write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  // Joined before the descriptors are closed, since the thread polls them; a close_ still running
  // is waited for here.
  thread_.join();
  ::close(signals_);
  ::close(stop_);
  // a signal that came after the thread stopped now has its default effect
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void CloseSignals::Run() {
  std::array<pollfd, 2> watch{{{signals_, POLLIN, 0}, {stop_, POLLIN, 0}}};
  for (;;) {
    if (::poll(watch.data(), watch.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop is looked at first, so a signal arriving together with it stays pending and is not
    // taken here.
    if (watch[1].revents != 0) return;
    if ((watch[0].revents & POLLIN) == 0) continue;
    signalfd_siginfo taken{};
    if (::read(signals_, &taken, sizeof taken) != static_cast<ssize_t>(sizeof taken)) continue;
    int none = 0;
    // Only the first signal finds 0 and stores its status. With SIGINT and then SIGTERM, status_
    // stays 130 while the second signal goes on to end the process with 143.
    if (status_.compare_exchange_strong(none, ExitStatusOf(taken.ssi_signo))) {
      close_();
      continue;
    }
    // asked again while the close takes its pause or waits for the transfer: the user insists
    abandon_();
    // _Exit runs no destructors or atexit handlers, so the end cannot hang on a thread that is
    // still busy.
    std::_Exit(ExitStatusOf(taken.ssi_signo));
  }
}

}  // namespace firmlink::frontends
