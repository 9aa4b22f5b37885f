// The Windows program's front end: the dialog in its Win32 window, with batch mode run by the
// window thread itself.
#pragma once

#include "frontends/common/batch.h"
#include "frontends/common/front_end_run.h"

namespace firmlink::frontends {

// Runs until the window is closed; returns the exit status, as the terminal front end's batch
// mode gives it.
int RunWin32FrontEnd(const FrontEndRun& run, const BatchRequest& batch);

}  // namespace firmlink::frontends
