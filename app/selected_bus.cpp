/*
 * Filters the wrapped bus's list in place; a missing list stays nullopt, distinct from one the
 * selector leaves empty.
 */
#include "app/selected_bus.h"

#include <algorithm>

namespace firmlink::app {

std::optional<std::vector<platform::HidInterfaceInfo>> SelectedBus::Enumerate() {
  auto interfaces = bus_.Enumerate();
  if (interfaces) {
    std::erase_if(*interfaces, [this](const platform::HidInterfaceInfo& interface) {
      return !Selects(selector_, interface);
    });
  }
  return interfaces;
}

}  // namespace firmlink::app
