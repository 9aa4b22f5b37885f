// AccessHintBus: the system's HID bus as the terminal front end uses it. When a Norvane's node
// cannot be opened for lack of rights, it prints one line to the error stream naming the node
// and the udev rule to install; when another run holds it, one line naming the device's serial
// number and that run. The dialog sees the failed open as before.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/hid.h"

namespace firmlink::app {

class AccessHintBus final : public platform::HidBus {
 public:
  // Every call goes to `bus`; lines go to `err` prefixed with "programName: ".
  AccessHintBus(platform::HidBus& bus, std::ostream& err, std::string programName);

  std::optional<std::vector<platform::HidInterfaceInfo>> Enumerate() override;
  // Says so at most once per node and reason in the object's lifetime, so rescans do not repeat
  // it.
  platform::OpenResult Open(const std::string& path) override;
  void SetChangeListener(std::function<void(platform::HidChange)> listener) override;

 private:
  platform::HidBus& bus_;
  std::ostream& err_;
  std::string programName_;
  // Open and Enumerate run on the window thread only.
  std::set<std::string, std::less<>> hinted_;                // nodes told of the rule
  std::set<std::string, std::less<>> heldTold_;              // nodes told of as held
  std::map<std::string, std::string, std::less<>> serials_;  // by path, from the last Enumerate
};

}  // namespace firmlink::app
