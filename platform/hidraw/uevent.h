// The key=value properties of uevents: sysfs uevent files, and the datagrams the kernel and udev
// send to their netlink listeners; and what such an event means for the HID bus.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hid.h"

namespace firmlink::platform {

using UeventProperties = std::map<std::string, std::string, std::less<>>;

// Splits text at `separator` into KEY=VALUE entries; entries without '=' are left out, and a later
// key replaces an earlier one.
UeventProperties ParseProperties(std::string_view text, char separator);

// The properties of one netlink datagram: a kernel message ("action@devpath" then NUL-separated
// entries) or a udev message (a "libudev" header that locates the entries). nullopt when it is
// neither, or when a udev header points outside the datagram.
std::optional<UeventProperties> ParseUevent(std::string_view datagram);

// kArrival for the "add" and kRemoval for the "remove" of a hidraw interface; nullopt for every
// other action and subsystem.
std::optional<HidChange> HidrawChangeOf(const UeventProperties& properties);

}  // namespace firmlink::platform
