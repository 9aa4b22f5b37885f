// Wakes the reader and writer threads as soon as a report is staged, a report has been sent or
// the device changes, so that they need not wait out their 25 ms period. It guards no data: the
// mailbox itself stays lock-free.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace firmlink {

class WorkerSignal {
 public:
  void Notify() {
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    changed_.notify_all();
  }
  // Returns after a Notify that came after `seen`, or after `period`; gives the generation to
  // pass next time.
  std::uint64_t WaitFor(std::uint64_t seen, std::chrono::milliseconds period) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, period, [&] { return generation_ != seen; });
    return generation_;
  }
  std::uint64_t Generation() {
    std::lock_guard lock(mutex_);
    return generation_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;
};

}  // namespace firmlink
