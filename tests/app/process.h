// Runs a program as a child process in the current folder and collects what it printed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace firmlink::test {

struct ProcessResult {
  int status = -1;    // the exit status; -1 when the process did not exit normally
  bool late = false;  // FinishWithin: the time ran out, and the process was killed
  std::string out;
  std::string err;
};

// Waits until fd can be read (or is at its end); false once deadline has passed first.
bool ReadableBy(int fd, std::chrono::steady_clock::time_point deadline);

// Waits for the process to end; input is its standard input.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {});

// A program running as a child process while the test acts on it: its standard output is read as
// it comes, its standard input is empty. Its standard error is read once its output has ended, so
// it must stay below a pipe's capacity.
class RunningProcess {
 public:
  RunningProcess(const std::string& program, const std::vector<std::string>& args);
  // Kills the process if it still runs.
  ~RunningProcess();
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  // Reads standard output until it holds text; false when the output ended without it.
  bool ReadUntil(const std::string& text);
  void Signal(int number) const;
  // Closes the reading end of standard output, as a reader that has read enough does (`| head`).
  void CloseOutput();
  // Reads the rest of the output and waits for the process to end.
  ProcessResult Finish();
  // The same, but a process whose output has not ended within limit is killed and found late.
  ProcessResult FinishWithin(std::chrono::milliseconds limit);

 private:
  int pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string output_;
};

}  // namespace firmlink::test
