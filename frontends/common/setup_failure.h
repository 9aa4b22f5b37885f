// A system call that refused what a front end needs before it can run (a signalfd, a pipe): the
// run ends with kExitOsError and this said on standard error.
#pragma once

#include <cstring>
#include <string>

namespace firmlink::frontends {

struct SetupFailure {
  const char* call;  // "signalfd"
  int error;         // its errno
};

// "signalfd: Too many open files".
inline std::string Text(const SetupFailure& failure) {
  return std::string(failure.call) + ": " + std::strerror(failure.error);
}

}  // namespace firmlink::frontends
