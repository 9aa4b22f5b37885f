// The automation interface's answers, each one line of JSON: `state` describes the dialog, `sim`
// the simulated devices. Texts are written with BytesAsUtf8, and printed with JsonText.
#pragma once

#include <string>
#include <vector>

#include "platform/headless/headless_window_system.h"
#include "sim/sim_bus.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::frontends {

// Window thread. open: whether the dialog still runs.
std::string DialogStateJson(ui::CFirmlinkDlg& dialog, const platform::HeadlessWindowSystem& window,
                            bool open);

// One object per device the bus ever attached, by index; attached[i]: whether device i is still
// plugged in.
std::string SimStateJson(const sim::SimBus& bus, const std::vector<bool>& attached);

}  // namespace firmlink::frontends
