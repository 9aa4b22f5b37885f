// --device SELECTOR: the one HID interface a run is bound to, named by its path (a hidraw node
// such as /dev/hidraw3, a link to one, or the whole path text --list prints) or by serial=TEXT,
// the serial number string the system holds for the device, read without a word to it, so that
// runs on other devices are never disturbed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/hid.h"

namespace firmlink::app {

struct DeviceSelector {
  std::string text;  // as given
  std::optional<std::string> serial;
  std::string path;  // when no serial: the path, links followed
};

DeviceSelector ParseDeviceSelector(std::string_view text);

bool Selects(const DeviceSelector& selector, const platform::HidInterfaceInfo& interface);

// The device part of an interface's path (up to its first "#") as a file name: the name of the
// device's own single-instance marker.
std::string MarkerNameOf(std::string_view path);

}  // namespace firmlink::app
