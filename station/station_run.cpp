// The station's loop: one poll() over the signals and every run's output, the core's actions
// carried out in the order it gives them.
#include "station/station_run.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <stdexcept>

#include "frontends/common/exit_status.h"
#include "platform/posix/child_process.h"
#include "platform/posix/durable_append.h"
#include "platform/posix/signal_descriptor.h"
#include "platform/posix/signal_ignored.h"
#include "platform/text_encoding.h"
#include "sim/sim_options.h"
#include "station/event_lines.h"
#include "station/pinned_image.h"
#include "station/production_record.h"
#include "station/run_lines.h"
#include "station/simulated_port.h"
#include "station/station_core.h"

namespace firmlink::station {
namespace {

using Clock = std::chrono::steady_clock;

using frontends::kExitCantCreate;
using frontends::kExitNoInput;
using frontends::kExitUsage;
// Goes into a RunEnd that Start makes up, because without a child process there is no wait status
// to report.
constexpr int kExitCannotStart = 127;  // as a shell reports a program it could not start

// The options are kept as text because each run gets them again on its command line; the serial is
// parsed out so that the core and the --device argument can use it.
struct PluggedDevice {
  std::string port;
  std::string options;
  std::string serial;
};

// Each simulated device on a port of its own, by default its position from 1.
std::variant<std::vector<PluggedDevice>, platform::Refusal> PluggedDevices(
    const std::vector<std::string>& simulate) {
  std::vector<PluggedDevice> devices;
  // Holds the ports taken so far, so that the port still identifies one device when it becomes the
  // key of devices_ and runs_.
  std::set<std::string> ports;
  for (std::size_t i = 0; i < simulate.size(); ++i) {
    const SimulatedPort split = SplitPort(simulate[i]);
    // The default counts positions in the list, not free ports: if the first of two devices asks
    // for port 2 and the second names none, the second also gets 2 and the list is refused below.
    const std::string port = split.port.value_or(std::to_string(i + 1));
    // value_or keeps a port that is present but empty, so an empty name arrives here instead of
    // turning into the position.
    if (port.empty()) {
      return platform::Refusal{"--simulate: port= names no port"};
    }
    if (!ports.insert(port).second) {
      return platform::Refusal{"--simulate: two devices on port " + platform::PrintableText(port)};
    }
    try {
      // Parsing here refuses a bad option before a run starts. The spec is then dropped except for
      // its serial, so the latency given here does not reach the runs.
      const sim::SimDeviceSpec spec = sim::ParseSimOptions(split.options, sim::Latency::kNone);
      devices.push_back({.port = port, .options = split.options, .serial = spec.config.serial});
    } catch (const std::invalid_argument& error) {
      return platform::Refusal{std::string("--simulate: ") + error.what()};
    }
  }
  return devices;
}

// Gives twenty characters for a four-digit year, well within the buffer, and an empty string when
// the time cannot be broken down.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char text[32] = "";
  if (gmtime_r(&now, &utc) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string HostName() {
  char name[256] = "";
  // The buffer starts zeroed and the call may fill 255 of its 256 bytes, so a name cut short
  // without a terminator still ends in a zero. On failure the host is empty.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// Joins the core to the processes, the log and the clock. Start, ReadRun and Wait turn what
// happened into a call on core_, and Apply carries out the answer, which may call the core again.
// It works on one thread without locks, so what keeps it correct is order: the maps must be up to
// date before each call on the core. Setting exit_ ends the work: Apply, Wait and Run check it and
// stop.
class Station {
 public:
  // The bus is fixed because the devices handed to Run are the only ones that arrive. The context
  // is filled once, so every record line carries the same host and image.
  Station(const StationSettings& settings, const PinnedImage& image,
          std::optional<platform::DurableAppend> log, std::ostream& out, std::ostream& err)
      : settings_(settings),
        image_(image),
        log_(std::move(log)),
        context_{.host = HostName(), .imageVersion = image.version, .imageSha256 = image.sha256},
        core_({.jobs = settings.jobs,
               .count = settings.count,
               .fixedBus = true,
               .retryMilliseconds = 2000}),
        out_(out),
        err_(err) {}

  int Run(const std::vector<PluggedDevice>& devices) {
    // Arrived can answer with a StartRun, and Start looks its device up with at(), which throws
    // for an unknown port; so the map is filled first.
    for (const PluggedDevice& device : devices) devices_[device.port] = device;
    for (const PluggedDevice& device : devices) Apply(core_.Arrived(device.port, device.serial));
    while (!exit_) Wait();
    return *exit_;
  }

 private:
  // Lives in runs_ from a successful Start until ReadRun has seen the output end. The outcome
  // stays unset when the run printed none.
  struct RunningDevice {
    platform::ChildProcess child;
    std::string pending;  // output not yet ended by a line break
    std::optional<RunEnd> outcome;
  };

  // Works depth first: a WriteRecord or a refused start calls the core again, and that answer is
  // carried out before the rest of this list. Once a nested call has set exit_, the remaining
  // outer actions are dropped too.
  void Apply(const Actions& actions) {
    for (const Action& action : actions) {
      if (exit_) return;
      if (const auto* start = std::get_if<StartRun>(&action)) {
        Start(start->port);
      } else if (const auto* signal = std::get_if<SignalRuns>(&action)) {
        // The runs stay in runs_ after the signal; each leaves through ReadRun once its output
        // ends, so its outcome is still collected.
        for (const auto& [port, run] : runs_) run.child.Signal(signal->signal);
      } else if (const auto* retry = std::get_if<ScheduleRetry>(&action)) {
        retries_.emplace(Clock::now() + std::chrono::milliseconds(retry->milliseconds),
                         retry->port);
      } else if (const auto* record = std::get_if<WriteRecord>(&action)) {
        Apply(core_.RecordWritten(record->line.port, Write(record->line)));
      } else if (const auto* show = std::get_if<Show>(&action)) {
        out_ << EventLine(show->event, settings_.json) << '\n' << std::flush;
      } else if (const auto* finish = std::get_if<Finish>(&action)) {
        exit_ = finish->exit;
      }
    }
  }

  // Without a production log this reports success, so the core goes on as if the line were on
  // disk. log_ is set only when settings_.productionLog is, so the error text can read the path.
  bool Write(const RecordLine& line) {
    if (!log_) return true;
    const auto refusal = log_->Append(RecordText(context_, line, UtcNow(), {}));
    if (!refusal) return true;
    err_ << settings_.programName
         << ": --production-log: " << platform::PrintableText(*settings_.productionLog) << ": "
         << refusal->reason << "; no new device is taken" << std::endl;
    return false;
  }

  // A start that is refused is reported through RunEnded as a failed run, so the core handles it
  // on the same path as a run that did start.
  void Start(const std::string& port) {
    const PluggedDevice& device = devices_.at(port);
    // The image is the pinned copy's path, not settings_.image, so that each run reads the same
    // file however late it starts.
    std::vector<std::string> args = {
        "--headless", "--json",           "--simulate=" + device.options,
        "--image",    image_.copy.Path(), "--upgrade"};
    if (!device.serial.empty()) {
      args.push_back("--device");
      args.push_back("serial=" + device.serial);
    }
    args.insert(args.end(), settings_.runOptions.begin(), settings_.runOptions.end());
    auto started = platform::ChildProcess::Start(settings_.program, args);
    if (const auto* refusal = std::get_if<platform::Refusal>(&started)) {
      err_ << settings_.programName << ": port " << platform::PrintableText(port) << ": "
           << refusal->reason << std::endl;
      RunEnd notStarted;
      notStarted.result = "failed";
      notStarted.exit = kExitCannotStart;
      notStarted.message = refusal->reason;
      Apply(core_.RunEnded(port, notStarted));
      return;
    }
    runs_.emplace(port, RunningDevice{.child = std::move(std::get<platform::ChildProcess>(started)),
                                      .pending = {},
                                      .outcome = {}});
  }

  // Progress goes to the core at once, but an outcome is only stored, a later one replacing it:
  // the run counts as ended when its output closes and its exit status is known.
  void TakeLine(const std::string& port, RunningDevice& run, const std::string& line) {
    const RunLine read = ReadRunLine(line);
    if (read.percent) Apply(core_.Progress(port, *read.percent));
    if (read.outcome) run.outcome = read.outcome;
  }

  void ReadRun(const std::string& port) {
    RunningDevice& run = runs_.at(port);
    const bool open = run.child.Read(&run.pending);
    std::size_t end = 0;
    // Takes out complete lines and leaves the rest for the next read: "a\nb\nc" hands over a and b
    // and keeps c.
    while ((end = run.pending.find('\n')) != std::string::npos) {
      const std::string line = run.pending.substr(0, end);
      run.pending.erase(0, end + 1);
      TakeLine(port, run, line);
    }
    if (open) return;
    // A last line without a line break can still hold the outcome, so it is read before the run is
    // closed.
    if (!run.pending.empty()) TakeLine(port, run, run.pending);
    RunEnd ended = run.outcome.value_or(RunEnd{});
    // the status the run ended with, which its outcome told unless it was killed first
    ended.exit = run.child.Wait();
    // Erased before the core hears of the end: the answer may start a run, and emplace would not
    // replace an entry still held for that port. This also ends the run reference, which is why
    // ended is a copy.
    runs_.erase(port);
    Apply(core_.RunEnded(port, ended));
  }

  void Wait() {
    std::vector<pollfd> watched = {{.fd = signals_.Descriptor(), .events = POLLIN, .revents = 0}};
    // A copy of the ports in the order of the descriptors. ReadRun removes runs and may start
    // others, so walking runs_ itself would lose the pairing; slot i belongs to ports[i - 1]
    // because slot 0 is the signals.
    std::vector<std::string> ports;
    for (const auto& [port, run] : runs_) {
      watched.push_back({.fd = run.child.Output(), .events = POLLIN, .revents = 0});
      ports.push_back(port);
    }
    // With no retry pending, poll waits without limit for a signal or for output.
    int timeout = -1;
    if (!retries_.empty()) {
      // Rounded up, so that 0.4 ms left waits 1 ms instead of polling with 0 again and again until
      // the retry is due. A time already past becomes 0, since a negative timeout would wait
      // forever.
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(retries_.begin()->first - Clock::now());
      timeout = static_cast<int>(std::max<long long>(0, left.count()));
    }
    // An interrupted poll leaves nothing to read; Run calls Wait again, which rebuilds the list
    // and the timeout.
    if (poll(watched.data(), watched.size(), timeout) < 0) return;
    // Signals come before output, so a run that ends in the same round is reported to a core that
    // already knows of the signal.
    if (watched[0].revents != 0) {
      while (const std::optional<int> signal = signals_.Take()) {
        Apply(core_.Signalled(*signal));
        if (exit_) return;
      }
    }
    for (std::size_t i = 1; i < watched.size() && !exit_; ++i) {
      if (watched[i].revents != 0) ReadRun(ports[i - 1]);
    }
    while (!exit_ && !retries_.empty() && retries_.begin()->first <= Clock::now()) {
      // The port is copied and the entry erased first, because RetryDue may schedule the same port
      // again.
      const std::string port = retries_.begin()->second;
      retries_.erase(retries_.begin());
      Apply(core_.RetryDue(port));
    }
  }

  // Settings and image are held by reference and must outlive the station; RunStation keeps both
  // until Run returns.
  const StationSettings& settings_;
  const PinnedImage& image_;
  std::optional<platform::DurableAppend> log_;
  RecordContext context_;
  StationCore core_;
  std::ostream& out_;
  std::ostream& err_;
  platform::SignalDescriptor signals_;
  std::map<std::string, PluggedDevice> devices_;
  std::map<std::string, RunningDevice> runs_;
  // Ordered by due time, so the first entry sets the poll timeout. A multimap, because two ports
  // may fall due at the same instant.
  std::multimap<Clock::time_point, std::string> retries_;
  std::optional<int> exit_;
};

}  // namespace

// The checks run in a fixed order and the first refusal decides the status: a bad device list
// together with a missing image gives 64. The log is opened last, so neither of those refusals
// touches it.
int RunStation(const StationSettings& settings, std::ostream& out, std::ostream& err) {
  const auto plugged = PluggedDevices(settings.simulate);
  if (const auto* refusal = std::get_if<platform::Refusal>(&plugged)) {
    err << settings.programName << ": " << refusal->reason << std::endl;
    return kExitUsage;
  }
  const auto& devices = std::get<std::vector<PluggedDevice>>(plugged);
  const auto pinned = PinImage(settings.image);
  if (const auto* refusal = std::get_if<platform::Refusal>(&pinned)) {
    err << settings.programName << ": --image: " << platform::PrintableText(settings.image) << ": "
        << refusal->reason << std::endl;
    return kExitNoInput;
  }
  const auto& image = std::get<PinnedImage>(pinned);
  std::optional<platform::DurableAppend> log;
  if (settings.productionLog) {
    auto opened = platform::DurableAppend::Open(*settings.productionLog, RecordHeader());
    if (const auto* refusal = std::get_if<platform::Refusal>(&opened)) {
      err << settings.programName
          << ": --production-log: " << platform::PrintableText(*settings.productionLog) << ": "
          << refusal->reason << std::endl;
      return kExitCantCreate;
    }
    log.emplace(std::move(std::get<platform::DurableAppend>(opened)));
  }
  // a record line past a file-size limit fails and is told, and a reader of the events that went
  // away (`| head`) leaves no device's run without its record: neither ends the station
  const platform::SignalIgnored fileSizeSignal(SIGXFSZ);
  // Both guards are declared before the station and so outlast it, covering its last record line
  // and event.
  const platform::SignalIgnored pipeSignal(SIGPIPE);
  out << ImageLine(image, settings.json) << '\n' << std::flush;
  Station station(settings, image, std::move(log), out, err);
  return station.Run(devices);
}

}  // namespace firmlink::station
