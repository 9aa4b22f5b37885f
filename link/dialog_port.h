// What the device routines (discovery, image selection, upgrade) see of the dialog: the shared
// state, the device bus, the window system and the named controls. The dialog builds one; each
// routine reaches the window only through it.
#pragma once

#include <functional>
#include <string>

#include "link/link_state.h"
#include "platform/control.h"
#include "platform/controls_model.h"
#include "platform/hid.h"
#include "platform/window_system.h"

namespace firmlink {

struct DialogPort {
  LinkState& link;
  platform::HidBus& bus;
  platform::WindowSystem& window;
  platform::ControlsModel& controls;  // focus and the default-button look

  platform::Control& DeviceStatusEdit;
  platform::Control& SerialNumberEdit;
  platform::Control& DeviceVersionEdit;
  platform::Control& ImageVersionEdit;
  platform::Control& PathEdit;
  platform::Control& PercentEdit;
  platform::Control& MessageEdit;
  platform::Control& ProgressBar;
  platform::Control& LastStatusEdit;
  platform::Control& BrowseButton;
  platform::Control& UpgradeButton;
  platform::Control& CancelButton;
  platform::Control& DevicePathList;
  platform::Control& DeviceNameCombo;

  // The caption of message boxes: the executable's name without extension.
  std::string appTitle;
  // The window's data exchange: true reads the controls, false writes them.
  std::function<void(bool fromControls)> UpdateData;
  // The automatic image search that ends a scan whose device is ready.
  std::function<void()> FindImageInWorkingFolder;
};

}  // namespace firmlink
