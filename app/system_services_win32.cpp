// Windows: the bus of the setup and HID services, and the named semaphore; a second start finds
// the running dialog by its caption.
#include "app/system_services.h"

#include <string>

#include "platform/win32/win32_hid_bus.h"
#include "platform/win32/win32_single_instance.h"
#include "ui/control_table.h"

namespace firmlink::app {

std::unique_ptr<platform::HidBus> MakeSystemBus() {
  return std::make_unique<platform::Win32HidBus>();
}

std::unique_ptr<platform::SingleInstance> MakeSystemInstance(const std::string& /*programName*/,
                                                             const std::string& device) {
  std::string marker(platform::kInstanceMarkerName);
  if (!device.empty()) marker += "-device-" + device;
  return std::make_unique<platform::Win32SingleInstance>(std::move(marker),
                                                         std::string(ui::kDialogCaption));
}

}  // namespace firmlink::app
