// Linux: the hidraw bus.
#include "app/system_bus.h"

#include "platform/hidraw/hidraw_bus.h"

namespace firmlink::app {

std::unique_ptr<platform::HidBus> MakeSystemBus() {
  return std::make_unique<platform::HidrawBus>();
}

}  // namespace firmlink::app
