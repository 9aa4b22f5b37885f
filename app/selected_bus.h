// SelectedBus: a HID bus that shows only the interfaces a --device selector names, so that the
// dialog finds its one device among several attached.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/device_selector.h"
#include "platform/hid.h"

namespace firmlink::app {

class SelectedBus final : public platform::HidBus {
 public:
  SelectedBus(platform::HidBus& bus, DeviceSelector selector)
      : bus_(bus), selector_(std::move(selector)) {}

  std::optional<std::vector<platform::HidInterfaceInfo>> Enumerate() override;
  platform::OpenResult Open(const std::string& path) override { return bus_.Open(path); }
  // Every arrival and removal is passed on: the dialog's rescan tells whether it was the one.
  void SetChangeListener(std::function<void(platform::HidChange)> listener) override {
    bus_.SetChangeListener(std::move(listener));
  }

 private:
  platform::HidBus& bus_;
  const DeviceSelector selector_;
};

}  // namespace firmlink::app
