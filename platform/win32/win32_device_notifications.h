// Arrivals and removals of one device interface class, heard by a hidden message-only window that
// RegisterDeviceNotificationA names as the recipient. The window belongs to the thread that makes
// this object, and that thread's message loop delivers the notifications.
#pragma once

#include "platform/win32/windows_api.h"

#include <functional>

#include "platform/hid.h"

namespace firmlink::platform {

class Win32DeviceNotifications {
 public:
  Win32DeviceNotifications(const GUID& interfaceClass, std::function<void(HidChange)> listener);
  // On the thread that made it.
  ~Win32DeviceNotifications();
  Win32DeviceNotifications(const Win32DeviceNotifications&) = delete;
  Win32DeviceNotifications& operator=(const Win32DeviceNotifications&) = delete;

  // The window that WM_DEVICECHANGE comes to; null when it could not be made.
  HWND Window() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::function<void(HidChange)> listener_;
  HWND window_ = nullptr;
  HDEVNOTIFY registration_ = nullptr;
};

}  // namespace firmlink::platform
