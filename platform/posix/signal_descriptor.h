// SignalDescriptor: SIGINT, SIGTERM and SIGHUP taken as readable events on a descriptor, for a
// program that waits on descriptors with poll() and has no other thread: no handler runs, so
// nothing is interrupted halfway, and no signal is lost between two waits.
#pragma once

#include <optional>

#include <signal.h>

namespace firmlink::platform {

class SignalDescriptor {
 public:
  // Blocks the three signals in the calling thread; call it before any other thread starts.
  SignalDescriptor();
  // Unblocks them again; one that came meanwhile and was not taken is then delivered.
  ~SignalDescriptor();
  SignalDescriptor(const SignalDescriptor&) = delete;
  SignalDescriptor& operator=(const SignalDescriptor&) = delete;

  // Readable when a signal waits; -1 when the system gave none.
  int Descriptor() const { return descriptor_; }
  // The next signal that came, nullopt when none waits.
  std::optional<int> Take();

 private:
  sigset_t previous_{};
  int descriptor_ = -1;
};

}  // namespace firmlink::platform
