// A future that the tests wait on until a simulated device receives a given command.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <span>

#include "sim/sim_bus.h"

namespace firmlink::test {

// Set when a device on the bus receives a command report (id 1) with the command in byte 1.
inline std::future<void> WhenDeviceReceives(sim::SimBus& bus, std::uint8_t command) {
  auto promise = std::make_shared<std::promise<void>>();
  auto done = std::make_shared<std::once_flag>();
  bus.SetReportHook([promise, done, command](bool hostToDevice, std::span<const std::uint8_t> r) {
    if (hostToDevice && r.size() > 1 && r[0] == 1 && r[1] == command) {
      std::call_once(*done, [&] { promise->set_value(); });
    }
  });
  return promise->get_future();
}

}  // namespace firmlink::test
