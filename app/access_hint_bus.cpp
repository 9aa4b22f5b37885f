#include "app/access_hint_bus.h"

#include <utility>

#include "app/open_failure.h"
#include "link/discovery.h"
#include "platform/hidraw/hidraw_bus.h"

namespace firmlink::app {

AccessHintBus::AccessHintBus(platform::HidBus& bus, std::ostream& err, std::string programName)
    : bus_(bus), err_(err), programName_(std::move(programName)) {}

std::optional<std::vector<platform::HidInterfaceInfo>> AccessHintBus::Enumerate() {
  return bus_.Enumerate();
}

platform::OpenResult AccessHintBus::Open(const std::string& path) {
  platform::OpenResult result = bus_.Open(path);
  if (!result.device && LacksAccess(result.error) && ClassifyPath(path) == PathMatch::kMatch &&
      hinted_.emplace(platform::HidrawNodeOf(path)).second) {
    err_ << programName_ << ": " << DescribeOpenFailure(path, result.error) << std::endl;
  }
  return result;
}

void AccessHintBus::SetChangeListener(std::function<void(platform::HidChange)> listener) {
  bus_.SetChangeListener(std::move(listener));
}

}  // namespace firmlink::app
