/*
 * Tells a listener when devices of one interface class arrive or leave. The constructor makes a
 * message-only window and registers it for that class; WindowProc finds the object through the
 * window's user data, has ChangeOf sort the event and calls the listener directly. Windows ties a
 * window to the thread that made it, so that thread must keep retrieving messages, and the object
 * must be destroyed there too.
 */
#include "platform/win32/win32_device_notifications.h"

#include <optional>
#include <utility>

namespace firmlink::platform {
namespace {

constexpr char kWindowClass[] = "FirmlinkDeviceNotifications";

// Some device events, such as DBT_DEVNODES_CHANGED, carry no header, so zero is ruled out before
// the pointer is read.
std::optional<HidChange> ChangeOf(WPARAM event, LPARAM header) {
  // only interface events: volumes and ports come to every top-level window as well
  if (header == 0 || reinterpret_cast<const DEV_BROADCAST_HDR*>(header)->dbch_devicetype !=
                         DBT_DEVTYP_DEVICEINTERFACE) {
    return std::nullopt;
  }
  if (event == DBT_DEVICEARRIVAL) return HidChange::kArrival;
  if (event == DBT_DEVICEREMOVECOMPLETE) return HidChange::kRemoval;
  return std::nullopt;
}

}  // namespace

Win32DeviceNotifications::Win32DeviceNotifications(const GUID& interfaceClass,
                                                   std::function<void(HidChange)> listener)
    : listener_(std::move(listener)) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32DeviceNotifications::WindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExA(&windowClass);  // fails harmlessly when a former object registered it
  window_ = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleA(nullptr), this);
  if (window_ == nullptr) return;
  DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = interfaceClass;
  // without a registration the window hears nothing, as a window whose registration failed
  registration_ = RegisterDeviceNotificationA(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

Win32DeviceNotifications::~Win32DeviceNotifications() {
  // The registration names the window as its recipient, so it is ended while that handle is still
  // valid.
  if (registration_ != nullptr) UnregisterDeviceNotification(registration_);
  if (window_ != nullptr) DestroyWindow(window_);
}

LRESULT CALLBACK Win32DeviceNotifications::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                      LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // WM_NCCREATE arrives while CreateWindowExA is still running and carries the constructor's
    // this. Storing it here lets later messages find the object; until then the user data is null,
    // hence the test of self below.
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == WM_DEVICECHANGE) {
    auto* self =
        reinterpret_cast<Win32DeviceNotifications*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (const auto change = ChangeOf(wParam, lParam); change && self != nullptr) {
      self->listener_(*change);
    }
    return TRUE;
  }
  // WM_NCCREATE must come through here as well: a zero result for it would make the window's
  // creation fail.
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace firmlink::platform
