// The instance seam of simulated runs: no marker is made, so tests and demos on the simulated
// bus run side by side and beside a real run.
#pragma once

#include "platform/single_instance.h"

namespace firmlink::app {

class UnguardedInstance final : public platform::SingleInstance {
 public:
  platform::InstanceStatus Acquire() override { return platform::InstanceStatus::kUnprotected; }
  // Never asked: start-up raises and listens only after a marker was made.
  bool RequestRaise() override { return false; }
  void SetRaiseListener(std::function<void()>) override {}
};

}  // namespace firmlink::app
