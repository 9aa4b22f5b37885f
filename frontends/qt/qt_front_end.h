// The Qt front end: the dialog in a real window, with the application object and the Qt window
// system around it. No Qt header is needed to use it.
#pragma once

#include "frontends/common/front_end_run.h"

namespace firmlink::frontends {

// True when a window can be opened: a display is named (DISPLAY or WAYLAND_DISPLAY) or Qt is told
// to draw off screen (QT_QPA_PLATFORM=offscreen).
bool QtDisplayAvailable();

// Runs until the window is closed; returns the exit status. argc and argv are the program's and
// must outlive the run. Main thread.
int RunQtFrontEnd(const FrontEndRun& run, int& argc, char** argv);

}  // namespace firmlink::frontends
