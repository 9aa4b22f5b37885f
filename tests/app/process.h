// Runs a program as a child process in the current folder and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace firmlink::test {

struct ProcessResult {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Waits for the process to end; input is its standard input.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {});

}  // namespace firmlink::test
