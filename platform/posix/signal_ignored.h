// SignalIgnored: a signal set to be ignored for the object's lifetime, then put back as it was. The
// run ignores the signals whose default would end it in the middle of a transfer for a reason
// that only concerns its output (a pipe whose reader left, a file past its size limit): the write
// fails with an error instead, which the writer tells.
#pragma once

#include <signal.h>

namespace firmlink::platform {

class SignalIgnored {
 public:
  explicit SignalIgnored(int signal) : signal_(signal) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(signal_, &ignore, &previous_);
  }
  ~SignalIgnored() { ::sigaction(signal_, &previous_, nullptr); }
  SignalIgnored(const SignalIgnored&) = delete;
  SignalIgnored& operator=(const SignalIgnored&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

}  // namespace firmlink::platform
