#include "platform/win32/win32_hid_bus.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

#include "platform/win32/win32_device_notifications.h"
#include "platform/win32/win32_hid_device.h"

namespace firmlink::platform {
namespace {

// The description is only tested for being readable, into a buffer of this size.
constexpr DWORD kDescriptionBytes = 253;

// The four hex digits after `key` (as "vid_"), in either case; 0 when there are none.
std::uint16_t IdAfter(std::string_view path, std::string_view key) {
  for (std::size_t at = 0; at + key.size() + 4 <= path.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(path[at + i])) == key[i];
    }
    if (!same) continue;
    std::uint16_t id = 0;
    const char* digits = path.data() + at + key.size();
    const auto [end, error] = std::from_chars(digits, digits + 4, id, 16);
    if (error == std::errc{} && end == digits + 4) return id;
  }
  return 0;
}

// The interface's path and device element, or nullopt when its detail cannot be read.
std::optional<std::string> InterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& interfaceData,
                                         SP_DEVINFO_DATA& element) {
  DWORD required = 0;
  SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, &required, nullptr);
  if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return std::nullopt;
  // DWORDs keep the record aligned as the setup services want it
  std::vector<DWORD> buffer((required + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  element = SP_DEVINFO_DATA{};
  element.cbSize = sizeof element;
  if (!SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, detail, required, nullptr, &element)) {
    return std::nullopt;
  }
  return std::string(detail->DevicePath);
}

// The serial number string through a handle without access rights, which any user may open and
// which sends nothing to the device; empty when there is none.
std::string SerialString(const std::string& path) {
  HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  // 126 UTF-16 units is the longest string a USB descriptor holds, plus the terminator
  std::array<wchar_t, 127> text{};
  const bool read = HidD_GetSerialNumberString(handle, text.data(), sizeof text) != FALSE;
  CloseHandle(handle);
  if (!read) return {};
  // UTF-8, as the kernel gives it on Linux
  std::array<char, 4 * 127> bytes{};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), -1, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, nullptr);
  return length > 1 ? std::string(bytes.data(), static_cast<std::size_t>(length - 1))
                    : std::string();
}

}  // namespace

Win32HidBus::Win32HidBus() {
  HidD_GetHidGuid(&hidGuid_);
}

Win32HidBus::~Win32HidBus() = default;

std::optional<std::vector<HidInterfaceInfo>> Win32HidBus::Enumerate() {
  HDEVINFO set =
      SetupDiGetClassDevsA(&hidGuid_, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<HidInterfaceInfo> interfaces;
  SP_DEVICE_INTERFACE_DATA interfaceData{};
  interfaceData.cbSize = sizeof interfaceData;
  for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid_, index, &interfaceData);
       ++index) {
    SP_DEVINFO_DATA element{};
    auto path = InterfacePath(set, interfaceData, element);
    if (!path) continue;
    std::array<BYTE, kDescriptionBytes> description{};
    HidInterfaceInfo info;
    info.descriptionReadable =
        SetupDiGetDeviceRegistryPropertyA(set, &element, SPDRP_DEVICEDESC, nullptr,
                                          description.data(), kDescriptionBytes, nullptr) != FALSE;
    info.vendorId = IdAfter(*path, "vid_");
    info.productId = IdAfter(*path, "pid_");
    info.serial = SerialString(*path);
    info.path = std::move(*path);
    interfaces.push_back(std::move(info));
  }
  SetupDiDestroyDeviceInfoList(set);
  return interfaces;
}

OpenResult Win32HidBus::Open(const std::string& path) {
  return Win32HidDevice::Open(path);
}

void Win32HidBus::SetChangeListener(std::function<void(HidChange)> listener) {
  notifications_.reset();
  if (listener)
    notifications_ = std::make_unique<Win32DeviceNotifications>(hidGuid_, std::move(listener));
}

HWND Win32HidBus::NotificationWindow() const {
  return notifications_ ? notifications_->Window() : nullptr;
}

}  // namespace firmlink::platform
