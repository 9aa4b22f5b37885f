// Runs a program as a child process on a pseudo-terminal, as a person at a terminal would: its
// standard input and output are the terminal, its standard error a file of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace firmlink::test {

class PtyProcess {
 public:
  PtyProcess(const std::string& program, const std::vector<std::string>& args, int columns);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Reads the terminal until `text` has appeared after everything an earlier call returned, and
  // returns all output up to there; false when the output ended first.
  bool ReadUntil(const std::string& text);
  // Everything the program has written to the terminal so far, as the terminal got it.
  const std::string& Output() const { return output_; }
  // Types on the terminal.
  void Type(const std::string& text);
  void Resize(int columns);
  // Waits for the end and returns the exit status (-1 when it did not exit normally).
  int Wait();
  // The same, but a program that has not ended within limit is killed, and -2 returned.
  int WaitWithin(std::chrono::milliseconds limit);
  void Signal(int number) const;
  std::string Errors() const;

 private:
  bool ReadMore();

  int master_ = -1;
  pid_t child_ = -1;
  std::string errPath_;
  std::string output_;
  std::size_t seen_ = 0;
};

}  // namespace firmlink::test
