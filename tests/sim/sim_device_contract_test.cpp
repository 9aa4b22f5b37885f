// The simulated bus's handles under the device contract. The simulated Norvane answers only what
// its protocol knows, so the peer's requests are commands and its answers are the device's own.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <memory>

#include "host_side.h"
#include "sim/sim_bus.h"
#include "tests/contract/hid_device_contract.h"

namespace firmlink::sim {
namespace {

class SimBusPeer {
 public:
  void Open() {
    bus_.Attach({});
    device_ = bus_.Open(bus_.Enumerate()->at(0).path).device;
  }
  std::shared_ptr<platform::HidDevice> Device() const { return device_; }
  static std::size_t InputReportBytes() { return kInputReportBytes; }

  // Three commands whose replies differ: the identity and two status reports.
  static firmlink::test::Bytes Request(std::size_t n) {
    const std::array<firmlink::test::Bytes, 3> requests = {
        test::IdentifyReport(), test::StartReport(), test::CheckReport("01.00.01", 0)};
    return requests[n % requests.size()];
  }

  // The device answered as the write went out: its record holds the request and the reply.
  firmlink::test::Exchange Serve() {
    const Norvane device = bus_.Snapshot(0);
    const auto& reports = device.Reports();
    if (next_ + 1 >= reports.size() || reports[next_].direction != Direction::kHostToDevice ||
        reports[next_ + 1].direction != Direction::kDeviceToHost) {
      ADD_FAILURE() << "the device has no new request with its reply";
      return {};
    }
    firmlink::test::Exchange exchange{reports[next_].bytes, reports[next_ + 1].bytes};
    next_ += 2;
    return exchange;
  }

  void Leave() { bus_.Detach(0); }

 private:
  SimBus bus_;
  std::shared_ptr<platform::HidDevice> device_;
  std::size_t next_ = 0;
};

}  // namespace
}  // namespace firmlink::sim

namespace firmlink::test {
INSTANTIATE_TYPED_TEST_SUITE_P(SimBus, HidDeviceContract, sim::SimBusPeer);
}  // namespace firmlink::test
