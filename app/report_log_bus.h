// ReportLogBus: a HID bus seen through a report log. Every device it opens writes each report the
// host sends and each one it reads into the log; everything else goes to the bus unchanged.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/report_log.h"
#include "platform/hid.h"

namespace firmlink::app {

class ReportLogBus final : public platform::HidBus {
 public:
  // Both must outlive every device opened through this bus.
  ReportLogBus(platform::HidBus& bus, ReportLog& log) : bus_(bus), log_(log) {}

  std::optional<std::vector<platform::HidInterfaceInfo>> Enumerate() override {
    return bus_.Enumerate();
  }
  platform::OpenResult Open(const std::string& path) override;
  void SetChangeListener(std::function<void(platform::HidChange)> listener) override {
    bus_.SetChangeListener(std::move(listener));
  }

 private:
  platform::HidBus& bus_;
  ReportLog& log_;
};

}  // namespace firmlink::app
