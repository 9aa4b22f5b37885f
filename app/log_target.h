// Where a report log may go: a regular file, a terminal, or a sink that sends writes nowhere
// (/dev/null); never a file of the kernel's own filesystems (/proc, /sys), where a line is a
// command, and never a file the run reads.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/file_system.h"
#include "platform/refusal.h"

namespace firmlink::app {

// A file the run reads, as its command line names it, and what a refusal calls it ("the image
// file").
struct RunInput {
  platform::FileIdentity identity;
  std::string what;
};

struct LogTarget {
  int descriptor;  // open to append, blocking; the caller closes it
  bool regular;    // a regular file, which can be measured, read and cut back
  bool readable;   // opened for reading too
};

// Opens path to append to, creating a regular file where nothing is, or says why it cannot be
// opened or may not take a log. What is judged is the file opened, so a link or another name of a
// refused file is refused too.
std::variant<LogTarget, platform::Refusal> OpenLogTarget(const std::string& path,
                                                         const std::vector<RunInput>& inputs);

}  // namespace firmlink::app
