// The device's overlapped reads and writes, run against the server end of a named pipe that
// stands in for the device: reports queued before a read, a read that outlasts its wait, a read
// and a write at once on two threads, and the other end leaving.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/win32/win32_hid_device.h"

namespace firmlink::platform {
namespace {

constexpr std::size_t kReportBytes = 64;
// Long enough for any report that is on its way; it only keeps a fault from hanging the suite.
constexpr std::chrono::milliseconds kBound{30'000};
constexpr std::chrono::milliseconds kNoWait{0};
using Report = std::array<std::uint8_t, kReportBytes>;

Report Filled(std::uint8_t value) {
  Report report;
  report.fill(value);
  return report;
}

class Win32HidDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name =
        R"(\\.\pipe\firmlink-test-device-)" + std::to_string(GetCurrentProcessId());
    // one message per report, as a HID interface delivers them
    server_ = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096,
                               0, nullptr);
    ASSERT_NE(server_, INVALID_HANDLE_VALUE);
    OpenResult opened = Win32HidDevice::Open(name);
    ASSERT_NE(opened.device, nullptr) << opened.error;
    device_ = opened.device;
    ConnectNamedPipe(server_, nullptr);  // the client is there already
  }
  void TearDown() override {
    device_.reset();
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
  }

  void DeviceSends(const Report& report) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(server_, report.data(), kReportBytes, &written, nullptr));
  }
  Report DeviceReceives() {
    Report report{};
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(server_, report.data(), kReportBytes, &read, nullptr));
    EXPECT_EQ(read, kReportBytes);
    return report;
  }
  ReadResult Read(Report& into, std::chrono::milliseconds wait) {
    return device_->ReadInputReport(into, wait);
  }

  HANDLE server_ = INVALID_HANDLE_VALUE;
  std::shared_ptr<HidDevice> device_;
};

TEST_F(Win32HidDeviceTest, ReportsSentWhileNoReadWaitedComeInOrderThenTheWaitRunsOut) {
  DeviceSends(Filled(1));
  DeviceSends(Filled(2));
  Report into{};
  for (const std::uint8_t expected : {std::uint8_t{1}, std::uint8_t{2}}) {
    const ReadResult result = Read(into, kBound);
    ASSERT_EQ(result.status, IoStatus::kOk);
    EXPECT_EQ(result.length, kReportBytes);
    EXPECT_EQ(into, Filled(expected));
  }
  // nothing more: the pending read is cancelled and the next one still works
  EXPECT_EQ(Read(into, kNoWait).status, IoStatus::kTimeout);
  DeviceSends(Filled(3));
  EXPECT_EQ(Read(into, kBound).status, IoStatus::kOk);
  EXPECT_EQ(into, Filled(3));
}

TEST_F(Win32HidDeviceTest, AWriteGoesOutWhileAReadWaitsOnAnotherThread) {
  Report answer{};
  ReadResult result;
  // the reader waits until the device answers the write
  std::thread reader([&] { result = Read(answer, kBound); });
  const Report request = Filled(7);
  EXPECT_EQ(device_->WriteOutputReport(request), IoStatus::kOk);
  EXPECT_EQ(DeviceReceives(), request);
  DeviceSends(Filled(8));
  reader.join();
  EXPECT_EQ(result.status, IoStatus::kOk);
  EXPECT_EQ(answer, Filled(8));
}

TEST_F(Win32HidDeviceTest, OnceTheOtherEndHasGoneEveryCallSaysSo) {
  CloseHandle(server_);
  server_ = INVALID_HANDLE_VALUE;
  Report into{};
  EXPECT_EQ(Read(into, kBound).status, IoStatus::kGone);
  EXPECT_EQ(device_->WriteOutputReport(Filled(1)), IoStatus::kGone);
  EXPECT_EQ(Read(into, kBound).status, IoStatus::kGone);
}

}  // namespace
}  // namespace firmlink::platform
