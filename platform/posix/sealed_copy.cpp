// The sealed copy on a Linux memfd.
#include "platform/posix/sealed_copy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace firmlink::platform {

// Copies the bytes into a memfd, seals it and returns the object that owns the descriptor. The
// seals go on last, as they would refuse the writes that fill the copy. The owner must outlive the
// start of each child that is to read it, since a child inherits only descriptors still open then.
std::variant<SealedCopy, Refusal> SealedCopy::Make(std::span<const std::uint8_t> bytes) {
  // no close-on-exec: every child run opens the copy by its inherited number
  const int descriptor = memfd_create("firmlink-image", MFD_ALLOW_SEALING);
  if (descriptor < 0) {
    return Refusal{std::string("cannot make a private copy: ") + std::strerror(errno)};
  }
  SealedCopy copy(descriptor);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      return Refusal{std::string("cannot write the private copy: ") + std::strerror(errno)};
    }
    written += static_cast<std::size_t>(count);
  }
  if (fcntl(descriptor, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) !=
      0) {
    return Refusal{std::string("cannot seal the private copy: ") + std::strerror(errno)};
  }
  return copy;
}

SealedCopy::~SealedCopy() {
  if (descriptor_ >= 0) close(descriptor_);
}

SealedCopy::SealedCopy(SealedCopy&& other) noexcept : descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

// /proc/self means whichever process opens the path, so a child reaches its own inherited
// descriptor under the same number.
std::string SealedCopy::Path() const {
  return "/proc/self/fd/" + std::to_string(descriptor_);
}

}  // namespace firmlink::platform
