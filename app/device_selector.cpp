/*
 * Parses the --device text, tests interfaces against it and turns an interface path into a marker
 * name. A selector works by serial or by path: once serial is set, Selects ignores path.
 */
#include "app/device_selector.h"

#include <filesystem>

namespace firmlink::app {

DeviceSelector ParseDeviceSelector(std::string_view text) {
  DeviceSelector selector{std::string(text), std::nullopt, {}};
  constexpr std::string_view kSerial = "serial=";
  if (text.starts_with(kSerial)) {
    selector.serial = std::string(text.substr(kSerial.size()));
    return selector;
  }
  // a udev link such as /dev/norvane-line-3 names the node it points to
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(std::string(text), error);
  // A path that cannot be resolved is kept as given, so it may still match an interface's path
  // text.
  selector.path = error ? std::string(text) : resolved.string();
  return selector;
}

bool Selects(const DeviceSelector& selector, const platform::HidInterfaceInfo& interface) {
  if (selector.serial) return interface.serial == *selector.serial;
  const std::string_view path = interface.path;
  // Equality is tested first, so a path that passes starts_with is longer and the index is in
  // range. Requiring '#' there lets "/dev/hidraw1" match "/dev/hidraw1#0" but not "/dev/hidraw10".
  return path == selector.path ||
         (path.starts_with(selector.path) && path[selector.path.size()] == '#');
}

// "/dev/hidraw3#0" becomes "dev-hidraw3"; a path without '#' is used whole.
std::string MarkerNameOf(std::string_view path) {
  std::string name(path.substr(0, path.find('#')));
  while (!name.empty() && name.front() == '/') name.erase(0, 1);
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_';
    if (!plain) c = '-';
  }
  return name;
}

}  // namespace firmlink::app
