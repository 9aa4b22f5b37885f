// What a station tells and asks for: the events it shows the line, and the actions its core asks
// of the parts that own processes, files and clocks. Plain values, so that the core is tested
// without any of those.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace firmlink::station {

// A device of the summary's failed list.
struct FailedDevice {
  std::string port;
  std::string serial;
  std::string reason;
};

struct StationEvent {
  enum class Kind {
    kArrived,
    kWaiting,
    kSkipped,
    kProgress,
    kOutcome,
    kLeft,
    kPortAlarm,
    kSummary
  };
  Kind kind = Kind::kArrived;
  std::string port{};
  std::string serial{};
  // kSkipped: "already flashed" or "duplicate-serial"; kOutcome: the record's result;
  // kPortAlarm: "CHECK PORT".
  std::string result{};
  std::string reason{};  // kOutcome: the run's message when it did not succeed
  std::string fromVersion{};
  std::string toVersion{};
  int percent = 0;            // kProgress
  std::string outcomeJson{};  // kOutcome: the run's own outcome object, as it printed it
  // kSummary
  int succeeded = 0;
  int skipped = 0;
  std::vector<FailedDevice> failed{};
  int exit = 0;
};

// One line of the production record, as the core decides it; the writer adds the time, the host
// and the image.
struct RecordLine {
  std::string port;
  std::string serial;
  std::string deviceVersion;
  std::string result;  // success, failed, cancelled, not-enabled, duplicate-serial, refused
  std::optional<int> exit;
  std::optional<double> seconds;
};

struct StartRun {
  std::string port;
};
// Pass the signal on to every running run, as its close box would be clicked.
struct SignalRuns {
  int signal = 0;
};
// Tell the core RetryDue for port once this time has passed.
struct ScheduleRetry {
  std::string port;
  int milliseconds = 0;
};
// Write the line, then tell the core RecordWritten for the same port.
struct WriteRecord {
  RecordLine line;
};
struct Show {
  StationEvent event;
};
// The station is over: exit with this status (after the summary, which a Show gave before).
struct Finish {
  int exit = 0;
};

using Action = std::variant<StartRun, SignalRuns, ScheduleRetry, WriteRecord, Show, Finish>;
using Actions = std::vector<Action>;

}  // namespace firmlink::station
