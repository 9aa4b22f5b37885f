// Wakes the window thread when the reader stores a report, so that a wait may sleep through its
// quiet spins instead of testing a byte that cannot have changed. It guards no data: the mailbox
// itself stays lock-free, and the waits still test the byte.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/message_loop.h"

namespace firmlink {

class ReportSignal {
 public:
  using Clock = std::chrono::steady_clock;

  // Reader thread, after each stored report. Takes the lock only when the window thread sleeps:
  // the reader on a busy machine must not queue behind a window thread preempted holding it.
  void Notify() {
    generation_.fetch_add(1);
    if (sleepers_.load() == 0) return;
    // the sleeper tested the generation after it published its loop, or is asleep already; both
    // kinds are woken, since a handler run in a loop's sleep (Qt input) may sleep in a wait of its
    // own
    std::lock_guard lock(mutex_);
    if (loop_ != nullptr) loop_->Wake();
    stored_.notify_all();
  }
  std::uint32_t Generation() const { return generation_.load(); }

  // Window thread. Returns after a Notify that came after `seen`, or at the deadline; gives the
  // moment the sleep ended.
  Clock::time_point SleepUntil(std::uint32_t seen, Clock::time_point deadline) {
    sleepers_.fetch_add(1);
    {
      std::unique_lock lock(mutex_);
      stored_.wait_until(lock, deadline, [&] { return Generation() != seen; });
    }
    sleepers_.fetch_sub(1);
    return Clock::now();
  }
  // Window thread. Sleeps in the loop (MessageLoop::SleepUntil) unless a Notify came after
  // `seen`; a Notify during the sleep wakes the loop. Gives the moment the sleep ended.
  Clock::time_point SleepInLoop(platform::MessageLoop& loop, std::uint32_t seen,
                                Clock::time_point deadline) {
    platform::MessageLoop* outer = nullptr;
    {
      std::lock_guard lock(mutex_);
      outer = std::exchange(loop_, &loop);
    }
    sleepers_.fetch_add(1);
    const Clock::time_point end = Generation() == seen ? loop.SleepUntil(deadline) : Clock::now();
    sleepers_.fetch_sub(1);
    // under the lock, so that no Notify still holds the loop once this returns
    std::lock_guard lock(mutex_);
    loop_ = outer;
    return end;
  }

 private:
  // Sequentially consistent, both: a Notify sees the sleeper or the sleeper sees the Notify.
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<std::uint32_t> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable stored_;
  platform::MessageLoop* loop_ = nullptr;  // guarded by mutex_
};

}  // namespace firmlink
