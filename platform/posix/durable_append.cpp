// DurableAppend on POSIX descriptors; writers in other processes take the same lock.
#include "platform/posix/durable_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace firmlink::platform {
namespace {

// Held while a line goes in, so that a torn line can be cut off without cutting another
// writer's line after it, and only one of several new writers writes the header.
class FileLock {
 public:
  explicit FileLock(int descriptor) : descriptor_(descriptor) {
    // A signal can interrupt the wait for another holder, so EINTR tries again.
    while (flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() { flock(descriptor_, LOCK_UN); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int descriptor_;
};

std::string Reason(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The caller must hold the lock: only then is the size measured here the place where the text will
// start, and so the length to go back to. If 25 bytes of a 40-byte text reach a 120-byte file, it
// is 145 long and is cut back to 120.
std::optional<Refusal> AppendLocked(int descriptor, std::string_view text) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return Refusal{Reason("cannot measure the file")};
  ssize_t written = 0;
  do {
    written = write(descriptor, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(text.size())) {
    // The reason is built before ftruncate runs, since that call may overwrite errno.
    Refusal refusal{written < 0 ? Reason("cannot write")
                                : std::string("cannot write: the line was cut short")};
    if (written > 0 && ftruncate(descriptor, status.st_size) != 0) {
      refusal.reason += "; " + Reason("and cannot cut it off");
    }
    return refusal;
  }
  if (fsync(descriptor) != 0) return Refusal{Reason("cannot sync to disk")};
  return std::nullopt;
}

}  // namespace

std::variant<DurableAppend, Refusal> DurableAppend::Open(const std::string& path,
                                                         std::string_view header) {
  // O_APPEND puts each write at the file's current end, wherever other processes have moved it.
  // O_NONBLOCK keeps a path that names a FIFO without a reader from stalling the open.
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (descriptor < 0) {
    return Refusal{std::strerror(errno)};
  }
  // The object owns the descriptor from here, so each later refusal closes it.
  DurableAppend file(descriptor);
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    return Refusal{"not a regular file"};
  }
  const FileLock lock(descriptor);
  // The size is read again under the lock, because another process may have written the header
  // while this one waited.
  if (fstat(descriptor, &status) == 0 && status.st_size == 0) {
    if (auto refusal = AppendLocked(descriptor, header)) return std::move(*refusal);
  }
  return file;
}

DurableAppend::~DurableAppend() {
  if (descriptor_ >= 0) close(descriptor_);
}

DurableAppend::DurableAppend(DurableAppend&& other) noexcept : descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

std::optional<Refusal> DurableAppend::Append(std::string_view text) {
  const FileLock lock(descriptor_);
  return AppendLocked(descriptor_, text);
}

}  // namespace firmlink::platform
