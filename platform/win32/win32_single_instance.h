// The single-instance marker on Windows: a named semaphore, local to the user's logon, that the
// first instance holds for its whole life. A second start brings the first one's dialog forward
// by itself, so the first instance has nothing to listen to.
#pragma once

#include "platform/win32/windows_api.h"

#include <string>

#include "platform/single_instance.h"

namespace firmlink::platform {

inline constexpr char kInstanceMarkerName[] = "NORVANE_UI_RUNNING";

class Win32SingleInstance final : public SingleInstance {
 public:
  // The semaphore's name, and the caption of the dialog window that a second start brings forward.
  Win32SingleInstance(std::string markerName, std::string windowCaption);
  ~Win32SingleInstance() override;
  Win32SingleInstance(const Win32SingleInstance&) = delete;
  Win32SingleInstance& operator=(const Win32SingleInstance&) = delete;

  // CreateSemaphoreA (count 0, maximum 1): kAlreadyRunning when the name exists already (the
  // handle is closed again), kUnprotected when no semaphore can be made.
  InstanceStatus Acquire() override;
  // Finds the running instance's dialog by its class and caption, and shows it in its normal state
  // in front. False when there is no such window; a window that is not shown yet is left to show
  // itself.
  bool RequestRaise() override;
  // The second start raises the window itself: no request ever comes here.
  void SetRaiseListener(std::function<void()> onRaise) override;

 private:
  std::string markerName_;
  std::string windowCaption_;
  HANDLE semaphore_ = nullptr;
};

}  // namespace firmlink::platform
