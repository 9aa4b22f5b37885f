// DeviceHandle: the opened device that the worker threads use. The window thread replaces it
// during a scan while the workers run; a worker holds its own reference for one pass, so the
// previous device is closed once no worker uses it.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "platform/hid.h"

namespace firmlink {

class DeviceSlot {
 public:
  // Window thread. Null means none (the invalid handle).
  void Store(std::shared_ptr<platform::HidDevice> device) {
    std::shared_ptr<platform::HidDevice> previous;
    {
      std::lock_guard lock(mutex_);
      previous = std::exchange(device_, std::move(device));
    }
    // previous is released here, outside the lock: a worker still using it keeps it alive.
  }
  // Any thread: the device as one indivisible value, kept alive by the caller's reference.
  std::shared_ptr<platform::HidDevice> Load() const {
    std::lock_guard lock(mutex_);
    return device_;
  }
  bool IsOpen() const { return Load() != nullptr; }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<platform::HidDevice> device_;
};

}  // namespace firmlink
