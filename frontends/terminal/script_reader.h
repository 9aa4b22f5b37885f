// The lines of an automation script, read from a file descriptor with a bound on each, so that a
// script that never ends a line (a huge file, standard input from a device) cannot fill the memory,
// and a script whose reading fails is told from one that ended.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "frontends/terminal/script_line.h"

namespace firmlink::frontends::script {

inline constexpr std::size_t kLineLimit = 65536;  // bytes, without the newline

class ScriptReader {
 public:
  explicit ScriptReader(int fd);

  struct End {};

  // The next line without its newline (the last one may lack it), End after the last, or a
  // LineError for a line longer than kLineLimit, of which at most one byte more is read, and for
  // a failed read.
  std::variant<std::string, End, LineError> Next();

 private:
  const int fd_;
  std::string pending_;  // read but not yet returned: at most kLineLimit + 1 bytes
  bool ended_ = false;
};

}  // namespace firmlink::frontends::script
