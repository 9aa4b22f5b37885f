// The simulated Norvanes of a run: plugs them into the simulated bus and pulls them out by their
// order of attachment, and remembers which are still plugged in. Safe from any thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/sim_options.h"

namespace firmlink::sim {

class SimDevices {
 public:
  explicit SimDevices(SimBus& bus) : bus_(bus) {}

  // Returns the device's number, counted from 0.
  std::size_t Attach(const SimDeviceSpec& spec);
  // Devices attached so far, plugged in or not.
  std::size_t Count() const;
  // index < Count(). Pulling a device out twice does nothing.
  void Detach(std::size_t index);
  // By number: whether the device is still plugged in.
  std::vector<bool> PluggedIn() const;
  const SimBus& Bus() const { return bus_; }

 private:
  SimBus& bus_;
  mutable std::mutex mutex_;
  std::vector<bool> pluggedIn_;  // by number, guarded by mutex_
};

}  // namespace firmlink::sim
