// BusyLoad: processes that keep processors busy beside a benchmark, as a compile or a render on
// the same desktop would, for as long as the object lives.
#pragma once

#include <sys/types.h>

#include <vector>

namespace firmlink::bench {

class BusyLoad {
 public:
  // Starts `processes` children that spin at normal priority; throws std::runtime_error when one
  // cannot be made (those already made are ended).
  explicit BusyLoad(int processes);
  // Kills and reaps every child.
  ~BusyLoad();
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

 private:
  void End();

  std::vector<pid_t> children_;
};

}  // namespace firmlink::bench
