// The message-loop part of the window seam: a queue of window messages that any thread may post
// to and that only the window thread drains.
#pragma once

#include <chrono>
#include <functional>

#include "platform/message.h"

namespace firmlink::platform {

class MessageLoop {
 public:
  using Dispatcher = std::function<void(const Message&)>;

  virtual ~MessageLoop() = default;

  // The handler every message goes to. Window thread. A message is never lost for want of one:
  // what is posted before it is set stays queued, through any pump, until it is.
  virtual void SetDispatcher(Dispatcher dispatcher) = 0;
  // Any thread. Queues the message and returns at once; never runs a handler.
  virtual void Post(const Message& message) = 0;
  // Window thread. Dispatches every message that is pending, including those that handlers post
  // meanwhile, then returns. May be called from inside a handler: handlers nest.
  virtual void PumpPending() = 0;
  // Window thread. Dispatches messages, waiting for them when none is pending, until EndModal is
  // called; returns its result. The loop ends once the handler that called EndModal returns.
  virtual int RunModal() = 0;
  // Window thread, from a handler.
  virtual void EndModal(int result) = 0;

  // Window thread, in a handler or not. Returns at once when a posted message can be delivered or
  // a Wake came since the last sleep ended; otherwise sleeps until one of those, the toolkit's own
  // input or painting, or the deadline. Runs no posted message: they wait for the next pump (a
  // toolkit that delivers its own input as it wakes may run a control's handler, as a pump
  // would). Returns the moment the sleep ended, taken before anything the wake-up brought ran, so
  // that a caller that turns the time slept into work not done never counts handler time. May
  // return early (a Wake meant for an earlier sleep), or late when the system's timer is coarse.
  virtual std::chrono::steady_clock::time_point SleepUntil(
      std::chrono::steady_clock::time_point deadline) = 0;
  // Any thread. Ends the window thread's current sleep, or the next one if none runs.
  virtual void Wake() = 0;
};

}  // namespace firmlink::platform
