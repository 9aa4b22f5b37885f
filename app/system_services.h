// The services of the machine Firmlink runs on: its HID bus and its single-instance marker. One
// source file per system.
#pragma once

#include <memory>
#include <string>

#include "platform/hid.h"
#include "platform/single_instance.h"

namespace firmlink::app {

std::unique_ptr<platform::HidBus> MakeSystemBus();
// On Linux a marker that cannot be made is told on standard error, after "programName: ".
// device: empty for the user's one Firmlink, else the file-name-safe name of the one device the
// run is bound to, whose marker stands beside the others.
std::unique_ptr<platform::SingleInstance> MakeSystemInstance(const std::string& programName,
                                                             const std::string& device);

}  // namespace firmlink::app
