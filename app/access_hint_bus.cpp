/*
 * Wraps another HID bus and passes each call on to it, adding a line on the error stream when a
 * matching interface fails to open for lack of access or because another run holds it. Enumerate
 * keeps each path's serial so that a later Open can name the device. Two sets of nodes already
 * reported keep rescans quiet.
 */
#include "app/access_hint_bus.h"

#include <utility>

#include "app/open_failure.h"
#include "link/discovery.h"
#include "platform/hidraw/hidraw_bus.h"
#include "platform/text_encoding.h"

namespace firmlink::app {

AccessHintBus::AccessHintBus(platform::HidBus& bus, std::ostream& err, std::string programName)
    : bus_(bus), err_(err), programName_(std::move(programName)) {}

std::optional<std::vector<platform::HidInterfaceInfo>> AccessHintBus::Enumerate() {
  auto interfaces = bus_.Enumerate();
  if (interfaces) {
    // A failed enumeration leaves the serials of the last good one in place.
    serials_.clear();
    for (const platform::HidInterfaceInfo& info : *interfaces) serials_[info.path] = info.serial;
  }
  return interfaces;
}

platform::OpenResult AccessHintBus::Open(const std::string& path) {
  platform::OpenResult result = bus_.Open(path);
  if (result.device || ClassifyPath(path) != PathMatch::kMatch) return result;
  // Keyed by node, so paths on the same node share one line. insert reports true only the first
  // time, and the && keeps other errors from marking the node as hinted.
  const std::string node(platform::HidrawNodeOf(path));
  const bool tell = result.heldBy ? heldTold_.insert(node).second
                                  : LacksAccess(result.error) && hinted_.insert(node).second;
  if (tell) {
    const auto serial = serials_.find(path);
    const std::string_view serialText =
        serial == serials_.end() ? std::string_view() : std::string_view(serial->second);
    err_ << programName_ << ": "
         << platform::PrintableText(DescribeOpenFailure(path, result, serialText)) << std::endl;
  }
  return result;
}

void AccessHintBus::SetChangeListener(std::function<void(platform::HidChange)> listener) {
  bus_.SetChangeListener(std::move(listener));
}

}  // namespace firmlink::app
