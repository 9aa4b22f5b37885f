/*
 * Opens the report log of a run and turns its early stop into a message and an exit status.
 * OpenRunLog gathers the input identities and the note line, then passes them to ReportLog::Open
 * along with a callback that prints why the log stopped. StatusWithLog reads the stop reason as it
 * stands when called, so it belongs after the run's last report.
 */
#include "app/run_log.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "app/run_inputs.h"
#include "frontends/common/exit_status.h"
#include "platform/text_encoding.h"

namespace firmlink::app {
namespace {

// Uses gmtime_r, which fills a local struct instead of gmtime's shared one. A failed conversion
// leaves the text empty; time 0 gives 1970-01-01T00:00:00Z, 20 characters of the 32 available.
std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  char text[32] = "";
  if (::gmtime_r(&now, &utc) != nullptr)
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Appended runs are told apart by it: which program, when, which process, and on which device.
std::string RunNote(const CommandLine& line) {
  const std::string device = line.device ? platform::PrintableText(*line.device) : "any";
  const std::string bus = line.Simulated() ? "the simulated bus" : "the system's HID bus";
  return line.programName + " " + FIRMLINK_VERSION + ", run started " + UtcNow() + ", process " +
         std::to_string(::getpid()) + ", device " + device + " on " + bus;
}

// The error argument is an errno value and is read for kWriteError alone.
std::string StopText(LogStop stop, int error) {
  switch (stop) {
    case LogStop::kWriteError:
      return std::string(std::strerror(error)) + "; the run goes on without its log";
    case LogStop::kReadAsInput:
      return "the run opened it as an input; this run's lines are taken back and the run goes on "
             "without its log";
    case LogStop::kNone:
      break;
  }
  return {};
}

}  // namespace

std::unique_ptr<ReportLog> OpenRunLog(const CommandLine& line, frontends::ErrorLines& errorLines) {
  if (!line.reportLog) return nullptr;
  const std::string prefix =
      line.programName + ": --report-log: " + platform::PrintableText(*line.reportLog) + ": ";
  // The callback can run after this function has returned, so it keeps its own copy of prefix.
  auto opened = ReportLog::Open({.path = *line.reportLog,
                                 .inputs = InputsOf(line),
                                 .runNote = RunNote(line),
                                 .onStop = [&errorLines, prefix](LogStop stop, int error) {
                                   errorLines.Print(prefix + StopText(stop, error));
                                 }});
  if (const auto* refusal = std::get_if<platform::Refusal>(&opened)) {
    errorLines.Print(prefix + refusal->reason);
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<ReportLog>>(opened));
}

int StatusWithLog(int status, const ReportLog* log) {
  // A status other than kExitOk is kept, so a lost log never hides an earlier failure. A null log
  // changes nothing, whether it was refused or not asked for.
  if (log == nullptr || status != frontends::kExitOk) return status;
  switch (log->Stopped()) {
    case LogStop::kWriteError:
      return frontends::kExitIoError;
    case LogStop::kReadAsInput:
      return frontends::kExitCantCreate;
    case LogStop::kNone:
      break;
  }
  return status;
}

}  // namespace firmlink::app
