// The firmlink command line: what a run is asked to do, read from argv.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace firmlink::app {

struct CommandLine {
  // argv[0]'s file name without its extension: the caption of message boxes.
  std::string programName;
  bool headless = false;
  // The OPTIONS text of each --simulate, in order; each attaches one simulated device.
  std::vector<std::string> simulate;
  std::optional<std::string> script;  // a file, or "-" for standard input
  // With a script: the system's HID bus rather than the simulated one.
  bool real = false;
  std::optional<std::string> image;
  bool upgrade = false;
  // With image: have the device check it, print the verdict and exit without upgrading.
  bool checkOnly = false;
  // --report-log (or --sim-log): the file every exchanged report is appended to.
  std::optional<std::string> reportLog;
  // --short-waits=N: every counted wait runs out N times sooner (simulated bus only).
  std::uint32_t waitDivisor = 1;
  // --spin-waits: every counted wait spins through its quiet spins instead of sleeping.
  bool spinWaits = false;
  // --device SELECTOR: the one interface the run is bound to.
  std::optional<std::string> device;
  // Print the bus's HID interfaces and exit instead of running the dialog.
  bool list = false;
  // The terminal front end prints JSON Lines instead of text.
  bool json = false;
  // --station: one child run per device present, each flashed once with the pinned image.
  bool station = false;
  std::optional<int> jobs;   // --jobs N: runs at once
  std::optional<int> count;  // --count N: devices to finish before the station ends
  // --production-log FILE: the CSV record the station appends a line to per device.
  std::optional<std::string> productionLog;

  // Runs on the simulated bus: with --simulate, and with --script unless --real is given.
  bool Simulated() const { return !simulate.empty() || (script.has_value() && !real); }
};

// argv[0]'s file name without its extension, "firmlink" when there is none.
std::string ProgramName(int argc, const char* const* argv);

// Which firmlink program reads its command line: its --help and --version say what it can do.
enum class ProgramKind {
  kWindowOrTerminal,  // Linux, with the Qt window
  kTerminalOnly,      // Linux, built without the window (FIRMLINK_QT=OFF)
  kWindows,           // the Win32 window only: the terminal's options are refused
};

// Why a command line leaves nothing to run.
enum class NothingToRun : std::uint8_t {
  kAnswered,    // --help or --version, printed to out
  kUsageError,  // explained on err
};

// 0 after an answer, 64 (EX_USAGE) after a usage error.
int ExitStatus(NothingToRun reason);

// The command line to run, or why there is nothing to run.
std::variant<CommandLine, NothingToRun> ParseCommandLine(int argc, const char* const* argv,
                                                         ProgramKind kind, std::ostream& out,
                                                         std::ostream& err);

}  // namespace firmlink::app
