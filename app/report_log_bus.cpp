/*
 * Wraps each device the underlying bus opens in a decorator that forwards its calls and copies
 * successful report traffic into a shared log. Open hands the caller the wrapper in place of the
 * device. The wrapper shares ownership of the device but only borrows the log.
 */
#include "app/report_log_bus.h"

#include <memory>
#include <utility>

namespace firmlink::app {
namespace {

// Logs a report once it has moved: a write the device never took and a read that timed out are
// not exchanges.
class LoggedDevice final : public platform::HidDevice {
 public:
  LoggedDevice(std::shared_ptr<platform::HidDevice> device, ReportLog& log)
      : device_(std::move(device)), log_(log) {}

  std::optional<platform::HidAttributes> GetAttributes() override {
    return device_->GetAttributes();
  }
  std::optional<platform::HidCaps> GetCaps() override { return device_->GetCaps(); }

  platform::ReadResult ReadInputReport(std::span<std::uint8_t> into,
                                       std::chrono::milliseconds timeout) override {
    const platform::ReadResult result = device_->ReadInputReport(into, timeout);
    // The buffer may be larger than the report: with 64 bytes of room and a length of 8, just the
    // first 8 are logged.
    if (result.status == platform::IoStatus::kOk) log_.Write(false, into.first(result.length));
    return result;
  }

  platform::IoStatus WriteOutputReport(std::span<const std::uint8_t> report) override {
    // Stays kError unless the callback below runs, so a report that was never handed to the device
    // cannot be returned as sent.
    platform::IoStatus status = platform::IoStatus::kError;
    log_.WriteSent(report, [&] {
      status = device_->WriteOutputReport(report);
      return status == platform::IoStatus::kOk;
    });
    return status;
  }

 private:
  const std::shared_ptr<platform::HidDevice> device_;
  ReportLog& log_;
};

}  // namespace

platform::OpenResult ReportLogBus::Open(const std::string& path) {
  platform::OpenResult opened = bus_.Open(path);
  // An open that yields no device is returned as it came.
  if (opened.device != nullptr) {
    opened.device = std::make_shared<LoggedDevice>(std::move(opened.device), log_);
  }
  return opened;
}

}  // namespace firmlink::app
