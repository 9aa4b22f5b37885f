/*
 * Detects an earlier instance through a named semaphore, held open from the first successful
 * Acquire until destruction, and finds a running dialog by class and caption.
 */
#include "platform/win32/win32_single_instance.h"

#include <utility>

namespace firmlink::platform {
namespace {

// The class of dialogs that the dialog manager makes from a template.
constexpr char kDialogClass[] = "#32770";

}  // namespace

Win32SingleInstance::Win32SingleInstance(std::string markerName, std::string windowCaption)
    : markerName_(std::move(markerName)), windowCaption_(std::move(windowCaption)) {}

Win32SingleInstance::~Win32SingleInstance() {
  if (semaphore_ != nullptr) CloseHandle(semaphore_);
}

InstanceStatus Win32SingleInstance::Acquire() {
  // Without this, a second call would find this object's own semaphore and return kAlreadyRunning.
  if (semaphore_ != nullptr) return InstanceStatus::kFirst;
  HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, markerName_.c_str());
  if (semaphore == nullptr) return InstanceStatus::kUnprotected;
  // Creation also succeeds when the name exists, returning a handle to that semaphore, so only the
  // last error tells the cases apart.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(semaphore);
    return InstanceStatus::kAlreadyRunning;
  }
  semaphore_ = semaphore;
  return InstanceStatus::kFirst;
}

bool Win32SingleInstance::RequestRaise() {
  HWND window = FindWindowA(kDialogClass, windowCaption_.c_str());
  if (window == nullptr) return false;
  // A hidden window stays hidden, yet the result is still true: it means found, not raised.
  if (IsWindowVisible(window)) {
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
  }
  return true;
}

void Win32SingleInstance::SetRaiseListener(std::function<void()> /*onRaise*/) {}

}  // namespace firmlink::platform
