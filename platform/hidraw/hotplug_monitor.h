// HotplugMonitor: a thread that turns the uevents of hidraw nodes into arrivals and removals.
// It listens to udev when udev runs, so that a node's access rights are in place by the time a
// rescan opens it, and to the kernel when it does not.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <thread>

#include "platform/hid.h"

struct udev;
struct udev_monitor;

namespace firmlink::platform {

class HotplugMonitor {
 public:
  using Listener = std::function<void(HidChange)>;

  // Starts watching; the listener runs on the monitor's thread. udevControl is the socket whose
  // presence tells that udev runs. nullptr when no netlink monitor can be made.
  static std::unique_ptr<HotplugMonitor> Start(Listener listener,
                                               const char* udevControl = "/run/udev/control");
  // Returns once the thread has ended, so the listener no longer runs.
  ~HotplugMonitor();
  HotplugMonitor(const HotplugMonitor&) = delete;
  HotplugMonitor& operator=(const HotplugMonitor&) = delete;

 private:
  struct Unref {
    void operator()(udev* context) const;
    void operator()(udev_monitor* monitor) const;
  };

  HotplugMonitor(std::unique_ptr<udev, Unref> context, std::unique_ptr<udev_monitor, Unref> monitor,
                 int stopFd, Listener listener);
  void Run();
  // Reads one datagram and tells the listener what it means; false when the socket failed.
  bool Receive(int socket, std::span<char> buffer);

  std::unique_ptr<udev, Unref> context_;
  std::unique_ptr<udev_monitor, Unref> monitor_;
  int stopFd_;  // readable once the thread is to end
  Listener listener_;
  std::thread thread_;
};

}  // namespace firmlink::platform
