// The services of the machine Firmlink runs on: its HID bus and its single-instance marker. One
// source file per system.
#pragma once

#include <memory>

#include "platform/hid.h"
#include "platform/single_instance.h"

namespace firmlink::app {

std::unique_ptr<platform::HidBus> MakeSystemBus();
std::unique_ptr<platform::SingleInstance> MakeSystemInstance();

}  // namespace firmlink::app
