// ChildProcess: a program started with its standard output on a pipe that the parent reads as it
// comes, standard input from /dev/null and standard error shared with the parent. The child gets
// a process group of its own, so that a Ctrl-C at the terminal reaches the parent alone, which
// decides what each child is told; it starts with no signal blocked and the close signals at
// their defaults, whatever the parent blocked.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/refusal.h"

namespace firmlink::platform {

class ChildProcess {
 public:
  // args excludes the program itself, which is also argv[0].
  static std::variant<ChildProcess, Refusal> Start(const std::string& program,
                                                   const std::vector<std::string>& args);
  // Closes the output; a child still running is neither killed nor waited for.
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The output's descriptor, to wait on with poll(); it never blocks.
  int Output() const { return output_; }
  // Appends what the child has written so far to *text; false once its output has ended.
  bool Read(std::string* text);
  // Sends the signal to the child alone; nothing once it has been waited for.
  void Signal(int number) const;
  // Waits for the child to end: its exit status, or 128 and the signal's number when one ended it.
  int Wait();

 private:
  ChildProcess(int pid, int output) : pid_(pid), output_(output) {}
  int pid_ = -1;
  int output_ = -1;
};

}  // namespace firmlink::platform
