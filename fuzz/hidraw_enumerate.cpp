// Fuzz target: the sysfs enumeration of hidraw nodes, over a fake sysfs whose device uevent files
// hold the input. NUL bytes split the input into the files of up to four nodes.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "platform/hidraw/hidraw_bus.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNodes = 4;

fs::path UeventOf(const fs::path& sys, int node) {
  return sys / "class" / "hidraw" / ("hidraw" + std::to_string(node)) / "device" / "uevent";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const firmlink::test::TempFolder folder;
  static const fs::path sys = folder.Path() / "sys";
  static const fs::path dev = folder.Path() / "dev";
  static const bool made = [] {
    for (int node = 0; node < kNodes; ++node) {
      fs::create_directories(UeventOf(sys, node).parent_path());
      fs::create_directories(dev);
      firmlink::test::WriteBytes(dev / ("hidraw" + std::to_string(node)), {});
    }
    return true;
  }();
  (void)made;

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (int node = 0; node < kNodes; ++node) {
    // a node without a uevent file is one being removed
    if (rest.empty() && node > 0) {
      fs::remove(UeventOf(sys, node));
      continue;
    }
    const std::string_view part = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(std::min(rest.size(), part.size() + 1));
    firmlink::test::WriteBytes(UeventOf(sys, node),
                               {reinterpret_cast<const std::uint8_t*>(part.data()), part.size()});
  }

  firmlink::platform::HidrawBus bus(sys, dev);
  const auto interfaces = bus.Enumerate();
  if (!interfaces) std::abort();
  for (const auto& info : *interfaces) {
    // the device's own texts must never add a field to the path text or change its node
    if (std::ranges::count(info.path, '#') != 3) std::abort();
    if (fs::path(firmlink::platform::HidrawNodeOf(info.path)).parent_path() != dev) std::abort();
  }
  return 0;
}
