// Window messages as the dialog's router sees them, the same on every window system.
#pragma once

#include <cstdint>

namespace firmlink::platform {

enum class MessageKind : std::uint8_t {
  kCommand,       // a button click or a control notification: id and code
  kSysCommand,    // a system-menu or caption-button command: code (SC_CLOSE = 0xF060)
  kClose,         // the close box
  kDeviceChange,  // code = event (DBT_DEVICEARRIVAL ...), deviceType = the header's device type
  kPaint,
};

struct Message {
  MessageKind kind = MessageKind::kCommand;
  int id = 0;              // kCommand: the control id (1 = default command, 2 = cancel)
  std::uint32_t code = 0;  // kCommand: notification; kSysCommand: command; kDeviceChange: event
  std::uint32_t deviceType = 0;  // kDeviceChange only

  static Message Command(int controlId, std::uint32_t notification = 0) {
    return {MessageKind::kCommand, controlId, notification, 0};
  }
  static Message DeviceChange(std::uint32_t event, std::uint32_t deviceType) {
    return {MessageKind::kDeviceChange, 0, event, deviceType};
  }
};

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr std::uint32_t SC_CLOSE = 0xF060;
inline constexpr std::uint32_t DBT_DEVICEARRIVAL = 0x8000;
inline constexpr std::uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr std::uint32_t DBT_DEVTYP_VOLUME = 2;
inline constexpr std::uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;

}  // namespace firmlink::platform
