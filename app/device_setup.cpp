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
    instance_ = MakeSystemInstance(line.programName);
  }
}

DeviceSetup::~DeviceSetup() {
  Bus().SetChangeListener({});
}

}  // namespace firmlink::app
