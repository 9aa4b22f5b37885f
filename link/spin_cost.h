// What one quiet spin of a wait costs on this machine, measured by the waits themselves: a wait
// that sleeps through quiet spins adds the spins its sleep was worth at this cost, so its counted
// limit lasts as long as spinning it would on an idle machine.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace firmlink {

// A spin that pumps the window's messages costs far more than one that only tests the byte.
enum class SpinKind : std::uint8_t { kTesting, kPumping };

class SpinCosts {
 public:
  using Nanoseconds = std::chrono::duration<double, std::nano>;

  // Costs measured by the waits.
  SpinCosts() = default;
  // The same cost for both kinds, which samples leave as it is: tests choose what a slept spin is
  // worth, so that real limits run out in moments or a wake-up shows in the count.
  explicit SpinCosts(Nanoseconds fixed)
      : testing_(fixed.count()), pumping_(fixed.count()), fixed_(true) {}

  // Any thread. Keeps the smaller of the cost kept and the sample: a sample is only ever made
  // longer (preemption, a handler run by a pump, a slow clock speed), never shorter.
  void Offer(SpinKind kind, Nanoseconds perSpin) {
    if (fixed_) return;
    std::atomic<double>& kept = Slot(kind);
    double current = kept.load();
    while (perSpin.count() < current && !kept.compare_exchange_weak(current, perSpin.count())) {
    }
  }
  // Any thread. None until a sample of that kind came.
  std::optional<Nanoseconds> Get(SpinKind kind) const {
    const double kept = Slot(kind).load();
    if (kept == kNone) return std::nullopt;
    return Nanoseconds(kept);
  }

 private:
  static constexpr double kNone = std::numeric_limits<double>::infinity();

  std::atomic<double>& Slot(SpinKind kind) {
    return kind == SpinKind::kPumping ? pumping_ : testing_;
  }
  const std::atomic<double>& Slot(SpinKind kind) const {
    return kind == SpinKind::kPumping ? pumping_ : testing_;
  }

  std::atomic<double> testing_{kNone};
  std::atomic<double> pumping_{kNone};
  bool fixed_ = false;
};

// The process's own costs, which every wait measures into unless a test gives it others.
inline SpinCosts ProcessSpinCosts;

}  // namespace firmlink
