// Reading script lines with read(2): an istream takes a failed read for the end of the file.
#include "frontends/terminal/script_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace firmlink::frontends::script {

ScriptReader::ScriptReader(int fd) : fd_(fd) {}

std::variant<std::string, ScriptReader::End, LineError> ScriptReader::Next() {
  std::size_t newline = pending_.find('\n');
  while (newline == std::string::npos && !ended_) {
    // one byte past the limit tells a line of exactly kLineLimit bytes from a longer one
    if (pending_.size() > kLineLimit) {
      return LineError{"longer than " + std::to_string(kLineLimit) + " bytes"};
    }
    const std::size_t had = pending_.size();
    pending_.resize(kLineLimit + 1);
    const ssize_t got = ::read(fd_, pending_.data() + had, pending_.size() - had);
    const int error = errno;
    pending_.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
    if (got < 0) {
      if (error == EINTR) continue;
      ended_ = true;
      return LineError{std::string("cannot be read: ") + std::strerror(error)};
    }
    if (got == 0) ended_ = true;
    newline = pending_.find('\n', had);
  }
  if (newline == std::string::npos) {
    if (pending_.empty()) return End{};
    return std::exchange(pending_, {});
  }
  std::string line = pending_.substr(0, newline);
  pending_.erase(0, newline + 1);
  return line;
}

}  // namespace firmlink::frontends::script
