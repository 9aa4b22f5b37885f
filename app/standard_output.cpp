#include "app/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "frontends/common/exit_status.h"

namespace firmlink::app {
namespace {

// Gives each closed standard descriptor /dev/null; true when descriptor 1 was one of them. Taken
// in order, so that each open lands on the lowest free number, the one that is closed.
bool ReserveStandardDescriptors() {
  bool outputClosed = false;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) outputClosed = true;
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
  return outputClosed;
}

// Waits until descriptor 1 takes more, for an output that a parent left non-blocking.
bool Writable() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  while (::poll(&out, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

StandardOutputBuffer::StandardOutputBuffer(bool closed) : error_(closed ? EBADF : 0) {}

int StandardOutputBuffer::Error() {
  std::lock_guard lock(mutex_);
  return error_;
}

StandardOutputBuffer::int_type StandardOutputBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char character = traits_type::to_char_type(c);
  return Put(&character, 1) ? c : traits_type::eof();
}

std::streamsize StandardOutputBuffer::xsputn(const char* text, std::streamsize count) {
  return Put(text, static_cast<std::size_t>(count)) ? count : 0;
}

int StandardOutputBuffer::sync() {
  std::lock_guard lock(mutex_);
  return Drain() ? 0 : -1;
}

bool StandardOutputBuffer::Put(const char* text, std::size_t count) {
  std::lock_guard lock(mutex_);
  if (error_ != 0) return false;
  pending_.append(text, count);
  // whole lines go out at once, as a terminal's reader expects them
  if (pending_.find('\n') == std::string::npos && pending_.size() < 4096) return true;
  return Drain();
}

bool StandardOutputBuffer::Drain() {
  if (error_ != 0) return false;
  std::size_t written = 0;
  while (written < pending_.size()) {
    const ssize_t wrote =
        ::write(STDOUT_FILENO, pending_.data() + written, pending_.size() - written);
    if (wrote >= 0) {
      written += static_cast<std::size_t>(wrote);
    } else if (errno == EAGAIN && Writable()) {
      continue;
    } else if (errno != EINTR) {
      error_ = errno;
      break;
    }
  }
  pending_.clear();
  return error_ == 0;
}

StandardOutput::StandardOutput()
    : buffer_(ReserveStandardDescriptors()), previous_(std::cout.rdbuf(&buffer_)) {}

StandardOutput::~StandardOutput() {
  std::cout.flush();
  std::cout.rdbuf(previous_);
}

int StandardOutput::Finish(int status, const std::string& programName, std::ostream& err) {
  std::cout.flush();
  const int error = buffer_.Error();
  if (error == 0 || error == EPIPE) return status;
  err << programName << ": cannot write to standard output: " << std::strerror(error) << std::endl;
  return status == frontends::kExitOk ? frontends::kExitIoError : status;
}

}  // namespace firmlink::app
