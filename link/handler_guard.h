// Which handlers may start while another one waits: the waits of an image check and of the
// upgrade let window messages run, and nothing that starts a second check or an upgrade may run
// inside them.
#pragma once

#include "link/dialog_port.h"

namespace firmlink {

// True while the upgrade handler or the wait of an image check runs. A request to start another
// check or an upgrade is then refused with the error sound, not deferred: it was made against a
// verdict, a path and buttons that the running one is about to change.
bool RefusedWhileBusy(DialogPort& dialog);

// Marks the wait of an image check for its lifetime; checks nest inside a rescan's check.
class CheckWaitMark {
 public:
  explicit CheckWaitMark(LinkState& link) : link_(link), before_(link.CheckWaiting) {
    link_.CheckWaiting = 1;
  }
  ~CheckWaitMark() { link_.CheckWaiting = before_; }
  CheckWaitMark(const CheckWaitMark&) = delete;
  CheckWaitMark& operator=(const CheckWaitMark&) = delete;

 private:
  LinkState& link_;
  std::uint8_t before_;
};

}  // namespace firmlink
