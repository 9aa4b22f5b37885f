// Attaching and detaching simulated devices, and their `sim` answer.
#include "app/sim_devices.h"

#include "app/state_json.h"

namespace firmlink::app {

std::size_t SimDevices::Attach(const sim::SimDeviceSpec& spec) {
  // held across the attach so that numbers and the bus's indices stay in step
  std::lock_guard lock(mutex_);
  const std::size_t index = bus_.Attach(spec.config, spec.latency);
  pluggedIn_.resize(index + 1, false);
  pluggedIn_[index] = true;
  return index;
}

std::size_t SimDevices::Count() const {
  std::lock_guard lock(mutex_);
  return pluggedIn_.size();
}

void SimDevices::Detach(std::size_t index) {
  {
    std::lock_guard lock(mutex_);
    pluggedIn_.at(index) = false;
  }
  bus_.Detach(index);
}

std::string SimDevices::Json() const {
  std::vector<bool> pluggedIn;
  {
    std::lock_guard lock(mutex_);
    pluggedIn = pluggedIn_;
  }
  return SimStateJson(bus_, pluggedIn);
}

}  // namespace firmlink::app
