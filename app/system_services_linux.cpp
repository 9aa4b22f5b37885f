// Linux: the hidraw bus, and the marker in the user's runtime folder.
#include "app/system_services.h"

#include "platform/hidraw/hidraw_bus.h"
#include "platform/posix/posix_single_instance.h"

namespace firmlink::app {

std::unique_ptr<platform::HidBus> MakeSystemBus() {
  return std::make_unique<platform::HidrawBus>();
}

std::unique_ptr<platform::SingleInstance> MakeSystemInstance() {
  return std::make_unique<platform::PosixSingleInstance>("");
}

}  // namespace firmlink::app
