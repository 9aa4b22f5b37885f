// HidrawDevice's reads and writes on a stand-in for a hidraw node: a SOCK_SEQPACKET socket pair,
// which like the node keeps report boundaries.
#include "platform/hidraw/hidraw_device.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace firmlink::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// Long enough never to run out when the code is right; reaching it is the failure.
constexpr milliseconds kLongWait{60'000};

// One end wrapped as the device, the other left to the test as the device's side.
class SocketDevice : public ::testing::Test {
 protected:
  void Open(bool reportIds) {
    std::array<int, 2> fds{};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds.data()), 0);
    device_ = std::make_shared<HidrawDevice>(fds[0], HidrawDeviceInfo{{}, {}, reportIds});
    peer_ = fds[1];
  }
  ~SocketDevice() override {
    if (peer_ >= 0) ::close(peer_);
  }

  void PeerSends(const Bytes& report) const {
    ASSERT_EQ(send(peer_, report.data(), report.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(report.size()));
  }
  Bytes PeerReceives() const {
    Bytes report(2048);
    const ssize_t got = recv(peer_, report.data(), report.size(), MSG_DONTWAIT);
    report.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return report;
  }
  void PeerCloses() {
    ::close(peer_);
    peer_ = -1;
  }
  Bytes Read(std::size_t capacity, IoStatus expected, milliseconds timeout = kLongWait) const {
    Bytes into(capacity);
    const ReadResult result = device_->ReadInputReport(into, timeout);
    EXPECT_EQ(result.status, expected);
    into.resize(result.length);
    return into;
  }

  std::shared_ptr<HidrawDevice> device_;
  int peer_ = -1;
};

TEST_F(SocketDevice, ReadsOneReportPerCallInOrder) {
  Open(true);
  PeerSends({3, 1, 2, 3});
  PeerSends({8, 9});
  PeerSends({3, 4, 5, 6, 7, 8});

  EXPECT_EQ(Read(64, IoStatus::kOk), (Bytes{3, 1, 2, 3}));
  EXPECT_EQ(Read(64, IoStatus::kOk), (Bytes{8, 9}));
  // a report longer than the buffer is cut, and its rest does not become the next report
  EXPECT_EQ(Read(3, IoStatus::kOk), (Bytes{3, 4, 5}));
  EXPECT_EQ(Read(64, IoStatus::kTimeout, milliseconds{0}), Bytes{});
}

TEST_F(SocketDevice, PutsAZeroIdInFrontOfUnnumberedReports) {
  Open(false);
  PeerSends({0xA1, 0xA2});
  EXPECT_EQ(Read(64, IoStatus::kOk), (Bytes{0, 0xA1, 0xA2}));
}

TEST_F(SocketDevice, WritesTheWholeReport) {
  Open(true);
  Bytes report(1024);
  for (std::size_t i = 0; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(i * 7);
  report[0] = 2;
  EXPECT_EQ(device_->WriteOutputReport(report), IoStatus::kOk);
  EXPECT_EQ(PeerReceives(), report);
}

TEST_F(SocketDevice, APeerThatClosesIsGoneForEveryLaterCall) {
  const Bytes report = {1, 1, 0xFF, 0xFF};
  for (const bool readFirst : {true, false}) {
    SCOPED_TRACE(readFirst ? "read first" : "write first");
    Open(true);
    PeerCloses();
    if (readFirst) {
      Read(64, IoStatus::kGone);
      EXPECT_EQ(device_->WriteOutputReport(report), IoStatus::kGone);
    } else {
      EXPECT_EQ(device_->WriteOutputReport(report), IoStatus::kGone);
      Read(64, IoStatus::kGone);
    }
    Read(64, IoStatus::kGone);
  }
}

TEST_F(SocketDevice, AReadWaitingWhenThePeerClosesEndsGone) {
  Open(true);
  std::jthread closer([this] { PeerCloses(); });
  Read(64, IoStatus::kGone);
}

}  // namespace
}  // namespace firmlink::platform
