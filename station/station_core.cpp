// The station's decisions; see station_core.h.
#include "station/station_core.h"

#include <algorithm>

#include "frontends/common/exit_status.h"

namespace firmlink::station {
namespace {

// Decides what the station does next: each event call updates the ports' states and returns the
// actions for the caller to carry out in order. A device goes from kQueued through kRunning and
// kRecording to kDone, with kWaiting between runs while it does not answer identification.
// RunEnded only asks for the record and holds the outcome back; RecordWritten then shows it.
// StartQueued and EndIfDone are shared by the events to start runs and to find the end. Once
// Summarize has set over_, further events yield no actions.
constexpr int kFailuresToCheckPort = 3;

// The record's word for how a run ended; nullopt for a device that did not answer identification,
// which waits for its upgrade mode rather than failing.
std::optional<std::string> RecordResult(const RunEnd& end) {
  // Both must agree: a result of success with a nonzero exit is not recorded as a success.
  if (end.result == "success" && end.exit == 0) return "success";
  if (end.exit == frontends::kExitDeviceHeld) return "refused";
  if (end.result == "cancelled" || end.result == "closed") return "cancelled";
  if (end.result == "not-enabled") {
    // Without a serial the device never identified itself, so it waits; with one, the run counts
    // as a failure.
    if (end.serial.empty()) return std::nullopt;
    return "not-enabled";
  }
  return "failed";
}

}  // namespace

StationCore::StationCore(StationLimits limits) : limits_(limits) {}

StationEvent StationCore::EventFor(const std::string& port, StationEvent::Kind kind) const {
  StationEvent event;
  event.kind = kind;
  event.port = port;
  // Looked up with find, so that asking about an unknown port adds no entry.
  const auto found = ports_.find(port);
  if (found != ports_.end()) event.serial = found->second.serial;
  return event;
}

// A signal, a lost record or the end stops new runs for good; runs already started go on.
bool StationCore::TakesNewRuns() const {
  return !signal_ && !recordLost_ && !over_;
}

Actions StationCore::Arrived(const std::string& port, const std::string& serial) {
  Actions out;
  Port& entry = ports_[port];
  if (entry.present || over_) return out;
  entry.present = true;
  entry.serial = serial;
  entry.lastPercent = 0;
  entry.toldWaiting = false;
  entry.state = State::kDone;
  out.push_back(Show{EventFor(port, StationEvent::Kind::kArrived)});
  // After a signal or a lost record the arrival is still shown, but nothing is queued.
  if (!TakesNewRuns()) return out;
  const bool twin =
      !serial.empty() && std::any_of(ports_.begin(), ports_.end(), [&](const auto& p) {
        return p.first != port && p.second.present && p.second.serial == serial;
      });
  if (twin) {
    // never flashed: which of the two the line meant to flash cannot be told
    StationEvent skipped = EventFor(port, StationEvent::Kind::kSkipped);
    skipped.result = "duplicate-serial";
    out.push_back(Show{skipped});
    // Counts towards a failing exit status, but finished_ is not raised, so a twin does not use up
    // --count.
    failed_.push_back({.port = port, .serial = serial, .reason = "duplicate-serial"});
    // Keeps EndIfDone from ending the station before RecordWritten reports on this line.
    entry.state = State::kRecording;
    out.push_back(WriteRecord{{.port = port,
                               .serial = serial,
                               .deviceVersion = {},
                               .result = "duplicate-serial",
                               .exit = std::nullopt,
                               .seconds = std::nullopt}});
    return out;
  }
  if (!serial.empty() && flashed_.count(serial) > 0) {
    // a device that restarted after its upgrade, or was plugged in again
    StationEvent skipped = EventFor(port, StationEvent::Kind::kSkipped);
    skipped.result = "already flashed";
    out.push_back(Show{skipped});
    ++skipped_;
    // On a fixed bus this may have been the last device with anything left to do.
    EndIfDone(out);
    return out;
  }
  entry.state = State::kQueued;
  queue_.push_back(port);
  StartQueued(out);
  return out;
}

Actions StationCore::Left(const std::string& port) {
  Actions out;
  if (over_) return out;
  const auto found = ports_.find(port);
  if (found == ports_.end() || !found->second.present) return out;
  Port& entry = found->second;
  out.push_back(Show{EventFor(port, StationEvent::Kind::kLeft)});
  entry.present = false;
  // a running run meets the removal itself and ends with its own outcome
  if (entry.state == State::kQueued || entry.state == State::kWaiting) {
    queue_.erase(std::remove(queue_.begin(), queue_.end(), port), queue_.end());
    // A retry already scheduled for this port then finds it no longer waiting and does nothing.
    entry.state = State::kDone;
  }
  EndIfDone(out);
  return out;
}

Actions StationCore::Progress(const std::string& port, int percent) {
  Actions out;
  if (over_) return out;
  Port& entry = ports_[port];
  // a line per tenth: enough to follow, few enough for many devices at once
  if (entry.state != State::kRunning || percent / 10 <= entry.lastPercent / 10) return out;
  // After 20, a report of 29 is dropped (2 <= 2) and 30 is shown (3 > 2). Nothing below 10 is
  // shown, since each run starts from 0.
  entry.lastPercent = percent;
  StationEvent event = EventFor(port, StationEvent::Kind::kProgress);
  event.percent = percent;
  out.push_back(Show{event});
  return out;
}

Actions StationCore::RunEnded(const std::string& port, const RunEnd& end) {
  Actions out;
  if (over_) return out;
  Port& entry = ports_[port];
  if (entry.state != State::kRunning) return out;
  --running_;
  const std::optional<std::string> result = RecordResult(end);
  if (!result) {
    if (entry.present && TakesNewRuns()) {
      entry.state = State::kWaiting;
      // Told once per arrival, however many retries follow.
      if (!entry.toldWaiting) out.push_back(Show{EventFor(port, StationEvent::Kind::kWaiting)});
      entry.toldWaiting = true;
      out.push_back(ScheduleRetry{.port = port, .milliseconds = limits_.retryMilliseconds});
    } else {
      entry.state = State::kDone;
    }
    // This run did not raise finished_, so its place under both --count and the job limit is free
    // again.
    StartQueued(out);
    EndIfDone(out);
    return out;
  }
  ++finished_;
  // The serial the run itself read takes precedence over the one seen on arrival.
  const std::string serial = end.serial.empty() ? entry.serial : end.serial;
  StationEvent outcome = EventFor(port, StationEvent::Kind::kOutcome);
  outcome.serial = serial;
  outcome.result = *result;
  outcome.fromVersion = end.deviceVersion;
  outcome.toVersion = end.imageVersion;
  outcome.outcomeJson = end.outcomeJson;
  if (*result == "success") {
    ++succeeded_;
    // Both serials are kept, as the device may come back under either. An empty one does no harm,
    // because Arrived looks up only serials that are not empty.
    flashed_.insert(serial);
    if (!entry.serial.empty()) flashed_.insert(entry.serial);
    entry.failuresInARow = 0;
  } else {
    // An empty result means that no outcome line was read, so the exit status is all there is to
    // report.
    outcome.reason = end.result.empty() ? "the run ended without its outcome (exit " +
                                              std::to_string(end.exit) + ")"
                                        : end.message;
    failed_.push_back({.port = port, .serial = serial, .reason = outcome.reason});
    // Counted per port and not reset by a new arrival, so failures of different devices in one
    // port add up.
    ++entry.failuresInARow;
  }
  entry.pendingOutcome = outcome;
  entry.state = State::kRecording;
  out.push_back(WriteRecord{{.port = port,
                             .serial = serial,
                             .deviceVersion = end.deviceVersion,
                             .result = *result,
                             .exit = end.exit,
                             .seconds = end.seconds}});
  // The job slot is free while the record is being written. The end is not checked here, since
  // this port is still recording.
  StartQueued(out);
  return out;
}

Actions StationCore::RecordWritten(const std::string& port, bool written) {
  Actions out;
  if (over_) return out;
  Port& entry = ports_[port];
  if (entry.state != State::kRecording) return out;
  entry.state = State::kDone;
  if (!written) {
    // a line that cannot keep its record must not flash more devices
    recordLost_ = true;
    for (const std::string& queued : queue_) ports_[queued].state = State::kDone;
    queue_.clear();
  }
  if (entry.pendingOutcome) {
    out.push_back(Show{*entry.pendingOutcome});
    // Equality raises the alarm at the third failure and not again at the fourth; a success sets
    // the count back to 0.
    if (entry.pendingOutcome->result != "success" && entry.failuresInARow == kFailuresToCheckPort) {
      StationEvent alarm = EventFor(port, StationEvent::Kind::kPortAlarm);
      alarm.result = "CHECK PORT";
      alarm.serial = entry.pendingOutcome->serial;
      out.push_back(Show{alarm});
    }
    entry.pendingOutcome.reset();
  }
  // Starting comes before the end check, so that a run started here counts as busy.
  StartQueued(out);
  EndIfDone(out);
  return out;
}

Actions StationCore::RetryDue(const std::string& port) {
  Actions out;
  if (over_) return out;
  Port& entry = ports_[port];
  // The device may have left, or a signal come, since the retry was scheduled.
  if (entry.state != State::kWaiting || !entry.present || !TakesNewRuns()) return out;
  entry.state = State::kQueued;
  queue_.push_back(port);
  StartQueued(out);
  return out;
}

Actions StationCore::Signalled(int signal) {
  Actions out;
  if (over_) return out;
  if (signal_) {
    // the second signal: every run ends at once as well, and so does the station
    signal_ = signal;
    if (running_ > 0) out.push_back(SignalRuns{signal});
    // Goes straight to the summary, without waiting for runs or records as EndIfDone would.
    Summarize(out, ExitStatus());
    return out;
  }
  signal_ = signal;
  for (auto& [name, entry] : ports_) {
    if (entry.state == State::kQueued || entry.state == State::kWaiting) entry.state = State::kDone;
  }
  queue_.clear();
  if (running_ > 0) out.push_back(SignalRuns{signal});
  // Ends now if nothing is running or recording; otherwise the last RecordWritten or RunEnded gets
  // there.
  EndIfDone(out);
  return out;
}

void StationCore::StartQueued(Actions& out) {
  while (!queue_.empty() && TakesNewRuns()) {
    if (limits_.jobs && running_ >= *limits_.jobs) return;
    // never more runs than devices still to finish: --count N flashes exactly N
    if (limits_.count && running_ + finished_ >= *limits_.count) return;
    const std::string port = queue_.front();
    queue_.pop_front();
    Port& entry = ports_[port];
    entry.state = State::kRunning;
    entry.lastPercent = 0;
    ++running_;
    out.push_back(StartRun{port});
  }
}

void StationCore::EndIfDone(Actions& out) {
  if (over_) return;
  // A running or recording port holds off the end whatever the reason for it, so its result still
  // reaches the summary.
  const bool busy = std::any_of(ports_.begin(), ports_.end(), [](const auto& p) {
    return p.second.state == State::kRunning || p.second.state == State::kRecording;
  });
  if (busy) return;
  const bool pending = std::any_of(ports_.begin(), ports_.end(), [](const auto& p) {
    return p.second.state == State::kQueued || p.second.state == State::kWaiting;
  });
  const bool counted = limits_.count && finished_ >= *limits_.count;
  // Queued and waiting devices hold back only a fixed bus. With neither a count nor a fixed bus,
  // the station runs until a signal or a lost record.
  if (signal_ || recordLost_ || counted || (limits_.fixedBus && !pending)) {
    Summarize(out, ExitStatus());
  }
}

void StationCore::Summarize(Actions& out, int exit) {
  StationEvent summary;
  summary.kind = StationEvent::Kind::kSummary;
  summary.succeeded = succeeded_;
  summary.skipped = skipped_;
  summary.failed = failed_;
  summary.exit = exit;
  out.push_back(Show{summary});
  out.push_back(Finish{exit});
  over_ = true;
}

int StationCore::ExitStatus() const {
  // The shell's convention for signals: SIGINT, 2, gives 130. A signal outranks a lost record,
  // which outranks failed devices.
  if (signal_) return 128 + *signal_;
  if (recordLost_) return frontends::kExitIoError;
  return failed_.empty() ? frontends::kExitOk : frontends::kExitFailed;
}

}  // namespace firmlink::station
