// The device's overlapped reads and writes under the device contract, against the server end of a
// message-mode named pipe that stands in for the device.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/win32/win32_hid_device.h"
#include "tests/contract/hid_device_contract.h"

namespace firmlink::platform {
namespace {

class NamedPipePeer {
 public:
  NamedPipePeer() = default;
  NamedPipePeer(const NamedPipePeer&) = delete;
  NamedPipePeer& operator=(const NamedPipePeer&) = delete;
  ~NamedPipePeer() {
    device_.reset();
    Leave();
  }

  void Open() {
    // a name of its own for each peer, so that one never meets the last one's pipe
    static int pipes = 0;
    const std::string name = R"(\\.\pipe\firmlink-test-device-)" +
                             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++pipes);
    // one message per report, as a HID interface delivers them
    server_ = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, kPipeBytes,
                               kPipeBytes, 0, nullptr);
    ASSERT_NE(server_, INVALID_HANDLE_VALUE);
    OpenResult opened =
        Win32HidDevice::Open(name, static_cast<std::uint16_t>(test::kStandInInputBytes));
    ASSERT_NE(opened.device, nullptr) << opened.error;
    device_ = opened.device;
    ConnectNamedPipe(server_, nullptr);  // the client is there already
  }
  std::shared_ptr<HidDevice> Device() const { return device_; }
  // The client end of a pipe, which is what the device opens, reads bytes, not messages: reads
  // see report boundaries because the device reads whole input reports of the length it is told.
  static std::size_t InputReportBytes() { return test::kStandInInputBytes; }

  static test::Bytes Request(std::size_t n) { return test::NumberedRequest(n); }

  test::Exchange Serve() {
    test::Exchange exchange;
    exchange.request.resize(kPipeBytes);
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(server_, exchange.request.data(), kPipeBytes, &read, nullptr));
    exchange.request.resize(read);
    exchange.answer = test::NumberedAnswer(served_++);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(server_, exchange.answer.data(),
                          static_cast<DWORD>(exchange.answer.size()), &written, nullptr));
    return exchange;
  }

  void Leave() {
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
    server_ = INVALID_HANDLE_VALUE;
  }

 private:
  static constexpr DWORD kPipeBytes = 4096;

  HANDLE server_ = INVALID_HANDLE_VALUE;
  std::shared_ptr<HidDevice> device_;
  std::size_t served_ = 0;
};

}  // namespace
}  // namespace firmlink::platform

namespace firmlink::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32, HidDeviceContract, platform::NamedPipePeer);
}  // namespace firmlink::test
