// SimBus: a HID bus in process that carries simulated Norvanes, with attach and detach events, a
// wire latency model and a hook that sees every report. Every member is safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/hid.h"
#include "sim/norvane.h"
#include "sim/norvane_config.h"
#include "sim/recording.h"

namespace firmlink::sim {

// The error number that Open gives for a path no attached device has.
inline constexpr int kNoSuchDevice = 2;
// The error number of an open refused because another run holds the device.
inline constexpr int kHeldElsewhere = 11;

// What the bus saw of one written report and its reply: the benchmark's account of where the
// time goes, the device's own lateness apart from the host's.
struct WireTiming {
  using Clock = std::chrono::steady_clock;
  bool data = false;            // a data report
  Clock::time_point written;    // the write reached the bus
  bool answered = false;        // the rest is set only for a reply that was delivered
  Clock::time_point ready;      // the reply's time on the wire was over
  Clock::time_point asked;      // the read that took the reply began
  Clock::time_point delivered;  // that read returned it
};

class SimBus final : public platform::HidBus {
 public:
  using ReportHook = std::function<void(bool hostToDevice, std::span<const std::uint8_t> report)>;
  using NoteHook = std::function<void(const std::string& note)>;

  SimBus();
  SimBus(const SimBus&) = delete;
  SimBus& operator=(const SimBus&) = delete;
  ~SimBus() override;

  // Plugs in a new device and tells the listener (kArrival). Indices count up from 0 and are
  // never reused. With a recording the device answers by replaying it (see sim/replay.h); its
  // Norvane then gives only its identity on the bus and takes no reports.
  std::size_t Attach(NorvaneConfig config, Latency latency = Latency::kNone,
                     std::shared_ptr<const Recording> replay = nullptr);
  // Pulls the device out: its handles give kGone from now on and the listener hears kRemoval.
  // Detaching a device that is already gone does nothing. Throws std::out_of_range for an index
  // Attach never gave.
  void Detach(std::size_t index);
  // A copy of the device's state, also after it was detached. Throws std::out_of_range.
  Norvane Snapshot(std::size_t index) const;
  // Called on the writer's thread, outside any lock, for each report written and each reply.
  // Pass an empty function to stop.
  void SetReportHook(ReportHook hook);
  // Told a replaying device's divergence line, on the writer's thread, outside any lock, after
  // the report hook has seen the report it is about. Pass an empty function to stop.
  void SetNoteHook(NoteHook hook);
  // From now on the replies to command reports with this command code wait on the bus, and the
  // replies behind them with them, until ReleaseHeldReplies: a test decides when the host sees
  // them, however fast or slow the machine.
  void HoldRepliesTo(std::uint8_t command);
  // Lets every held reply go in order, and holds no more.
  void ReleaseHeldReplies();
  // From now on keeps a WireTiming of every report written to the device. Throws
  // std::out_of_range.
  void RecordTimings(std::size_t index);
  // The timings kept so far, in the order the reports were written. Throws std::out_of_range.
  std::vector<WireTiming> Timings(std::size_t index) const;

  std::optional<std::vector<platform::HidInterfaceInfo>> Enumerate() override;
  // Fails with kNoSuchDevice unless the path names an attached device, and with kHeldElsewhere and
  // heldBy for a device whose options say another run holds it.
  platform::OpenResult Open(const std::string& path) override;
  // The listener runs outside any lock, on the thread that attached, detached or unplugged.
  void SetChangeListener(std::function<void(platform::HidChange)> listener) override;

 private:
  struct Shared;
  struct Slot;
  class Handle;
  std::shared_ptr<Shared> shared_;
};

}  // namespace firmlink::sim
