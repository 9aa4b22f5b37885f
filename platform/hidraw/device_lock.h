// DeviceLock: a run's exclusive hold on the device node it opened, so that no two runs ever talk to
// one Norvane at once. It is an flock on the node itself: it holds across users and node names,
// and the kernel drops it when the run dies or the node goes away with its device.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace firmlink::platform {

class DeviceLock;

struct DeviceLockResult {
  // Null when the lock is not held: another process holds it (heldBy), or the node takes no
  // locks at all, in which case the run goes on without one, as it did before locks existed.
  std::shared_ptr<DeviceLock> lock;
  // Another process holds the node: its process id, or 0 when it cannot be told.
  std::optional<std::int64_t> heldBy;
};

class DeviceLock {
 public:
  // Locks the node that fd is open on. Every handle this process opens on the same node shares
  // one lock, since a second open file of the same process would otherwise be refused; the lock
  // is released when the last of them is destroyed. Any thread.
  static DeviceLockResult Acquire(int fd);

  ~DeviceLock();
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  DeviceLock(std::uint64_t device, std::uint64_t inode) : device_(device), inode_(inode) {}

  // The node's file system and inode: what the lock table is keyed by.
  std::uint64_t device_;
  std::uint64_t inode_;
};

// The process holding an flock on the file (device major:minor, inode), read from the text of the
// kernel's lock table (/proc/locks); nullopt when the table names none.
std::optional<std::int64_t> FlockHolder(std::string_view locksTable, unsigned major, unsigned minor,
                                        std::uint64_t inode);

}  // namespace firmlink::platform
