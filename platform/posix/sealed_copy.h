// SealedCopy: bytes held in an anonymous in-memory file that no one can change once it is made, so
// that child runs reading it all see the very bytes the parent checked, whatever happens on disk.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "platform/refusal.h"

namespace firmlink::platform {

class SealedCopy {
 public:
  // A copy of bytes, sealed against writes, growth and shrinking, and open read-only for children:
  // the descriptor is inherited across exec.
  static std::variant<SealedCopy, Refusal> Make(std::span<const std::uint8_t> bytes);
  ~SealedCopy();
  SealedCopy(SealedCopy&& other) noexcept;
  SealedCopy& operator=(SealedCopy&&) = delete;
  SealedCopy(const SealedCopy&) = delete;
  SealedCopy& operator=(const SealedCopy&) = delete;

  // The path by which this process and every child it starts open the copy.
  std::string Path() const;

 private:
  explicit SealedCopy(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

}  // namespace firmlink::platform
