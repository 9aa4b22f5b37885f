// Win32HidBus: the HID bus on the Windows setup and HID services. Interfaces are those of the HID
// interface class that the setup services list as present; the path text is the interface path
// exactly as they give it, which the match rule reads.
#pragma once

#include "platform/win32/windows_api.h"

#include <memory>

#include "platform/hid.h"

namespace firmlink::platform {

class Win32DeviceNotifications;

class Win32HidBus final : public HidBus {
 public:
  Win32HidBus();
  ~Win32HidBus() override;
  Win32HidBus(const Win32HidBus&) = delete;
  Win32HidBus& operator=(const Win32HidBus&) = delete;

  // The present interfaces of the HID class in the order the setup services give them.
  // descriptionReadable: the device description property could be read into 253 bytes. The ids
  // are those that the path spells ("vid_XXXX", "pid_XXXX"), 0 where it spells none. nullopt when
  // the set of interfaces cannot be had.
  std::optional<std::vector<HidInterfaceInfo>> Enumerate() override;
  // See Win32HidDevice::Open.
  OpenResult Open(const std::string& path) override;
  // Registers a hidden window of the calling thread for the class's arrivals and removals, or
  // drops it for an empty function; the listener runs on that thread while its messages are
  // pumped. Call it on the window thread.
  void SetChangeListener(std::function<void(HidChange)> listener) override;

  // The window that hears arrivals and removals; null while nobody listens.
  HWND NotificationWindow() const;

 private:
  GUID hidGuid_{};
  std::unique_ptr<Win32DeviceNotifications> notifications_;
};

}  // namespace firmlink::platform
