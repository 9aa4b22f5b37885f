#include "app/log_target.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace firmlink::app {
namespace {

constexpr const char* kNoPlaceForLog = "not a regular file, a terminal or a sink such as /dev/null";

struct KernelFileSystem {
  std::uint32_t magic;
  const char* name;
};

// Their files are the kernel's settings and controls: a log line written there is a command.
constexpr KernelFileSystem kKernelFileSystems[] = {
    {PROC_SUPER_MAGIC, "proc"},
    {SYSFS_MAGIC, "sysfs"},
    {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"},
    {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"},
    {EFIVARFS_MAGIC, "efivarfs"},
    {BPF_FS_MAGIC, "bpf"},
    {PSTOREFS_MAGIC, "pstore"},
};

// The memory devices that take writes and keep nothing: null, zero and full (whose writes fail,
// which the log tells as any write error).
bool IsSink(dev_t device) {
  const unsigned minorNumber = minor(device);
  return major(device) == 1 && (minorNumber == 3 || minorNumber == 5 || minorNumber == 7);
}

// Empty when the open file may take the log.
std::string Refusal(int fd, const std::vector<RunInput>& inputs) {
  struct statfs fileSystem {};
  if (::fstatfs(fd, &fileSystem) != 0) return std::strerror(errno);
  for (const KernelFileSystem& kernel : kKernelFileSystems) {
    if (static_cast<std::uint32_t>(fileSystem.f_type) == kernel.magic) {
      return std::string("it is on the kernel's ") + kernel.name + " filesystem";
    }
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return std::strerror(errno);
  if (S_ISREG(opened.st_mode)) {
    const platform::FileIdentity identity{.volume = static_cast<std::uint64_t>(opened.st_dev),
                                          .file = static_cast<std::uint64_t>(opened.st_ino)};
    for (const RunInput& input : inputs) {
      if (input.identity == identity) return "it is " + input.what;
    }
    return {};
  }
  if (S_ISCHR(opened.st_mode) && (::isatty(fd) == 1 || IsSink(opened.st_rdev))) return {};
  return kNoPlaceForLog;
}

}  // namespace

std::variant<LogTarget, platform::Refusal> OpenLogTarget(const std::string& path,
                                                         const std::vector<RunInput>& inputs) {
  // a FIFO without a reader would stall the run and a folder takes no lines: neither is opened
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISCHR(named.st_mode)) {
    return platform::Refusal{kNoPlaceForLog};
  }
  // non-blocking, so that a FIFO put there meanwhile is refused below instead of waited on; for
  // reading too where that is allowed, so that a last line left unended can be seen
  constexpr int kFlags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool readable = true;
  int fd = ::open(path.c_str(), O_RDWR | kFlags, 0666);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = ::open(path.c_str(), O_WRONLY | kFlags, 0666);
  }
  if (fd < 0) return platform::Refusal{std::strerror(errno)};
  std::string why = Refusal(fd, inputs);
  const int flags = why.empty() ? ::fcntl(fd, F_GETFL) : -1;
  if (why.empty() && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    why = std::strerror(errno);
  }
  if (!why.empty()) {
    ::close(fd);
    return platform::Refusal{std::move(why)};
  }
  struct stat opened {};
  ::fstat(fd, &opened);
  return LogTarget{.descriptor = fd, .regular = S_ISREG(opened.st_mode), .readable = readable};
}

}  // namespace firmlink::app
