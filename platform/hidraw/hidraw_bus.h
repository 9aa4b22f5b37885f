// HidrawBus: the HID bus on Linux. Interfaces are the kernel's hidraw nodes, found in sysfs and
// opened in the device folder; arrivals and removals come from the udev monitor.
//
// The path text of an interface is "<device root>/hidrawN#vid_XXXX&pid_XXXX#<phys>#<uniq>": the
// node, the ids from the kernel's HID id in lower-case hex, then the physical path and unique id
// (USB port and serial number) that tell two alike devices apart. The last two come from the
// device, so every character but letters, digits and ".:/-" is replaced by '-': no device can
// spell the ids or the separators into them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid.h"

namespace firmlink::platform {

class HotplugMonitor;

// The node a path text names: the text before its first '#'.
std::string_view HidrawNodeOf(std::string_view path);

class HidrawBus final : public HidBus {
 public:
  explicit HidrawBus(std::filesystem::path sysfsRoot = "/sys",
                     std::filesystem::path deviceRoot = "/dev");
  ~HidrawBus() override;
  HidrawBus(const HidrawBus&) = delete;
  HidrawBus& operator=(const HidrawBus&) = delete;

  // Every node under <sysfs root>/class/hidraw whose device uevent gives a well-formed HID_ID and
  // whose node exists in the device root, in node-number order; interfaces half removed are left
  // out. descriptionReadable: the kernel gives the device a non-empty HID_NAME. nullopt when the
  // class folder cannot be read.
  std::optional<std::vector<HidInterfaceInfo>> Enumerate() override;
  // Opens the node the path text names (HidrawNodeOf); see HidrawDevice::Open.
  OpenResult Open(const std::string& path) override;
  // Starts the hotplug monitor for a listener, or stops it for an empty function; the listener
  // runs on the monitor's thread. Without netlink there are no events. Must not be called from
  // the listener.
  void SetChangeListener(std::function<void(HidChange)> listener) override;

 private:
  std::filesystem::path sysfsRoot_;
  std::filesystem::path deviceRoot_;
  std::unique_ptr<HotplugMonitor> monitor_;
};

}  // namespace firmlink::platform
