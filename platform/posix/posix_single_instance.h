// The single-instance marker on POSIX systems: a lock file held with flock in a folder only the
// user can write, which the kernel releases when the process dies, and a Unix socket beside it on
// which the first instance hears raise requests.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/single_instance.h"

namespace firmlink::platform {

class PosixSingleInstance final : public SingleInstance {
 public:
  // runtimeDir stands in for $XDG_RUNTIME_DIR and gets the same checks, without the fallback to
  // /tmp. Empty: $XDG_RUNTIME_DIR when it passes them, else /tmp/firmlink-<uid>.
  explicit PosixSingleInstance(std::string runtimeDir);
  // Stops the listener and releases the lock; the lock file stays, since removing it would race
  // with another start.
  ~PosixSingleInstance() override;
  PosixSingleInstance(const PosixSingleInstance&) = delete;
  PosixSingleInstance& operator=(const PosixSingleInstance&) = delete;

  InstanceStatus Acquire() override;
  bool RequestRaise() override;
  void SetRaiseListener(std::function<void()> onRaise) override;

 private:
  void Listen();
  bool ReadRaiseLine(int client) const;
  void StartListenerIfReady();

  std::string runtimeDir_;
  std::string folder_;  // the marker folder, once Acquire found one
  int lockFd_ = -1;
  int listenFd_ = -1;
  int stopRead_ = -1;  // readable once stopWrite_ is closed: the listener's cue to end
  int stopWrite_ = -1;
  std::mutex onRaiseMutex_;
  std::function<void()> onRaise_;  // guarded by onRaiseMutex_
  std::thread listener_;
};

}  // namespace firmlink::platform
