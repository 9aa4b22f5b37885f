// Times a full upgrade of a 1,024,000-byte payload through the dialog, the real link threads and
// the simulated Norvane on the headless window system: once with no wire latency, once at USB
// full speed, and with --load N the same again beside N busy processes; each with the waits that
// sleep through their quiet spins and with the waits that spin, side by side. Then times how long
// each kind of wait takes to give up on a silent device. Exits 1 when an upgrade does not end with
// the payload in the device's flash.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "bench/busy_load.h"
#include "bench/cpu_clock.h"
#include "bench/time_account.h"
#include "link/link_state.h"
#include "link/wait.h"
#include "platform/headless/headless_message_loop.h"
#include "platform/headless/headless_window_system.h"
#include "platform/message.h"
#include "sim/norvane.h"
#include "sim/norvane_config.h"
#include "sim/sim_bus.h"
#include "ui/control_table.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPayloadBytes = 1'024'000;
constexpr std::size_t kDataReports = (kPayloadBytes + sim::kBlockBytes - 1) / sim::kBlockBytes;
constexpr std::size_t kVersionOffset = 48;
constexpr std::string_view kImageVersion = "02.00.00";

// One data report out and its status reply back, each on the wire for its full time.
double WireSecondsPerReport(sim::Latency latency) {
  const auto wire = sim::WireTime(latency, sim::kOutputReportBytes) +
                    sim::WireTime(latency, sim::kInputReportBytes);
  return std::chrono::duration<double>(wire).count();
}

// A fresh temporary folder that is the current folder while it lives, so that the dialog's
// automatic search finds the image in it.
class WorkingFolder {
 public:
  WorkingFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "firmlink-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~WorkingFolder() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
    std::filesystem::remove_all(path_, error);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

std::vector<std::uint8_t> RandomPayload() {
  std::mt19937 engine(20240611);
  std::vector<std::uint8_t> bytes(kPayloadBytes);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(engine());
  return bytes;
}

// A header with no second region and the version text, then the payload.
void WriteImage(const std::filesystem::path& path, const std::vector<std::uint8_t>& payload) {
  std::array<char, kImageHeaderBytes> header{};
  std::copy(kImageVersion.begin(), kImageVersion.end(), header.begin() + kVersionOffset);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(header.data(), header.size());
  out.write(reinterpret_cast<const char*>(payload.data()),
            static_cast<std::streamsize>(payload.size()));
  if (!out.flush()) throw std::runtime_error("cannot write the image file");
}

struct UpgradeTime {
  double seconds = 0;     // the Upgrade click, wall clock
  double cpuSeconds = 0;  // the whole process's, over the same click
  ThreadSchedule window;  // the window thread's, over the same click
  TimeAccount account;
};

// The two kinds of wait the benchmark sets side by side.
struct WaitKind {
  const char* name;
  WaitTable table;
};

WaitTable SpinningWaits() {
  WaitTable table = kWaitTable;
  for (WaitLimits& row : table) row.sleeps = false;
  return table;
}

// Runs one upgrade and times the Upgrade click.
UpgradeTime TimeUpgrade(sim::Latency latency, const std::vector<std::uint8_t>& payload,
                        const WaitTable& waits) {
  WorkingFolder folder;
  WriteImage(folder.Path() / "firmware.bin", payload);

  sim::SimBus bus;
  const std::size_t device = bus.Attach({}, latency);
  platform::HeadlessWindowSystem window;
  auto link = std::make_unique<LinkState>();
  link->Waits = &waits;
  auto dialog = std::make_unique<ui::CFirmlinkDlg>(*link, bus, window, "firmlink");
  window.Loop().SetDispatcher([&dialog](const platform::Message& m) { dialog->Route(m); });
  dialog->OnInitDialog();
  if (link->DeviceReady != 1 || link->ImageSelected != 1) {
    throw std::runtime_error("the dialog did not find the device and the image");
  }

  std::vector<Clock::time_point> staged;
  staged.reserve(2 * kDataReports);
  link->OnStaged = [&staged] { staged.push_back(Clock::now()); };
  bus.RecordTimings(device);

  UpgradeTime time;
  const double cpuStart = ProcessCpuSeconds();
  const ThreadSchedule windowStart = CallingThreadSchedule();
  const auto start = Clock::now();
  window.Loop().Post(platform::Message::Command(ui::IDC_UPGRADE));
  window.Loop().PumpPending();
  time.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  time.cpuSeconds = ProcessCpuSeconds() - cpuStart;
  const ThreadSchedule windowEnd = CallingThreadSchedule();
  time.window = {windowEnd.running - windowStart.running, windowEnd.waiting - windowStart.waiting};
  link->OnStaged = {};
  // the listener posts into the window's loop, which is destroyed before the bus
  bus.SetChangeListener({});

  const sim::Norvane state = bus.Snapshot(device);
  const auto written = state.Payload();
  if (!std::equal(written.begin(), written.end(), payload.begin(), payload.end())) {
    throw std::runtime_error("the device's flash does not hold the payload");
  }
  if (state.Counts().data != kDataReports) {
    throw std::runtime_error("the device took " + std::to_string(state.Counts().data) +
                             " data reports instead of " + std::to_string(kDataReports));
  }
  const auto beeps = window.Beeps();
  if (beeps.empty() || beeps.back() != platform::BeepKind::kOk) {
    throw std::runtime_error("the upgrade did not end with the success beep");
  }
  time.account = Account(bus.Timings(device), staged);
  return time;
}

void PrintAccount(const UpgradeTime& time) {
  const TimeAccount& a = time.account;
  std::printf(
      "    per report: wire %.0f us, device late %.1f us, program %.1f us (read asked late %.1f, "
      "reply in to next staged %.1f, staged to written %.1f)\n",
      a.wire, a.deviceLate, a.Program(), a.readLate, a.replyToStaged, a.stagedToWritten);
  std::printf(
      "    CPU %.3f s per upgrade; the window thread ran %.3f s and waited %.3f s for a "
      "processor\n",
      time.cpuSeconds, time.window.running, time.window.waiting);
}

struct Figures {
  UpgradeTime none;
  UpgradeTime fullSpeed;
  double noneRate = 0;
  double ratio = 0;
};

// Both upgrades, printed under the heading.
Figures RunPair(const std::string& heading, const std::vector<std::uint8_t>& payload,
                const WaitTable& waits) {
  const double reports = static_cast<double>(kDataReports);
  Figures figures;
  std::printf("%s\n", heading.c_str());

  figures.none = TimeUpgrade(sim::Latency::kNone, payload, waits);
  figures.noneRate = reports / figures.none.seconds;
  std::printf("  no latency:  %.3f s, %.0f reports/s (goal: at least 10000)\n",
              figures.none.seconds, figures.noneRate);
  PrintAccount(figures.none);

  const double wire = reports * WireSecondsPerReport(sim::Latency::kUsbFullSpeed);
  figures.fullSpeed = TimeUpgrade(sim::Latency::kUsbFullSpeed, payload, waits);
  figures.ratio = figures.fullSpeed.seconds / wire;
  std::printf(
      "  full speed:  %.3f s, %.1f reports/s, %.4f x the wire time of %.3f s (goal: at most "
      "1.05)\n",
      figures.fullSpeed.seconds, reports / figures.fullSpeed.seconds, figures.ratio, wire);
  PrintAccount(figures.fullSpeed);
  std::fflush(stdout);
  return figures;
}

struct TimeOut {
  double seconds = 0;
  double windowCpu = 0;  // the waiting thread's time on a processor
};

// The uses whose time-outs are printed; the checks after Browse and at Upgrade count as the one
// after the search does, with 20 and 100 outer rounds.
struct TimedUse {
  WaitUse use;
  const char* name;
};
constexpr TimedUse kTimedUses[] = {{WaitUse::kIdentify, "identify"},
                                   {WaitUse::kCheckAfterSearch, "check"},
                                   {WaitUse::kTransferStart, "start"},
                                   {WaitUse::kBlockAck, "block"}};

// One wait of the use with nothing ever answering, with hooks that do what the use's do when
// nothing happens: a pump of an empty queue, an abort test that stays false.
TimeOut TimeSilentWait(WaitUse use, const WaitTable& waits) {
  constexpr std::uint8_t kNeverStored = 0xA5;
  auto link = std::make_unique<LinkState>();
  link->Waits = &waits;
  platform::HeadlessMessageLoop loop;
  loop.SetDispatcher([](const platform::Message&) {});
  bool cancelled = false;
  bool stepPending = true;
  const WaitHooks hooks{&loop, [&cancelled] { return cancelled; },
                        [&stepPending] { stepPending = false; }};
  const ThreadSchedule before = CallingThreadSchedule();
  const auto start = Clock::now();
  const WaitResult result = WaitForInputByte(*link, use, kNeverStored, hooks);
  TimeOut time;
  time.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  time.windowCpu = CallingThreadSchedule().running - before.running;
  if (result.outcome != WaitOutcome::kTimedOut) throw std::runtime_error("a silent wait ended");
  return time;
}

using TimeOuts = std::array<TimeOut, std::size(kTimedUses)>;

TimeOuts TimeSilentWaits(const WaitKind& kind) {
  TimeOuts times;
  std::printf("time-outs of a silent device, %s:\n", kind.name);
  for (std::size_t i = 0; i < times.size(); ++i) {
    times.at(i) = TimeSilentWait(kTimedUses[i].use, kind.table);
    std::printf("  %-8s %.3f s (the waiting thread on a processor %.3f s)\n", kTimedUses[i].name,
                times.at(i).seconds, times.at(i).windowCpu);
    std::fflush(stdout);
  }
  return times;
}

// The members of one kind's JSON object, without its braces.
void PrintJsonMembers(const Figures& figures, const TimeOuts& timeOuts) {
  std::printf(
      "\"none\": {\"seconds\": %.6f, \"reports_per_second\": %.1f}, "
      "\"usb_fs\": {\"seconds\": %.6f, \"ratio_to_wire\": %.6f}, "
      "\"cpu_seconds_per_upgrade\": %.6f, \"timeout_seconds\": {",
      figures.none.seconds, figures.noneRate, figures.fullSpeed.seconds, figures.ratio,
      figures.fullSpeed.cpuSeconds);
  for (std::size_t i = 0; i < timeOuts.size(); ++i) {
    std::printf("%s\"%s\": %.6f", i == 0 ? "" : ", ", kTimedUses[i].name, timeOuts.at(i).seconds);
  }
  std::printf("}");
}

int Run(int load, bool json) {
  const std::vector<std::uint8_t> payload = RandomPayload();
  const std::array<WaitKind, 2> kinds{
      {{"sleeping waits", kWaitTable}, {"spinning waits (--spin-waits)", SpinningWaits()}}};
  std::array<Figures, 2> figures;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    figures.at(k) =
        RunPair(std::string("idle, ") + kinds.at(k).name + ":", payload, kinds.at(k).table);
  }
  if (load > 0) {
    const BusyLoad busy(load);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      figures.at(k) =
          RunPair("beside " + std::to_string(load) + " busy processes, " + kinds.at(k).name + ":",
                  payload, kinds.at(k).table);
    }
  }
  std::array<TimeOuts, 2> timeOuts;
  for (std::size_t k = 0; k < kinds.size(); ++k) timeOuts.at(k) = TimeSilentWaits(kinds.at(k));

  // with a load the transfer figures describe the loaded run; the time-outs are always idle
  // the keys of old describe the waits a run uses unless told otherwise; "spin_waits" the others
  if (json) {
    std::printf("{");
    PrintJsonMembers(figures[0], timeOuts[0]);
    std::printf(", \"spin_waits\": {");
    PrintJsonMembers(figures[1], timeOuts[1]);
    std::printf("}}\n");
  }
  return 0;
}

}  // namespace
}  // namespace firmlink::bench

namespace {

// A count of busy processes from 1 to 64.
bool ParseLoad(const char* text, int& load) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 64) return false;
  load = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  int load = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--json") {
      json = true;
    } else if (arg == "--load" && i + 1 < argc && ParseLoad(argv[i + 1], load)) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: %s [--load N] [--json]\n", argv[0]);
      return 2;
    }
  }
  try {
    return firmlink::bench::Run(load, json);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_transfer: %s\n", error.what());
    return 1;
  }
}
