// Fuzz target: a netlink datagram as the hotplug monitor receives it, from the kernel or from
// udev, read for a hidraw arrival or removal.
#include "platform/hidraw/uevent.h"

#include <string_view>

#include "fuzz/fuzz_target.h"

using firmlink::platform::HidrawChangeOf;
using firmlink::platform::ParseUevent;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto properties = ParseUevent({reinterpret_cast<const char*>(data), size});
  if (properties) HidrawChangeOf(*properties);
  return 0;
}
