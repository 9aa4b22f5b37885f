// Attaching and detaching simulated devices.
#include "sim/sim_devices.h"

namespace firmlink::sim {

std::size_t SimDevices::Attach(const SimDeviceSpec& spec) {
  // held across the attach so that numbers and the bus's indices stay in step
  std::lock_guard lock(mutex_);
  const std::size_t index = bus_.Attach(spec.config, spec.latency, spec.replay);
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

std::vector<bool> SimDevices::PluggedIn() const {
  std::lock_guard lock(mutex_);
  return pluggedIn_;
}

}  // namespace firmlink::sim
