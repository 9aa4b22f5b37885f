// A HID bus that hands out another bus's devices with their answers passed through a filter: for
// device behaviour that the simulated device has no setting for.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "platform/hid.h"

namespace firmlink::test {

// Sees each answer as the reader receives it, with bytes 0 and 1 (report id and command or region)
// of the last report written before it, and may change it in place. Runs on the reader thread.
using AnswerFilter = std::function<void(std::uint8_t sentId, std::uint8_t sentByte1,
                                        std::span<std::uint8_t> answer)>;

// Runs on the reader thread as each read begins: by then the answer read before is stored.
using ReadHook = std::function<void()>;

class FilteredDevice final : public platform::HidDevice {
 public:
  FilteredDevice(std::shared_ptr<platform::HidDevice> inner, AnswerFilter filter,
                 ReadHook beforeRead)
      : inner_(std::move(inner)), filter_(std::move(filter)), beforeRead_(std::move(beforeRead)) {}

  std::optional<platform::HidAttributes> GetAttributes() override {
    return inner_->GetAttributes();
  }
  std::optional<platform::HidCaps> GetCaps() override { return inner_->GetCaps(); }

  platform::ReadResult ReadInputReport(std::span<std::uint8_t> into,
                                       std::chrono::milliseconds timeout) override {
    if (beforeRead_) beforeRead_();
    const platform::ReadResult result = inner_->ReadInputReport(into, timeout);
    if (result.status == platform::IoStatus::kOk) {
      const std::uint16_t sent = lastSent_;
      filter_(static_cast<std::uint8_t>(sent), static_cast<std::uint8_t>(sent >> 8),
              into.first(result.length));
    }
    return result;
  }
  platform::IoStatus WriteOutputReport(std::span<const std::uint8_t> report) override {
    // set before the write: its answer may be read as soon as the write has queued it
    if (report.size() > 1) lastSent_ = static_cast<std::uint16_t>(report[0] | report[1] << 8);
    return inner_->WriteOutputReport(report);
  }

 private:
  std::shared_ptr<platform::HidDevice> inner_;
  // The device holds its own copy: the workers may outlive the bus that made it.
  AnswerFilter filter_;
  ReadHook beforeRead_;
  std::atomic<std::uint16_t> lastSent_{0};
};

class FilteredBus final : public platform::HidBus {
 public:
  FilteredBus(platform::HidBus& inner, AnswerFilter filter, ReadHook beforeRead = {})
      : inner_(inner), filter_(std::move(filter)), beforeRead_(std::move(beforeRead)) {}

  std::optional<std::vector<platform::HidInterfaceInfo>> Enumerate() override {
    return inner_.Enumerate();
  }
  platform::OpenResult Open(const std::string& path) override {
    platform::OpenResult opened = inner_.Open(path);
    if (opened.device)
      opened.device = std::make_shared<FilteredDevice>(opened.device, filter_, beforeRead_);
    return opened;
  }
  void SetChangeListener(std::function<void(platform::HidChange)> listener) override {
    inner_.SetChangeListener(std::move(listener));
  }

 private:
  platform::HidBus& inner_;
  AnswerFilter filter_;
  ReadHook beforeRead_;
};

}  // namespace firmlink::test
