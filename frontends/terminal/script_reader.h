// The lines of an automation script, read from a file descriptor with a bound on each, so that a
// script that never ends a line (a huge file, standard input from a device) cannot fill the memory,
// and a script whose reading fails is told from one that ended.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace firmlink::frontends::script {

inline constexpr std::size_t kLineLimit = 65536;  // bytes, without the newline

class ScriptReader {
 public:
  explicit ScriptReader(int fd);

  // The next line without its newline; the last one may lack it. nullopt at the end. Throws
  // LineError for a line longer than kLineLimit, of which at most one byte more is read, and for
  // a failed read.
  std::optional<std::string> Next();

 private:
  const int fd_;
  std::string pending_;  // read but not yet returned: at most kLineLimit + 1 bytes
  bool ended_ = false;
};

}  // namespace firmlink::frontends::script
