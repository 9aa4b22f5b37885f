// A limit on the size of the files the test process and the children it starts meanwhile write
// (RLIMIT_FSIZE, as `ulimit -f` sets it): the write that would pass it fails with EFBIG.
#pragma once

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace firmlink::test {

class FileSizeLimit {
 public:
  enum class Signal {
    // SIGXFSZ, which would kill the writer before it could say why, is ignored meanwhile
    kIgnored,
    // left as it is, as a shell's `ulimit -f` leaves it: a program must see to it itself
    kAsItIs,
  };

  explicit FileSizeLimit(rlim_t bytes, Signal signal = Signal::kIgnored) {
    if (getrlimit(RLIMIT_FSIZE, &before_) != 0) {
      throw std::system_error(errno, std::system_category(), "getrlimit");
    }
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
      throw std::system_error(errno, std::system_category(), "setrlimit");
    }
    if (signal == Signal::kIgnored) handler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    if (handler_ != SIG_ERR) std::signal(SIGXFSZ, handler_);
    setrlimit(RLIMIT_FSIZE, &before_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*handler_)(int) = SIG_ERR;  // SIG_ERR: left as it was
};

}  // namespace firmlink::test
