// The devices a run talks to: the simulated bus with the devices the command line attaches, or
// the system's HID bus; and the single-instance marker that goes with each.
#pragma once

#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/selected_bus.h"
#include "platform/hid.h"
#include "platform/single_instance.h"
#include "sim/sim_bus.h"
#include "sim/sim_devices.h"

namespace firmlink::app {

class DeviceSetup {
 public:
  // Simulated devices attach with `latency` unless their options say otherwise. Throws
  // std::invalid_argument for simulated-device options that do not parse.
  DeviceSetup(const CommandLine& line, sim::Latency latency);
  ~DeviceSetup();
  DeviceSetup(const DeviceSetup&) = delete;
  DeviceSetup& operator=(const DeviceSetup&) = delete;

  // With --device, only the interfaces it selects.
  platform::HidBus& Bus() {
    if (selected_) return *selected_;
    return simBus_ ? *simBus_ : *systemBus_;
  }
  // With --device: whether it selected an interface at the start. A script's devices attach
  // later, so with --script this is not asked.
  bool SelectedAny() const { return selectedAny_; }
  // Null on the system's bus.
  sim::SimBus* Simulated() { return simBus_.get(); }
  std::optional<sim::SimDevices>& Devices() { return devices_; }
  // Simulated runs make no marker, so tests and demos run side by side and beside a real run.
  platform::SingleInstance& Instance() { return *instance_; }

 private:
  std::unique_ptr<sim::SimBus> simBus_;
  std::unique_ptr<platform::HidBus> systemBus_;
  std::optional<SelectedBus> selected_;
  bool selectedAny_ = false;
  std::optional<sim::SimDevices> devices_;
  std::unique_ptr<platform::SingleInstance> instance_;
};

}  // namespace firmlink::app
