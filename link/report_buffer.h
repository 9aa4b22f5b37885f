// A 1024-byte report buffer that the window thread and a worker thread share without a lock:
// every byte is an atomic, so a byte the window thread spins on is read afresh at every test.
//
// The reader thread delivers a whole report with StoreReport. A waiter that sees its byte arrive
// (Await) then waits for that store to finish, so the bytes it decodes next belong to the same
// report whichever byte it tested.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace firmlink {

inline constexpr std::size_t kReportBufferSize = 1024;

class ReportBuffer {
 public:
  std::uint8_t Get(std::size_t index) const {
    return bytes_[index].load(std::memory_order_relaxed);
  }
  void Set(std::size_t index, std::uint8_t value) {
    bytes_[index].store(value, std::memory_order_relaxed);
  }
  // Sets bytes [first, first + count) to value.
  void Fill(std::size_t first, std::size_t count, std::uint8_t value) {
    for (std::size_t i = first; i < first + count; ++i) Set(i, value);
  }
  // Copies source into the buffer from byte 0; later bytes keep what they held.
  void CopyFrom(std::span<const std::uint8_t> source) {
    for (std::size_t i = 0; i < source.size() && i < kReportBufferSize; ++i) Set(i, source[i]);
  }
  // Reader thread: stores a whole report from byte 0; later bytes keep what they held.
  void StoreReport(std::span<const std::uint8_t> report) {
    const std::uint32_t writes = writes_.load(std::memory_order_relaxed);
    writes_.store(writes + 1, std::memory_order_relaxed);  // odd while the store runs
    for (std::size_t i = 0; i < report.size() && i < kReportBufferSize; ++i) {
      bytes_[i].store(report[i], std::memory_order_release);
    }
    writes_.store(writes + 2, std::memory_order_release);
  }
  // Window thread: the byte as a waiter tests it. When it shows the awaited value, Settle before
  // reading further bytes.
  std::uint8_t Await(std::size_t index) const {
    return bytes_[index].load(std::memory_order_acquire);
  }
  // Window thread: returns once no StoreReport is half done, so every byte of the report the
  // tested byte came from is visible.
  void Settle() const {
    while ((writes_.load(std::memory_order_acquire) & 1U) != 0) {
    }
  }
  // Copies the first target.size() bytes out of the buffer.
  void CopyTo(std::span<std::uint8_t> target) const {
    for (std::size_t i = 0; i < target.size() && i < kReportBufferSize; ++i) target[i] = Get(i);
  }

 private:
  std::array<std::atomic<std::uint8_t>, kReportBufferSize> bytes_{};
  std::atomic<std::uint32_t> writes_{0};
};

}  // namespace firmlink
