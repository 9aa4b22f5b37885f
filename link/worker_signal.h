// Wakes one worker thread as soon as something it waits for happens (a report staged, a report
// sent, a device change, a stop), so that it need not wait out its 25 ms period. It guards no
// data: the mailbox itself stays lock-free.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace firmlink {

class WorkerSignal {
 public:
  // Any thread. Takes the lock only when the worker sleeps: a notifier on a busy machine must
  // not queue behind a worker that was preempted holding it.
  void Notify() {
    generation_.fetch_add(1);
    if (sleepers_.load() == 0) return;
    // the sleeper tested the generation under the lock, or is waiting already
    { std::lock_guard lock(mutex_); }
    changed_.notify_one();
  }
  // The worker. Returns after a Notify that came after `seen`, or after `period`; gives the
  // generation to pass next time.
  std::uint32_t WaitFor(std::uint32_t seen, std::chrono::milliseconds period) {
    if (Generation() != seen) return Generation();
    sleepers_.fetch_add(1);
    {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, period, [&] { return Generation() != seen; });
    }
    sleepers_.fetch_sub(1);
    return Generation();
  }
  std::uint32_t Generation() const { return generation_.load(); }

 private:
  // Sequentially consistent, both: a Notify sees the sleeper or the sleeper sees the Notify.
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<std::uint32_t> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace firmlink
