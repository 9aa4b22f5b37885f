// The link's real reader and writer threads on a HidrawDevice whose far end is a socket served by
// the simulated Norvane's protocol logic: an identify exchange and a whole transfer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/link_state.h"
#include "link/protocol.h"
#include "link/reports.h"
#include "link/transport.h"
#include "link/wait.h"
#include "platform/hidraw/hidraw_device.h"
#include "sim/norvane.h"

namespace firmlink {
namespace {

using platform::HidrawDevice;

// The real waits without their limits: a reply that never comes shows as a hung test, which the
// test runner ends, rather than as a time-out that depends on the machine's speed.
WaitTable WaitsWithoutLimits() {
  WaitTable table = kWaitTable;
  for (WaitLimits& limits : table) limits.outerLimit = std::numeric_limits<std::uint32_t>::max();
  return table;
}

class LinkOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<int, 2> fds{};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds.data()), 0);
    peerFd_ = fds[1];
    // the device's end is non-blocking, as the hidraw node is opened
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    auto device = std::make_shared<HidrawDevice>(
        fds[0], platform::HidrawDeviceInfo{
                    platform::HidAttributes{sim::kNorvaneVendorId, 0x5750, 0},
                    platform::HidCaps{sim::kInputReportBytes, sim::kOutputReportBytes}, true});
    peer_ = std::jthread([this] { Serve(); });

    link_->Waits = &waits_;
    link_->DeviceCaps.InputReportByteLength = sim::kInputReportBytes;
    link_->DeviceCaps.OutputReportByteLength = sim::kOutputReportBytes;
    SetDeviceHandle(*link_, std::move(device));
    StartLinkThreads(*link_, [](const std::string& text) { ADD_FAILURE() << text; });
  }
  void TearDown() override {
    StopDevice();
    if (peerFd_ >= 0) ::close(peerFd_);
  }

  // Ends the workers and drops the device, whose end of the socket closes with its last
  // reference; the serving thread then reads the end of the file and stops. Afterwards the test
  // may look at the simulated device.
  void StopDevice() {
    link_->StopWorkers();
    link_->ReaderThread = {};
    link_->WriterThread = {};
    SetDeviceHandle(*link_, nullptr);
    if (peer_.joinable()) peer_.join();
  }

  static sim::NorvaneConfig Config() {
    sim::NorvaneConfig config;
    config.serial = "NV12345678";
    config.version = "01.02.03";
    return config;
  }

  // The device's side: answers each report until the link's end closes.
  void Serve() {
    std::vector<std::uint8_t> report(kReportBufferSize);
    for (;;) {
      const ssize_t got = recv(peerFd_, report.data(), report.size(), 0);
      if (got <= 0) return;
      const auto reply =
          norvane_.HandleOutputReport(std::span(report).first(static_cast<std::size_t>(got)));
      if (reply) send(peerFd_, reply->data(), reply->size(), MSG_NOSIGNAL);
    }
  }

  // Stages the report the caller built and waits for the use's byte; false if it never matched.
  bool Exchange(WaitUse use, std::uint8_t awaited) {
    StageOutputReport(*link_);
    return WaitForInputByte(*link_, use, awaited).outcome == WaitOutcome::kMatched;
  }

  const WaitTable waits_ = WaitsWithoutLimits();
  std::unique_ptr<LinkState> link_ = std::make_unique<LinkState>();
  sim::Norvane norvane_{Config()};
  int peerFd_ = -1;
  std::jthread peer_;
};

TEST_F(LinkOverSocket, IdentifyExchange) {
  PresetForIdentify(link_->InputReport);
  BuildIdentifyReport(link_->OutputReport);
  ASSERT_TRUE(Exchange(WaitUse::kIdentify, REPORT_ID_IDENTITY));

  std::array<std::uint8_t, kIdentityReportBytes> identity{};
  link_->InputReport.CopyTo(identity);
  const std::string text(identity.begin() + 1, identity.end());
  EXPECT_EQ(text, "NV1234567801.02.03");
}

TEST_F(LinkOverSocket, WholeTransfer) {
  const std::uint32_t payloadLength = 3 * kBlockBytes + 100;
  std::vector<std::uint8_t> storage(4 * kBlockBytes);
  std::mt19937 random(99);
  for (auto& byte : storage) byte = static_cast<std::uint8_t>(random());
  std::fill(storage.begin() + payloadLength, storage.end(), 0xFF);

  const std::array<std::uint8_t, kCheckDataBytes> checkData{};
  const std::array<char, 8> version = {'0', '2', '.', '0', '0', '.', '0', '0'};
  PresetForCheck(link_->InputReport);
  BuildCheckImageReport(link_->OutputReport, checkData, version);
  ASSERT_TRUE(Exchange(WaitUse::kCheckAtUpgrade, ACK_READY));
  EXPECT_EQ(link_->InputReport.Get(2), CHECK_ACCEPTED);
  EXPECT_EQ(link_->InputReport.Get(3), VERSION_NEWER);

  PresetForStart(link_->InputReport);
  BuildStartTransferReport(link_->OutputReport);
  ASSERT_TRUE(Exchange(WaitUse::kTransferStart, ACK_READY));

  // the host sends one report more than the payload's whole blocks
  const std::size_t reports = payloadLength / kBlockBytes + 1;
  std::uint8_t sequence = 0;
  PresetForFirstDataReport(link_->InputReport);
  for (std::size_t block = 0; block < reports; ++block) {
    SCOPED_TRACE(block);
    BuildDataPacket(link_->DataPacket, REGION_FIRST, payloadLength,
                    std::span(storage).subspan(block * kBlockBytes).first<kBlockBytes>());
    SealDataPacket(link_->DataPacket);
    CopyDataPacket(link_->DataPacket, link_->OutputReport);
    if (block > 0) PresetForDataReport(link_->InputReport);
    ASSERT_TRUE(Exchange(WaitUse::kBlockAck, sequence));
    EXPECT_EQ(link_->InputReport.Get(1), ACK_READY);
    sequence = NextSequence(sequence);
  }

  StopDevice();
  EXPECT_EQ(norvane_.Counts().transfersCompleted, 1U);
  EXPECT_EQ(norvane_.Version(), "02.00.00");
  const auto payload = norvane_.Payload();
  EXPECT_TRUE(
      std::equal(payload.begin(), payload.end(), storage.begin(), storage.begin() + payloadLength));
  EXPECT_EQ(payload.size(), payloadLength);
}

}  // namespace
}  // namespace firmlink
