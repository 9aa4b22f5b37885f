/*
 * Builds the bus and the single-instance marker for one run. A simulated run attaches one device
 * per --simulate and gets an unguarded marker; any other run uses the system bus. With --device, a
 * selecting bus is laid over the chosen one, and its first match names the marker.
 */
#include "app/device_setup.h"

#include "app/system_services.h"
#include "app/unguarded_instance.h"
#include "sim/sim_options.h"

namespace firmlink::app {

DeviceSetup::DeviceSetup(const CommandLine& line, sim::Latency latency) {
  if (line.Simulated()) {
    simBus_ = std::make_unique<sim::SimBus>();
    devices_.emplace(*simBus_);
    for (const std::string& options : line.simulate) {
      devices_->Attach(sim::ParseSimOptions(options, latency));
    }
    instance_ = std::make_unique<UnguardedInstance>();
  } else {
    systemBus_ = MakeSystemBus();
  }
  std::string device;
  if (line.device) {
    platform::HidBus& all = simBus_ ? static_cast<platform::HidBus&>(*simBus_) : *systemBus_;
    selected_.emplace(all, ParseDeviceSelector(*line.device));
    const auto present = selected_->Enumerate();
    selectedAny_ = present && !present->empty();
    // runs on other devices go on beside this one; a second run on this one is refused
    if (selectedAny_) device = MarkerNameOf(present->front().path);
  }
  // Made last because it needs the device name, which stays empty without --device or a match.
  if (!simBus_) instance_ = MakeSystemInstance(line.programName, device);
}

DeviceSetup::~DeviceSetup() {
  // Members are destroyed after this body, so the listener is dropped while the bus still exists.
  Bus().SetChangeListener({});
}

}  // namespace firmlink::app
