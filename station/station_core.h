// The station's decisions, with no process, file or clock inside: the runner tells it what
// happened (a device arrived, a run printed progress or ended, a record line was written, a
// signal came) and carries out the actions it answers with, in their order.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "station/station_events.h"

namespace firmlink::station {

struct StationLimits {
  std::optional<int> jobs{};   // runs at once; none: no cap
  std::optional<int> count{};  // devices to finish before the station ends; none: no end
  // Nothing can arrive or change once the present devices are done (the simulated station):
  // the station ends when no device has anything left to do.
  bool fixedBus = false;
  int retryMilliseconds = 2000;  // between tries of a device waiting for its upgrade mode
};

// How a run ended, as its outcome object told it; result is empty when it printed none.
struct RunEnd {
  std::string result{};
  int exit = 0;
  std::string serial{};
  std::string deviceVersion{};
  std::string imageVersion{};
  std::string message{};
  double seconds = 0;
  std::string outcomeJson{};
};

class StationCore {
 public:
  explicit StationCore(StationLimits limits);

  // serial is the one the system holds for the device (empty when it holds none).
  Actions Arrived(const std::string& port, const std::string& serial);
  Actions Left(const std::string& port);
  Actions Progress(const std::string& port, int percent);
  Actions RunEnded(const std::string& port, const RunEnd& end);
  // written is false when the line could not be written: the station takes no new device then
  // and ends with 74.
  Actions RecordWritten(const std::string& port, bool written);
  Actions RetryDue(const std::string& port);
  // SIGINT, SIGTERM or SIGHUP: the first takes no new device and closes the runs; a second
  // ends the station at once.
  Actions Signalled(int signal);

 private:
  enum class State { kQueued, kRunning, kWaiting, kRecording, kDone };
  struct Port {
    bool present = false;
    std::string serial;
    State state = State::kDone;
    int lastPercent = 0;
    int failuresInARow = 0;
    bool toldWaiting = false;  // once per arrival: the retries change nothing the line must see
    std::optional<StationEvent> pendingOutcome;  // shown once its record line is on disk
  };

  bool TakesNewRuns() const;
  void StartQueued(Actions& out);
  void EndIfDone(Actions& out);
  void Summarize(Actions& out, int exit);
  int ExitStatus() const;
  StationEvent EventFor(const std::string& port, StationEvent::Kind kind) const;

  StationLimits limits_;
  std::map<std::string, Port> ports_;
  std::deque<std::string> queue_;
  std::set<std::string> flashed_;  // serials flashed with this image
  int running_ = 0;
  int finished_ = 0;  // devices whose run ended with a record line
  int succeeded_ = 0;
  int skipped_ = 0;
  std::vector<FailedDevice> failed_;
  std::optional<int> signal_;
  bool recordLost_ = false;
  bool over_ = false;
};

}  // namespace firmlink::station
