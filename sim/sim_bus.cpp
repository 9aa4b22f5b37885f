// The simulated HID bus: one slot per attached Norvane with its queue of replies, and the handles
// that Open gives out.
#include "sim/sim_bus.h"

#include "link/protocol.h"
#include "sim/replay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

namespace firmlink::sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kDeviceRelease = 0x0100;
constexpr int kHoldNone = -1;

bool IsCommand(std::span<const std::uint8_t> report, int command) {
  return report.size() > 1 && report[0] == REPORT_ID_COMMAND && report[1] == command;
}

std::string PathOf(std::uint16_t productId, std::size_t index) {
  char path[64];
  std::snprintf(path, sizeof path, "sim#vid_%04x&pid_%04x#%zu",
                static_cast<unsigned>(kNorvaneVendorId), static_cast<unsigned>(productId), index);
  return path;
}

}  // namespace

// One device on the bus; the mutex guards everything after it.
struct SimBus::Slot {
  struct Reply {
    Clock::time_point readyAt;
    std::vector<std::uint8_t> bytes;
    bool held = false;
    std::optional<std::size_t> timing;  // its entry in timings
  };

  Slot(NorvaneConfig config, Latency wireLatency, std::string devicePath,
       std::shared_ptr<const Recording> recorded)
      : latency(wireLatency), path(std::move(devicePath)), device(std::move(config)) {
    if (recorded) replay.emplace(std::move(recorded));
  }

  // Takes the device off the bus; false when it was off already. Caller holds the mutex.
  bool Remove() {
    if (!attached) return false;
    attached = false;
    replies.clear();
    return true;
  }

  const Latency latency;
  const std::string path;
  std::mutex mutex;
  std::condition_variable replied;
  Norvane device;
  std::optional<Replay> replay;
  bool attached = true;
  std::deque<Reply> replies;
  bool recording = false;
  std::vector<WireTiming> timings;
  // When each direction of the wire is free again.
  Clock::time_point outFreeAt{};
  Clock::time_point inFreeAt{};
};

// What the bus shares with its handles, which may outlive it; the mutex guards everything after
// it. Callbacks are copied out and run without the lock, so they may call back into the bus.
struct SimBus::Shared {
  std::shared_ptr<Slot> At(std::size_t index) {
    std::lock_guard lock(mutex);
    return slots.at(index);
  }
  std::vector<std::shared_ptr<Slot>> Slots() {
    std::lock_guard lock(mutex);
    return slots;
  }
  void Notify(platform::HidChange change) {
    std::function<void(platform::HidChange)> call;
    {
      std::lock_guard lock(mutex);
      call = listener;
    }
    if (call) call(change);
  }
  void Log(bool hostToDevice, std::span<const std::uint8_t> report) {
    ReportHook call;
    {
      std::lock_guard lock(mutex);
      call = hook;
    }
    if (call) call(hostToDevice, report);
  }
  void Note(const std::string& text) {
    NoteHook call;
    {
      std::lock_guard lock(mutex);
      call = noteHook;
    }
    if (call) call(text);
  }

  std::mutex mutex;
  std::vector<std::shared_ptr<Slot>> slots;
  std::function<void(platform::HidChange)> listener;
  ReportHook hook;
  NoteHook noteHook;
  // The command whose replies are held; read under a slot's lock, so atomic.
  std::atomic<int> heldCommand{kHoldNone};
};

class SimBus::Handle final : public platform::HidDevice {
 public:
  Handle(std::shared_ptr<Shared> shared, std::shared_ptr<Slot> slot)
      : shared_(std::move(shared)), slot_(std::move(slot)) {}

  std::optional<platform::HidAttributes> GetAttributes() override {
    std::lock_guard lock(slot_->mutex);
    if (!slot_->attached) return std::nullopt;
    return platform::HidAttributes{kNorvaneVendorId, slot_->device.Config().productId,
                                   kDeviceRelease};
  }

  std::optional<platform::HidCaps> GetCaps() override {
    std::lock_guard lock(slot_->mutex);
    if (!slot_->attached) return std::nullopt;
    return platform::HidCaps{kInputReportBytes, kOutputReportBytes};
  }

  platform::ReadResult ReadInputReport(std::span<std::uint8_t> into,
                                       std::chrono::milliseconds timeout) override {
    const auto asked = Clock::now();
    const auto deadline = asked + timeout;
    std::unique_lock lock(slot_->mutex);
    for (;;) {
      if (!slot_->attached) return {platform::IoStatus::kGone, 0};
      const auto now = Clock::now();
      auto& replies = slot_->replies;
      if (!replies.empty() && !replies.front().held && replies.front().readyAt <= now) {
        const auto& bytes = replies.front().bytes;
        const std::size_t length = std::min(into.size(), bytes.size());
        std::copy_n(bytes.begin(), length, into.begin());
        if (const auto timing = replies.front().timing) {
          WireTiming& entry = slot_->timings[*timing];
          entry.answered = true;
          entry.asked = asked;
          entry.delivered = now;
        }
        replies.pop_front();
        return {platform::IoStatus::kOk, length};
      }
      if (now >= deadline) return {platform::IoStatus::kTimeout, 0};
      // a queued reply still on the wire wakes the read when it lands
      const bool waitsForWire = !replies.empty() && !replies.front().held;
      const auto wakeAt = waitsForWire ? std::min(deadline, replies.front().readyAt) : deadline;
      slot_->replied.wait_until(lock, wakeAt);
    }
  }

  platform::IoStatus WriteOutputReport(std::span<const std::uint8_t> report) override {
    if (report.empty()) return platform::IoStatus::kError;
    std::vector<std::vector<std::uint8_t>> replies;
    std::vector<Slot::Reply> queued;
    std::optional<std::string> note;
    bool unplugged = false;
    {
      std::lock_guard lock(slot_->mutex);
      if (!slot_->attached) return platform::IoStatus::kGone;
      const auto written = Clock::now();
      if (slot_->replay) {
        Replay::Answer answer = slot_->replay->Take(report);
        replies = std::move(answer.replies);
        note = std::move(answer.divergence);
      } else if (auto reply = slot_->device.HandleOutputReport(report)) {
        replies.push_back(std::move(*reply));
      }
      // the device acts at once; only the delivery of its reply waits for the wire
      const auto arrived =
          std::max(written, slot_->outFreeAt) + WireTime(slot_->latency, report.size());
      slot_->outFreeAt = arrived;
      std::optional<std::size_t> timing;
      if (slot_->recording) {
        timing = slot_->timings.size();
        WireTiming& entry = slot_->timings.emplace_back();
        entry.data = report[0] == REPORT_ID_DATA;
        entry.written = written;
      }
      for (const auto& reply : replies) {
        const auto ready =
            std::max(arrived, slot_->inFreeAt) + WireTime(slot_->latency, reply.size());
        slot_->inFreeAt = ready;
        if (timing) slot_->timings[*timing].ready = ready;
        queued.push_back({ready, reply, false, timing});
        timing.reset();  // a timing follows the first reply to its report
      }
      if (slot_->device.Unplugged()) unplugged = slot_->Remove();
    }
    shared_->Log(true, report);
    for (const auto& reply : replies) shared_->Log(false, reply);
    if (note) shared_->Note(*note);
    // the host sees the answer only once the hooks have seen the report, so that what a hook
    // posts (a script's "on report") always comes before it, as a replay of the run needs
    {
      std::lock_guard lock(slot_->mutex);
      for (Slot::Reply& reply : queued) {
        if (!slot_->attached) break;  // pulled out meanwhile, perhaps by a hook
        reply.held = IsCommand(report, shared_->heldCommand.load()) ||
                     (!slot_->replies.empty() && slot_->replies.back().held);
        slot_->replies.push_back(std::move(reply));
      }
    }
    slot_->replied.notify_all();
    if (unplugged) shared_->Notify(platform::HidChange::kRemoval);
    return platform::IoStatus::kOk;
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Slot> slot_;
};

SimBus::SimBus() : shared_(std::make_shared<Shared>()) {}

SimBus::~SimBus() = default;

std::size_t SimBus::Attach(NorvaneConfig config, Latency latency,
                           std::shared_ptr<const Recording> replay) {
  std::size_t index = 0;
  {
    std::lock_guard lock(shared_->mutex);
    index = shared_->slots.size();
    std::string path = PathOf(config.productId, index);
    shared_->slots.push_back(
        std::make_shared<Slot>(std::move(config), latency, std::move(path), std::move(replay)));
  }
  shared_->Notify(platform::HidChange::kArrival);
  return index;
}

void SimBus::Detach(std::size_t index) {
  const std::shared_ptr<Slot> slot = shared_->At(index);
  bool removed = false;
  {
    std::lock_guard lock(slot->mutex);
    removed = slot->Remove();
  }
  if (!removed) return;
  slot->replied.notify_all();
  shared_->Notify(platform::HidChange::kRemoval);
}

Norvane SimBus::Snapshot(std::size_t index) const {
  const std::shared_ptr<Slot> slot = shared_->At(index);
  std::lock_guard lock(slot->mutex);
  return slot->device;
}

void SimBus::SetReportHook(ReportHook hook) {
  std::lock_guard lock(shared_->mutex);
  shared_->hook = std::move(hook);
}

void SimBus::SetNoteHook(NoteHook hook) {
  std::lock_guard lock(shared_->mutex);
  shared_->noteHook = std::move(hook);
}

void SimBus::HoldRepliesTo(std::uint8_t command) {
  shared_->heldCommand.store(command);
}

void SimBus::ReleaseHeldReplies() {
  shared_->heldCommand.store(kHoldNone);
  for (const auto& slot : shared_->Slots()) {
    {
      std::lock_guard lock(slot->mutex);
      for (Slot::Reply& reply : slot->replies) reply.held = false;
    }
    slot->replied.notify_all();
  }
}

void SimBus::RecordTimings(std::size_t index) {
  const std::shared_ptr<Slot> slot = shared_->At(index);
  std::lock_guard lock(slot->mutex);
  slot->recording = true;
}

std::vector<WireTiming> SimBus::Timings(std::size_t index) const {
  const std::shared_ptr<Slot> slot = shared_->At(index);
  std::lock_guard lock(slot->mutex);
  return slot->timings;
}

std::optional<std::vector<platform::HidInterfaceInfo>> SimBus::Enumerate() {
  std::vector<platform::HidInterfaceInfo> present;
  for (const auto& slot : shared_->Slots()) {
    std::lock_guard lock(slot->mutex);
    if (!slot->attached) continue;
    const NorvaneConfig& config = slot->device.Config();
    // the device's USB serial string is the serial number it answers with
    present.push_back({slot->path, config.descriptionReadable, kNorvaneVendorId, config.productId,
                       config.serial.substr(0, 10)});
  }
  return present;
}

platform::OpenResult SimBus::Open(const std::string& path) {
  for (const auto& slot : shared_->Slots()) {
    std::lock_guard lock(slot->mutex);
    if (!slot->attached || slot->path != path) continue;
    if (const auto holder = slot->device.Config().heldBy) {
      return {nullptr, kHeldElsewhere, std::int64_t{*holder}};
    }
    return {std::make_shared<Handle>(shared_, slot), 0, std::nullopt};
  }
  return {nullptr, kNoSuchDevice, std::nullopt};
}

void SimBus::SetChangeListener(std::function<void(platform::HidChange)> listener) {
  std::lock_guard lock(shared_->mutex);
  shared_->listener = std::move(listener);
}

}  // namespace firmlink::sim
