// The single-instance marker on POSIX systems: a lock file held with flock in a folder only the
// user can write, which the kernel releases when the process dies, and a Unix socket beside it on
// which the first instance hears raise requests.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance.h"

namespace firmlink::platform {

// Where the marker folder may go, tried in order.
struct MarkerPlaces {
  // Folders only the user can write to, such as $XDG_RUNTIME_DIR: the marker folder is their
  // "firmlink" subfolder. A folder that fails the checks is passed over.
  std::vector<std::string> privateFolders;
  // A folder every user can write to, such as /tmp, or empty for none: the marker folder is
  // "firmlink-<uid>" in it, and is used only when it is exactly what this user would have made,
  // since any other user may have made it first.
  std::string sharedFolder;
};

// $XDG_RUNTIME_DIR, then /run/user/<uid>, which the login manager makes and no user can make in
// its place, then /tmp.
MarkerPlaces SystemMarkerPlaces();

class PosixSingleInstance final : public SingleInstance {
 public:
  // When Acquire makes no marker, it calls warn once, on Acquire's thread, with why: the last
  // place tried and what is wrong with it ("/tmp/firmlink-1000: belongs to user 65534, ...").
  // device: empty for the marker of the user's one Firmlink; otherwise a file-name-safe name of
  // the one device a run is bound to, whose marker stands beside the user's and other devices'.
  PosixSingleInstance(MarkerPlaces places, std::function<void(const std::string&)> warn,
                      std::string device = {});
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

  InstanceStatus Unprotected(const std::string& why) const;

  MarkerPlaces places_;
  std::function<void(const std::string&)> warn_;
  std::string lockName_;
  std::string socketName_;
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
