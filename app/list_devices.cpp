#include "app/list_devices.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/open_failure.h"
#include "frontends/common/exit_status.h"
#include "link/discovery.h"

namespace firmlink::app {
namespace {

std::string Hex4(std::uint16_t value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%04x", value);
  return text.data();
}

const char* MatchWord(PathMatch match) {
  switch (match) {
    case PathMatch::kMatch:
      return "match";
    case PathMatch::kIncompatible:
      return "incompatible";
    case PathMatch::kUnrelated:
      break;
  }
  return "unrelated";
}

}  // namespace

int ListDevices(platform::HidBus& bus, std::ostream& out, std::ostream& err) {
  int present = 0;
  int opened = 0;
  // a bus that cannot enumerate has no interfaces to show
  const auto interfaces = bus.Enumerate().value_or(std::vector<platform::HidInterfaceInfo>{});
  for (const platform::HidInterfaceInfo& info : interfaces) {
    const PathMatch match = ClassifyPath(info.path);
    const platform::OpenResult result = bus.Open(info.path);
    const std::optional<platform::HidCaps> caps =
        result.device ? result.device->GetCaps() : std::nullopt;
    out << info.path << " vid=" << Hex4(info.vendorId) << " pid=" << Hex4(info.productId) << ' '
        << MatchWord(match) << " in=" << (caps ? std::to_string(caps->inputReportByteLength) : "?")
        << " out=" << (caps ? std::to_string(caps->outputReportByteLength) : "?") << ' '
        << (result.device ? "opens" : DescribeOpenFailure(info.path, result.error)) << '\n';
    if (match == PathMatch::kMatch) {
      ++present;
      if (result.device) ++opened;
    }
  }
  out.flush();
  if (present == 0) {
    err << "firmlink: no Norvane found" << std::endl;
    return frontends::kExitNoDevice;
  }
  if (present > 1) return frontends::kExitSeveralDevices;
  return opened == 1 ? frontends::kExitOk : frontends::kExitCannotOpen;
}

}  // namespace firmlink::app
