// The HID bus of the machine Firmlink runs on.
#pragma once

#include <memory>

#include "platform/hid.h"

namespace firmlink::app {

std::unique_ptr<platform::HidBus> MakeSystemBus();

}  // namespace firmlink::app
