#include "platform/hidraw/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>

namespace firmlink::platform {
namespace {

// The nodes this process holds, each by one descriptor that carries the flock, and how many
// handles share it. Destructors may run on a worker thread, hence the mutex.
class HeldNodes {
 public:
  using Key = std::pair<std::uint64_t, std::uint64_t>;
  struct Entry {
    int fd = -1;
    int users = 0;
  };

  static HeldNodes& OfProcess() {
    static HeldNodes nodes;
    return nodes;
  }

  std::mutex mutex;
  std::map<Key, Entry> entries;  // guarded by mutex
};

std::optional<std::uint64_t> Number(std::string_view text, int base) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int64_t HolderOf(const struct stat& node) {
  std::ifstream table("/proc/locks");
  std::ostringstream text;
  text << table.rdbuf();
  return FlockHolder(text.str(), major(node.st_dev), minor(node.st_dev), node.st_ino).value_or(0);
}

}  // namespace

DeviceLockResult DeviceLock::Acquire(int fd) {
  struct stat node {};
  // a node that cannot be told apart takes no lock, and the run goes on as before locks existed
  if (::fstat(fd, &node) != 0) return {};
  const HeldNodes::Key key{node.st_dev, node.st_ino};
  HeldNodes& held = HeldNodes::OfProcess();
  const std::lock_guard guard(held.mutex);
  if (const auto found = held.entries.find(key); found != held.entries.end()) {
    ++found->second.users;
    return {std::shared_ptr<DeviceLock>(new DeviceLock(key.first, key.second)), std::nullopt};
  }
  // a descriptor of its own on the same open file, so that the lock outlives the handle that
  // took it while another handle of this process still uses the node
  const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lockFd < 0) return {};
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(lockFd);
    if (error == EWOULDBLOCK) return {nullptr, HolderOf(node)};
    return {};
  }
  held.entries.emplace(key, HeldNodes::Entry{lockFd, 1});
  return {std::shared_ptr<DeviceLock>(new DeviceLock(key.first, key.second)), std::nullopt};
}

DeviceLock::~DeviceLock() {
  HeldNodes& held = HeldNodes::OfProcess();
  const std::lock_guard guard(held.mutex);
  const auto found = held.entries.find({device_, inode_});
  if (found == held.entries.end() || --found->second.users > 0) return;
  ::close(found->second.fd);
  held.entries.erase(found);
}

std::optional<std::int64_t> FlockHolder(std::string_view locksTable, unsigned major, unsigned minor,
                                        std::uint64_t inode) {
  // "1: FLOCK  ADVISORY  WRITE 1234 00:05:567 0 EOF"; a waiter's line has "->" after the number
  std::istringstream lines{std::string(locksTable)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string number, kind, mode, access, pid, file;
    words >> number >> kind;
    if (kind == "->") continue;
    if (!(words >> mode >> access >> pid >> file) || kind != "FLOCK") continue;
    const std::size_t first = file.find(':');
    const std::size_t second = file.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string_view view(file);
    const auto fileMajor = Number(view.substr(0, first), 16);
    const auto fileMinor = Number(view.substr(first + 1, second - first - 1), 16);
    const auto fileInode = Number(view.substr(second + 1), 10);
    if (fileMajor != major || fileMinor != minor || fileInode != inode) continue;
    // a holder in another pid namespace is shown as -1 or 0
    const auto holder = pid.starts_with('-') ? std::nullopt : Number(pid, 10);
    return static_cast<std::int64_t>(holder.value_or(0));
  }
  return std::nullopt;
}

}  // namespace firmlink::platform
