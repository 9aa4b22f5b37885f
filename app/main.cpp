// The firmlink program: reads the command line and runs the chosen front end.
#include <iostream>
#include <variant>

#include "app/command_line.h"
#include "app/terminal_front_end.h"

namespace {

// The terminal front end is the only one so far; a windowed front end, used when a display
// opens and --headless is absent, will be chosen here.
int RunFrontEnd(const firmlink::app::CommandLine& line) {
  return firmlink::app::RunTerminalFrontEnd(line);
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = firmlink::app::ParseCommandLine(argc, argv, std::cout, std::cerr);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  return RunFrontEnd(std::get<firmlink::app::CommandLine>(parsed));
}
