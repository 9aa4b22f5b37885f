// What one quiet spin of a wait costs on this machine, measured by the waits themselves: a wait
// that sleeps through quiet spins adds the spins its sleep was worth at this cost, so its counted
// limit lasts as long as spinning it would on an idle machine.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>

#include "link/wait_table.h"

namespace firmlink {

// Kept per wait use: a spin that pumps costs far more than one that only tests the byte, and a
// block's spin (an abort test and a per-spin action) more than the identification's bare one.
class SpinCosts {
 public:
  using Nanoseconds = std::chrono::duration<double, std::nano>;

  // Costs measured by the waits.
  SpinCosts() : SpinCosts(kNone, false) {}
  // The same cost for every use, which samples leave as it is: tests choose what a slept spin is
  // worth, so that real limits run out in moments or a wake-up shows in the count.
  explicit SpinCosts(Nanoseconds fixed) : SpinCosts(fixed.count(), true) {}

  // Any thread. Keeps the smaller of the cost kept and the sample: a sample is only ever made
  // longer (preemption, a handler run by a pump, a slow clock speed), never shorter.
  void Offer(WaitUse use, Nanoseconds perSpin) {
    if (fixed_) return;
    std::atomic<double>& kept = Slot(use);
    double current = kept.load();
    while (perSpin.count() < current && !kept.compare_exchange_weak(current, perSpin.count())) {
    }
  }
  // Any thread. None until a sample of that use came.
  std::optional<Nanoseconds> Get(WaitUse use) const {
    const double kept = Slot(use).load();
    if (kept == kNone) return std::nullopt;
    return Nanoseconds(kept);
  }

 private:
  static constexpr double kNone = std::numeric_limits<double>::infinity();

  SpinCosts(double each, bool fixed) : fixed_(fixed) {
    for (std::atomic<double>& kept : perUse_) kept.store(each);
  }

  std::atomic<double>& Slot(WaitUse use) { return perUse_.at(static_cast<std::size_t>(use)); }
  const std::atomic<double>& Slot(WaitUse use) const {
    return perUse_.at(static_cast<std::size_t>(use));
  }

  std::array<std::atomic<double>, static_cast<std::size_t>(WaitUse::kCount)> perUse_;
  bool fixed_;
};

// The process's own costs, which every wait measures into unless a test gives it others.
inline SpinCosts ProcessSpinCosts;

}  // namespace firmlink
