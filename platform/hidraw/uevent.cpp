// Parsing of uevent properties from sysfs files and netlink datagrams.
#include "platform/hidraw/uevent.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace firmlink::platform {
namespace {

// Turns uevent text into a key-value map and reads from it whether a hidraw node came or went.
// ParseUevent picks the format by the datagram's first bytes: udev messages locate their entries
// through a binary header, kernel messages have them after a text header. Both end in
// ParseProperties, which also serves sysfs files with a newline as separator. The length 8 is
// spelled out because a view built from the bare literal would stop before its NUL.
constexpr std::string_view kUdevPrefix{"libudev\0", 8};
// The magic of udev messages, which udev stores in network byte order.
constexpr std::uint32_t kUdevMagic = 0xFEEDCAFE;
constexpr std::size_t kMagicAt = 8;
// The properties' offset and length follow the magic and the header size, in host byte order.
constexpr std::size_t kPropertiesOffsetAt = 16;
constexpr std::size_t kPropertiesLengthAt = 20;
// The end of the last field read, 20 + 4 bytes, so one size check covers every header read.
constexpr std::size_t kUdevHeaderMinimum = 24;

std::uint32_t BigEndianAt(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // char may be signed; without the cast a byte such as 0xFE would be sign-extended and
    // overwrite the higher bits.
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

std::uint32_t HostOrderAt(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // memcpy because the datagram's bytes need not be aligned for a 32-bit read.
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

std::optional<UeventProperties> ParseUdevMessage(std::string_view datagram) {
  if (datagram.size() < kUdevHeaderMinimum) return std::nullopt;
  if (BigEndianAt(datagram, kMagicAt) != kUdevMagic) return std::nullopt;
  const std::size_t offset = HostOrderAt(datagram, kPropertiesOffsetAt);
  const std::size_t length = HostOrderAt(datagram, kPropertiesLengthAt);
  // The offset is checked first so that the subtraction cannot wrap. With 100 bytes and offset 40,
  // a length up to 60 passes.
  if (offset < kUdevHeaderMinimum || offset > datagram.size() ||
      length > datagram.size() - offset) {
    return std::nullopt;
  }
  return ParseProperties(datagram.substr(offset, length), '\0');
}

std::optional<UeventProperties> ParseKernelMessage(std::string_view datagram) {
  const std::size_t headerEnd = datagram.find('\0');
  const std::string_view header = datagram.substr(0, headerEnd);
  if (header.find('@') == std::string_view::npos) return std::nullopt;
  // A header with no entries after it is still a kernel message, so it gives an empty map rather
  // than nullopt.
  if (headerEnd == std::string_view::npos) return UeventProperties{};
  return ParseProperties(datagram.substr(headerEnd + 1), '\0');
}

}  // namespace

UeventProperties ParseProperties(std::string_view text, char separator) {
  UeventProperties properties;
  while (!text.empty()) {
    const std::size_t end = text.find(separator);
    const std::string_view entry = text.substr(0, end);
    // The first '=' splits the entry, so "A=b=c" gives key A with value "b=c", and "A=" is kept
    // with an empty value.
    const std::size_t equals = entry.find('=');
    if (equals != std::string_view::npos) {
      properties.insert_or_assign(std::string(entry.substr(0, equals)),
                                  std::string(entry.substr(equals + 1)));
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return properties;
}

std::optional<UeventProperties> ParseUevent(std::string_view datagram) {
  // The prefix alone decides: a udev message with a bad header is dropped, not tried again as a
  // kernel message.
  if (datagram.starts_with(kUdevPrefix)) return ParseUdevMessage(datagram);
  return ParseKernelMessage(datagram);
}

std::optional<HidChange> HidrawChangeOf(const UeventProperties& properties) {
  const auto subsystem = properties.find("SUBSYSTEM");
  const auto action = properties.find("ACTION");
  if (subsystem == properties.end() || subsystem->second != "hidraw") return std::nullopt;
  if (action == properties.end()) return std::nullopt;
  if (action->second == "add") return HidChange::kArrival;
  if (action->second == "remove") return HidChange::kRemoval;
  return std::nullopt;
}

}  // namespace firmlink::platform
