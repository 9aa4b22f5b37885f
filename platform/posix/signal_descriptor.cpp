// SignalDescriptor on Linux's signalfd.
#include "platform/posix/signal_descriptor.h"

#include <sys/signalfd.h>
#include <unistd.h>

namespace firmlink::platform {

// Blocks the three signals so that they stay pending for the signalfd, from which Take reads one
// at a time, and restores the saved mask at the end.
SignalDescriptor::SignalDescriptor() {
  sigset_t closing;
  sigemptyset(&closing);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&closing, number);
  pthread_sigmask(SIG_BLOCK, &closing, &previous_);
  descriptor_ = signalfd(-1, &closing, SFD_NONBLOCK | SFD_CLOEXEC);
}

SignalDescriptor::~SignalDescriptor() {
  if (descriptor_ >= 0) close(descriptor_);
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

std::optional<int> SignalDescriptor::Take() {
  signalfd_siginfo info{};
  // With nothing pending, the non-blocking read fails and yields nullopt.
  if (descriptor_ < 0 || read(descriptor_, &info, sizeof info) != sizeof info) return std::nullopt;
  return static_cast<int>(info.ssi_signo);
}

}  // namespace firmlink::platform
