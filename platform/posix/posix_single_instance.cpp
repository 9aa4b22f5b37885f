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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace firmlink::platform {
namespace {

constexpr std::string_view kRaiseLine = "raise\n";
constexpr int kBacklog = 8;
// A client that connects and stays silent must not keep later raise requests waiting for long.
constexpr int kClientWaitMs = 2000;

std::string Join(const std::string& folder, std::string_view name) {
  return folder + "/" + std::string(name);
}

std::string OwnerFault(uid_t owner, uid_t uid) {
  return "belongs to user " + std::to_string(owner) + ", not to user " + std::to_string(uid);
}

// Why `path` cannot hold the marker folder, or empty when it can: only the user may write to it.
// A symbolic link is refused so that nobody can redirect the marker after the check.
std::string PrivateFolderFault(const std::string& path, uid_t uid) {
  struct stat info {};
  if (!path.starts_with('/')) return "is not an absolute path";
  if (lstat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISLNK(info.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  if (info.st_uid != uid) return OwnerFault(info.st_uid, uid);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "can be written by other users";
  return {};
}

// Why the shared folder cannot hold the marker folder, or empty when it can: where others may
// write, only the sticky bit keeps them from renaming the marker folder away and putting their
// own in its place.
std::string SharedFolderFault(const std::string& path, uid_t uid) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  if (info.st_uid != 0 && info.st_uid != uid) return OwnerFault(info.st_uid, uid);
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
    return "can be written by other users and is not sticky";
  }
  return {};
}

// Creates the marker folder, or accepts an existing one only if it is exactly what this would
// have created; returns why not, or empty.
std::string MarkerFolderFault(const std::string& path, uid_t uid) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::string("cannot be made: ") + std::strerror(errno);
  }
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISLNK(info.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  if (info.st_uid != uid) return OwnerFault(info.st_uid, uid);
  if ((info.st_mode & 0777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 0777));
    return std::string("has mode ") + mode + ", not 0700";
  }
  return {};
}

// The marker folder in the first place that passes the checks; else, in `fault`, the last place
// tried and what is wrong with it.
struct MarkerChoice {
  std::string folder;
  std::string fault;
};

// The marker folder `folder` in `base`, unless one of them is at fault.
MarkerChoice TryPlace(const std::string& base, const std::string& baseFault, std::string folder,
                      uid_t uid) {
  if (!baseFault.empty()) return {{}, base + ": " + baseFault};
  if (const std::string fault = MarkerFolderFault(folder, uid); !fault.empty()) {
    return {{}, folder + ": " + fault};
  }
  return {std::move(folder), {}};
}

MarkerChoice ChooseMarkerFolder(const MarkerPlaces& places) {
  const uid_t uid = geteuid();
  MarkerChoice choice{{}, "no place for the marker was given"};
  for (const std::string& base : places.privateFolders) {
    choice = TryPlace(base, PrivateFolderFault(base, uid), Join(base, "firmlink"), uid);
    if (!choice.folder.empty()) return choice;
  }
  if (!places.sharedFolder.empty()) {
    const std::string& base = places.sharedFolder;
    choice = TryPlace(base, SharedFolderFault(base, uid),
                      Join(base, "firmlink-" + std::to_string(uid)), uid);
  }
  return choice;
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

MarkerPlaces SystemMarkerPlaces() {
  MarkerPlaces places;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
    places.privateFolders.emplace_back(xdg);
  }
  places.privateFolders.push_back("/run/user/" + std::to_string(geteuid()));
  places.sharedFolder = "/tmp";
  return places;
}

PosixSingleInstance::PosixSingleInstance(MarkerPlaces places,
                                         std::function<void(const std::string&)> warn,
                                         std::string device)
    : places_(std::move(places)),
      warn_(std::move(warn)),
      lockName_(device.empty() ? "instance.lock" : "device-" + device + ".lock"),
      socketName_(device.empty() ? "raise.sock" : "device-" + device + ".sock") {}

PosixSingleInstance::~PosixSingleInstance() {
  if (stopWrite_ >= 0) close(stopWrite_);
  if (listener_.joinable()) listener_.join();
  if (stopRead_ >= 0) close(stopRead_);
  if (listenFd_ >= 0) {
    close(listenFd_);
    // Still under the lock, so this cannot remove a later holder's socket.
    unlink(Join(folder_, socketName_).c_str());
  }
  if (lockFd_ >= 0) close(lockFd_);
}

InstanceStatus PosixSingleInstance::Acquire() {
  if (lockFd_ >= 0) return InstanceStatus::kFirst;
  const MarkerChoice choice = ChooseMarkerFolder(places_);
  if (choice.folder.empty()) return Unprotected(choice.fault);
  folder_ = choice.folder;
  const std::string lockPath = Join(folder_, lockName_);
  const int fd = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Unprotected(lockPath + ": " + std::strerror(errno));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return InstanceStatus::kAlreadyRunning;
    return Unprotected(lockPath + ": cannot be locked: " + std::strerror(error));
  }
  lockFd_ = fd;
  // Listening before anyone waits for raises lets the backlog keep requests made meanwhile. A
  // socket left by a holder that died is replaced; only the lock holder may do that.
  listenFd_ = ListenOn(Join(folder_, socketName_));
  StartListenerIfReady();
  return InstanceStatus::kFirst;
}

InstanceStatus PosixSingleInstance::Unprotected(const std::string& why) const {
  if (warn_) warn_(why);
  return InstanceStatus::kUnprotected;
}

bool PosixSingleInstance::RequestRaise() {
  if (folder_.empty()) return false;
  const auto address = SocketAddress(Join(folder_, socketName_));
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
