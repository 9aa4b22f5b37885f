// HidrawDevice on a stand-in for a hidraw node: a SOCK_SEQPACKET socket pair, which like the node
// keeps report boundaries. The device contract, and the id byte of unnumbered reports.
#include "platform/hidraw/hidraw_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "tests/contract/hid_device_contract.h"

namespace firmlink::platform {
namespace {

using test::Bytes;

// One end wrapped as the device; the other plays the device's side and answers anything.
class SocketPairPeer {
 public:
  SocketPairPeer() = default;
  SocketPairPeer(const SocketPairPeer&) = delete;
  SocketPairPeer& operator=(const SocketPairPeer&) = delete;
  ~SocketPairPeer() { Leave(); }

  void Open(bool reportIds = true) {
    std::array<int, 2> fds{};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds.data()), 0);
    // only the device's end: the node is opened non-blocking
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    device_ = std::make_shared<HidrawDevice>(fds[0], HidrawDeviceInfo{{}, {}, reportIds});
    end_ = fds[1];
  }
  std::shared_ptr<HidDevice> Device() const { return device_; }
  static std::size_t InputReportBytes() { return test::kStandInInputBytes; }

  static Bytes Request(std::size_t n) { return test::NumberedRequest(n); }

  test::Exchange Serve() {
    test::Exchange exchange;
    pollfd watch{end_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(test::kContractBound.count())) != 1) {
      ADD_FAILURE() << "the device sent nothing";
      return exchange;
    }
    exchange.request.resize(2048);
    const ssize_t got = recv(end_, exchange.request.data(), exchange.request.size(), 0);
    exchange.request.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    exchange.answer = test::NumberedAnswer(served_++);
    Send(exchange.answer);
    return exchange;
  }

  void Send(const Bytes& report) const {
    EXPECT_EQ(send(end_, report.data(), report.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(report.size()));
  }

  void Leave() {
    if (end_ >= 0) ::close(end_);
    end_ = -1;
  }

 private:
  std::shared_ptr<HidrawDevice> device_;
  int end_ = -1;
  std::size_t served_ = 0;
};

TEST(HidrawDevice, PutsAZeroIdInFrontOfUnnumberedReports) {
  SocketPairPeer peer;
  ASSERT_NO_FATAL_FAILURE(peer.Open(false));
  peer.Send({0xA1, 0xA2});

  Bytes into(64);
  const ReadResult result = peer.Device()->ReadInputReport(into, test::kContractBound);

  ASSERT_EQ(result.status, IoStatus::kOk);
  into.resize(result.length);
  EXPECT_EQ(into, (Bytes{0, 0xA1, 0xA2}));
}

}  // namespace
}  // namespace firmlink::platform

namespace firmlink::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Hidraw, HidDeviceContract, platform::SocketPairPeer);
}  // namespace firmlink::test
