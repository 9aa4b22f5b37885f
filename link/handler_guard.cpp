/*
 * Either busy flag alone is enough to refuse, and only a refusal beeps.
 */
#include "link/handler_guard.h"

namespace firmlink {

bool RefusedWhileBusy(DialogPort& dialog) {
  if (dialog.link.UpgradeRunning == 0 && dialog.link.CheckWaiting == 0) return false;
  dialog.window.Beep(platform::BeepKind::kError);
  return true;
}

}  // namespace firmlink
