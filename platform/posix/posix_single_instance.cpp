// The POSIX single-instance marker: where its folder goes, the flock that marks the running
// instance, and the socket listener that hears raise requests.
#include "platform/posix/posix_single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace firmlink::platform {
namespace {

constexpr std::string_view kLockName = "instance.lock";
constexpr std::string_view kSocketName = "raise.sock";
constexpr std::string_view kRaiseLine = "raise\n";
constexpr int kBacklog = 8;
// A client that connects and stays silent must not keep later raise requests waiting for long.
constexpr int kClientWaitMs = 2000;

std::string Join(const std::string& folder, std::string_view name) {
  return folder + "/" + std::string(name);
}

// The folder the marker folder goes in: only the user may write to it. A symbolic link is refused
// so that nobody can redirect the marker after the check.
bool IsPrivateBase(const std::string& path, uid_t uid) {
  struct stat info {};
  return path.starts_with('/') && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == uid && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Creates the marker folder, or accepts an existing one only if it is exactly what this would
// have created: in /tmp anyone may have made it first.
std::optional<std::string> OwnFolder(const std::string& path, uid_t uid) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid ||
      (info.st_mode & 0777) != 0700) {
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> MarkerFolder(const std::string& runtimeDir) {
  const uid_t uid = geteuid();
  if (!runtimeDir.empty()) {
    if (!IsPrivateBase(runtimeDir, uid)) return std::nullopt;
    return OwnFolder(Join(runtimeDir, "firmlink"), uid);
  }
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && IsPrivateBase(xdg, uid)) {
    return OwnFolder(Join(xdg, "firmlink"), uid);
  }
  return OwnFolder("/tmp/firmlink-" + std::to_string(uid), uid);
}

std::optional<sockaddr_un> SocketAddress(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  return address;
}

// Non-blocking, so that a caller who gave up between poll and accept cannot stall the listener.
int ListenOn(const std::string& path) {
  const auto address = SocketAddress(path);
  if (!address) return -1;
  unlink(path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) == 0 &&
      listen(fd, kBacklog) == 0) {
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

PosixSingleInstance::PosixSingleInstance(std::string runtimeDir)
    : runtimeDir_(std::move(runtimeDir)) {}

PosixSingleInstance::~PosixSingleInstance() {
  if (stopWrite_ >= 0) close(stopWrite_);
  if (listener_.joinable()) listener_.join();
  if (stopRead_ >= 0) close(stopRead_);
  if (listenFd_ >= 0) {
    close(listenFd_);
    // Still under the lock, so this cannot remove a later holder's socket.
    unlink(Join(folder_, kSocketName).c_str());
  }
  if (lockFd_ >= 0) close(lockFd_);
}

InstanceStatus PosixSingleInstance::Acquire() {
  if (lockFd_ >= 0) return InstanceStatus::kFirst;
  const auto folder = MarkerFolder(runtimeDir_);
  if (!folder) return InstanceStatus::kUnprotected;
  folder_ = *folder;
  const int fd =
      open(Join(folder_, kLockName).c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceStatus::kUnprotected;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? InstanceStatus::kAlreadyRunning : InstanceStatus::kUnprotected;
  }
  lockFd_ = fd;
  // Listening before anyone waits for raises lets the backlog keep requests made meanwhile. A
  // socket left by a holder that died is replaced; only the lock holder may do that.
  listenFd_ = ListenOn(Join(folder_, kSocketName));
  StartListenerIfReady();
  return InstanceStatus::kFirst;
}

bool PosixSingleInstance::RequestRaise() {
  if (folder_.empty()) return false;
  const auto address = SocketAddress(Join(folder_, kSocketName));
  if (!address) return false;
  // Non-blocking, so a running instance that stopped accepting cannot hold this start up.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const bool sent =
      connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) == 0 &&
      send(fd, kRaiseLine.data(), kRaiseLine.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(kRaiseLine.size());
  close(fd);
  return sent;
}

void PosixSingleInstance::SetRaiseListener(std::function<void()> onRaise) {
  {
    std::lock_guard lock(onRaiseMutex_);
    onRaise_ = std::move(onRaise);
  }
  StartListenerIfReady();
}

void PosixSingleInstance::StartListenerIfReady() {
  if (listenFd_ < 0 || listener_.joinable()) return;
  {
    std::lock_guard lock(onRaiseMutex_);
    if (!onRaise_) return;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  stopRead_ = ends[0];
  stopWrite_ = ends[1];
  try {
    listener_ = std::thread(&PosixSingleInstance::Listen, this);
  } catch (const std::system_error&) {
    // Raising the window is a convenience; the instance stays protected without it.
  }
}

void PosixSingleInstance::Listen() {
  for (;;) {
    pollfd watched[] = {{stopRead_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0 || (watched[1].revents & (POLLERR | POLLNVAL)) != 0) return;
    const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EAGAIN || errno == ECONNABORTED || errno == EINTR) continue;
      return;  // out of descriptors or worse: polling again would only spin
    }
    const bool raise = ReadRaiseLine(client);
    close(client);
    if (!raise) continue;
    std::function<void()> onRaise;
    {
      std::lock_guard lock(onRaiseMutex_);
      onRaise = onRaise_;
    }
    if (onRaise) onRaise();
  }
}

bool PosixSingleInstance::ReadRaiseLine(int client) const {
  std::string line;
  while (line.size() < kRaiseLine.size()) {
    pollfd watched[] = {{stopRead_, POLLIN, 0}, {client, POLLIN, 0}};
    if (poll(watched, 2, kClientWaitMs) <= 0 || watched[0].revents != 0) return false;
    char buffer[kRaiseLine.size()];
    const ssize_t got = recv(client, buffer, kRaiseLine.size() - line.size(), 0);
    if (got <= 0) return false;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line == kRaiseLine;
}

}  // namespace firmlink::platform
