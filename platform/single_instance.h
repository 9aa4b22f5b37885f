// The single-instance seam: one running Firmlink per user logon, and a way for a second start to
// bring the running one's window forward.
#pragma once

#include <functional>

namespace firmlink::platform {

enum class InstanceStatus { kFirst, kAlreadyRunning, kUnprotected };

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;

  // Creates the marker and holds it for the object's lifetime. kUnprotected when no marker can be
  // made at all: start-up then goes on as if this were the first instance.
  virtual InstanceStatus Acquire() = 0;
  // Second start, after Acquire gave kAlreadyRunning: asks the running instance to come forward.
  // False when the request could not be delivered.
  virtual bool RequestRaise() = 0;
  // First instance. onRaise is called from a listener thread for every raise request, including
  // those that arrived after Acquire and before this call; it should only post a message. Call it
  // on the thread that owns the object, never from onRaise.
  virtual void SetRaiseListener(std::function<void()> onRaise) = 0;
};

}  // namespace firmlink::platform
