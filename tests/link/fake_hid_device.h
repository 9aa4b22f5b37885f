// A hand-driven HID device for the transport tests: input reports the test queues, a record of
// every read started and every report written, and an optional fixed read outcome.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/hid.h"

namespace firmlink {

class FakeHidDevice final : public platform::HidDevice {
 public:
  using Report = std::vector<std::uint8_t>;

  explicit FakeHidDevice(platform::HidCaps caps) : caps_(caps) {}

  std::optional<platform::HidAttributes> GetAttributes() override {
    return platform::HidAttributes{0x0483, 0x5750, 0x0100};
  }
  std::optional<platform::HidCaps> GetCaps() override { return caps_; }

  platform::ReadResult ReadInputReport(std::span<std::uint8_t> into,
                                       std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    readLengths_.push_back(into.size());
    if (readStatus_) return {*readStatus_, 0};
    changed_.wait_for(lock, timeout, [this] { return !queued_.empty(); });
    if (queued_.empty()) return {platform::IoStatus::kTimeout, 0};
    const Report report = std::move(queued_.front());
    queued_.pop_front();
    const std::size_t length = std::min(report.size(), into.size());
    std::copy_n(report.begin(), length, into.begin());
    return {platform::IoStatus::kOk, length};
  }

  platform::IoStatus WriteOutputReport(std::span<const std::uint8_t> report) override {
    {
      std::lock_guard lock(mutex_);
      writes_.emplace_back(report.begin(), report.end());
    }
    changed_.notify_all();
    if (onWrite_) std::exchange(onWrite_, {})();
    return platform::IoStatus::kOk;
  }
  // Runs once, inside the next write, before it returns: what a fast device's answer lets the
  // window thread do meanwhile. Set it before the writer can run.
  void OnNextWrite(std::function<void()> action) { onWrite_ = std::move(action); }

  // The device sends a report; it waits in the queue until a read takes it.
  void Send(Report report) {
    {
      std::lock_guard lock(mutex_);
      queued_.push_back(std::move(report));
    }
    changed_.notify_all();
  }
  // Every later read returns `status` at once instead of reading.
  void FailReads(platform::IoStatus status) {
    std::lock_guard lock(mutex_);
    readStatus_ = status;
  }
  // Blocks until `count` reports have been written; returns the last of them.
  Report AwaitWrite(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return writes_.size() >= count; });
    return writes_[count - 1];
  }
  std::vector<Report> Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  // The buffer length of every read started, in order.
  std::vector<std::size_t> ReadLengths() const {
    std::lock_guard lock(mutex_);
    return readLengths_;
  }

 private:
  const platform::HidCaps caps_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Report> queued_;
  std::optional<platform::IoStatus> readStatus_;
  std::function<void()> onWrite_;
  std::vector<Report> writes_;
  std::vector<std::size_t> readLengths_;
};

}  // namespace firmlink
