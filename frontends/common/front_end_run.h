// What start-up hands every front end: the devices and the single-instance marker it chose for
// the run, and the program's name.
#pragma once

#include <string>

#include "link/wait_table.h"
#include "platform/hid.h"
#include "platform/single_instance.h"

namespace firmlink::frontends {

struct FrontEndRun {
  // argv[0]'s file name without its extension: the caption of message boxes.
  std::string programName;
  platform::HidBus& bus;
  platform::SingleInstance& instance;
  // The counted waits' limits: the real ones, but in tests on the simulated bus.
  const WaitTable* waits = &kWaitTable;
};

}  // namespace firmlink::frontends
