// Enumeration of hidraw nodes from sysfs, opening by path text, and the hotplug listener.
#include "platform/hidraw/hidraw_bus.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/hidraw/hidraw_device.h"
#include "platform/hidraw/hotplug_monitor.h"
#include "platform/hidraw/uevent.h"

namespace firmlink::platform {
namespace {

// Lists hidraw nodes from the sysfs class folder as interfaces, turns the path text of one back
// into a node to open, and passes hotplug changes to a listener. Enumerate takes a node's number
// from its name and its ids from the HID_ID in its uevent, then PathText joins the node, the ids
// and the cleaned device strings. Open uses just the part before the first '#', so the rest tells
// devices apart without choosing the node. The change listener is independent of both and lives in
// a monitor that is replaced as a whole.
constexpr std::string_view kNodePrefix = "hidraw";

struct HidId {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
};

// from_chars takes either letter case but no sign, space or 0x prefix, and stops at the first
// character that does not fit. Requiring it to reach the end therefore rejects "12G4"; a value
// past 32 bits fails through the error code.
std::optional<std::uint32_t> HexField(std::string_view field) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  if (field.empty() || error != std::errc{} || end != field.data() + field.size()) {
    return std::nullopt;
  }
  return value;
}

// HID_ID is BUS:VENDOR:PRODUCT in hex, which the kernel writes in upper case.
std::optional<HidId> ParseHidId(std::string_view text) {
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto bus = HexField(text.substr(0, first));
  const auto vendor = HexField(text.substr(first + 1, second - first - 1));
  // The product is everything after the second colon, so a third colon makes HexField fail.
  // "0003:00001234:0000ABCD" gives vendor 0x1234 and product 0xABCD.
  const auto product = HexField(text.substr(second + 1));
  // ids wider than 16 bits belong to no USB or Bluetooth device
  if (!bus || !vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF) return std::nullopt;
  return HidId{static_cast<std::uint16_t>(*vendor), static_cast<std::uint16_t>(*product)};
}

// The digits must run to the end of the name: "hidraw12" gives 12, while "hidraw" and "hidraw1a"
// give nullopt and are skipped by Enumerate.
std::optional<unsigned> NodeNumber(std::string_view name) {
  if (!name.starts_with(kNodePrefix)) return std::nullopt;
  name.remove_prefix(kNodePrefix.size());
  unsigned number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (name.empty() || error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
  return number;
}

std::string DeviceText(std::string_view text) {
  std::string kept(text);
  for (char& c : kept) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == ':' || c == '/' || c == '-';
    if (!plain) c = '-';
  }
  return kept;
}

std::string PathText(const std::filesystem::path& node, HidId id,
                     const UeventProperties& properties) {
  const auto property = [&](std::string_view key) {
    const auto found = properties.find(key);
    return found == properties.end() ? std::string() : DeviceText(found->second);
  };
  char ids[32];
  // The casts to unsigned match %x. Four digits per id make 19 characters and the terminator,
  // which fit the 32 bytes.
  std::snprintf(ids, sizeof ids, "#vid_%04x&pid_%04x#", unsigned{id.vendor}, unsigned{id.product});
  return node.string() + ids + property("HID_PHYS") + "#" + property("HID_UNIQ");
}

std::optional<std::string> ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string_view HidrawNodeOf(std::string_view path) {
  return path.substr(0, path.find('#'));
}

HidrawBus::HidrawBus(std::filesystem::path sysfsRoot, std::filesystem::path deviceRoot)
    : sysfsRoot_(std::move(sysfsRoot)), deviceRoot_(std::move(deviceRoot)) {}

// Defined here, where HotplugMonitor is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
HidrawBus::~HidrawBus() = default;

std::optional<std::vector<HidInterfaceInfo>> HidrawBus::Enumerate() {
  std::vector<std::pair<unsigned, HidInterfaceInfo>> found;
  std::error_code error;
  std::filesystem::directory_iterator entry(sysfsRoot_ / "class" / "hidraw", error);
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const auto number = NodeNumber(name);
    if (!number) continue;
    // a node being removed may have lost its uevent or its device file already
    const auto uevent = ReadText(entry->path() / "device" / "uevent");
    const std::filesystem::path node = deviceRoot_ / name;
    // Kept apart from `error`, which steers the loop: a failed check skips this one node instead
    // of turning the whole listing into nullopt.
    std::error_code missing;
    if (!uevent || !std::filesystem::exists(node, missing)) continue;

    const UeventProperties properties = ParseProperties(*uevent, '\n');
    const auto idText = properties.find("HID_ID");
    const auto id = idText == properties.end() ? std::nullopt : ParseHidId(idText->second);
    if (!id) continue;
    const auto nameText = properties.find("HID_NAME");
    const bool named = nameText != properties.end() && !nameText->second.empty();
    const auto uniq = properties.find("HID_UNIQ");
    // The unique id is stored here as the kernel gave it; only its copy in the path text goes
    // through DeviceText.
    found.push_back({*number,
                     {PathText(node, *id, properties), named, id->vendor, id->product,
                      uniq == properties.end() ? std::string() : uniq->second}});
  }
  if (error) return std::nullopt;

  // Directory order is unspecified. Sorting by the parsed number puts hidraw2 before hidraw10,
  // which sorting by name would not.
  std::ranges::sort(found, {}, &std::pair<unsigned, HidInterfaceInfo>::first);
  std::vector<HidInterfaceInfo> interfaces;
  for (auto& [number, info] : found) interfaces.push_back(std::move(info));
  return interfaces;
}

OpenResult HidrawBus::Open(const std::string& path) {
  return HidrawDevice::Open(std::string(HidrawNodeOf(path)));
}

// Dropping the old monitor joins its thread, so a call from the listener would make that thread
// wait for itself.
void HidrawBus::SetChangeListener(std::function<void(HidChange)> listener) {
  // the old monitor stops first, so no event reaches both listeners
  monitor_.reset();
  if (listener) monitor_ = HotplugMonitor::Start(std::move(listener));
}

}  // namespace firmlink::platform
