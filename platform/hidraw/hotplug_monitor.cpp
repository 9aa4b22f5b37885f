// The hotplug thread: libudev sets up the netlink socket and its subsystem filter; the datagrams
// are read here and go through the same parser that the recorded messages in the tests do.
#include "platform/hidraw/hotplug_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/hidraw/uevent.h"

namespace firmlink::platform {
namespace {

// Kernel uevents stay under 2 KiB; udev's messages of a hidraw node are not much longer.
constexpr std::size_t kDatagramBytes = 16 * 1024;

}  // namespace

void HotplugMonitor::Unref::operator()(udev* context) const {
  udev_unref(context);
}
void HotplugMonitor::Unref::operator()(udev_monitor* monitor) const {
  udev_monitor_unref(monitor);
}

std::unique_ptr<HotplugMonitor> HotplugMonitor::Start(Listener listener, const char* udevControl) {
  std::unique_ptr<udev, Unref> context(udev_new());
  if (!context) return nullptr;
  // without udev its monitor stays silent; the kernel's events then come before any rule ran
  const char* source = access(udevControl, F_OK) == 0 ? "udev" : "kernel";
  std::unique_ptr<udev_monitor, Unref> monitor(
      udev_monitor_new_from_netlink(context.get(), source));
  if (!monitor ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor.get()) < 0) {
    return nullptr;
  }
  const int stopFd = eventfd(0, EFD_CLOEXEC);
  if (stopFd < 0) return nullptr;

  std::unique_ptr<HotplugMonitor> watcher(
      new HotplugMonitor(std::move(context), std::move(monitor), stopFd, std::move(listener)));
  try {
    watcher->thread_ = std::thread([self = watcher.get()] { self->Run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return watcher;
}

HotplugMonitor::HotplugMonitor(std::unique_ptr<udev, Unref> context,
                               std::unique_ptr<udev_monitor, Unref> monitor, int stopFd,
                               Listener listener)
    : context_(std::move(context)),
      monitor_(std::move(monitor)),
      stopFd_(stopFd),
      listener_(std::move(listener)) {}

HotplugMonitor::~HotplugMonitor() {
  if (thread_.joinable()) {
    const std::uint64_t stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &stop, sizeof stop);
    thread_.join();
  }
  ::close(stopFd_);
}

void HotplugMonitor::Run() {
  const int socket = udev_monitor_get_fd(monitor_.get());
  std::vector<char> buffer(kDatagramBytes);
  std::array<pollfd, 2> watch{{{socket, POLLIN, 0}, {stopFd_, POLLIN, 0}}};
  for (;;) {
    if (poll(watch.data(), watch.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watch[1].revents != 0) return;
    if (watch[0].revents != 0 && !Receive(socket, buffer)) return;
  }
}

bool HotplugMonitor::Receive(int socket, std::span<char> buffer) {
  const ssize_t got = recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (got < 0) {
    const int error = errno;
    // the socket overflowed and events were lost: any change makes the window rescan everything
    if (error == ENOBUFS) listener_(HidChange::kArrival);
    return error == ENOBUFS || error == EAGAIN || error == EINTR;
  }
  const auto properties =
      ParseUevent(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  if (!properties) return true;
  if (const auto change = HidrawChangeOf(*properties)) listener_(*change);
  return true;
}

}  // namespace firmlink::platform
