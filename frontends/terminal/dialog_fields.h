// The dialog's controls as the terminal front end and the automation interface name them: the
// JSON name, the label of printed lines, and where the dialog keeps each one.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/controls_model.h"
#include "ui/control_table.h"

namespace firmlink::frontends {

struct NamedControl {
  std::string_view name;   // the key in the state JSON
  std::string_view label;  // the label of its printed lines; empty: its changes are not printed
  int templateId;          // a template control's id; 0 for a created control
  ui::Created created;     // which created control, when templateId is 0
};

inline constexpr std::array<NamedControl, 11> kNamedControls = {{
    {"DeviceStatusEdit", "Device Status", ui::IDC_DEVICE_STATUS, {}},
    {"SerialNumberEdit", "Device Serial Number", ui::IDC_SERIAL_NUMBER, {}},
    {"DeviceVersionEdit", "Device Software Version", ui::IDC_DEVICE_VERSION, {}},
    {"ImageVersionEdit", "Software Version of File", ui::IDC_IMAGE_VERSION, {}},
    {"PathEdit", "File", 0, ui::Created::kPathEdit},
    {"MessageEdit", "Message", 0, ui::Created::kMessageEdit},
    {"LastStatusEdit", "Last Status", 0, ui::Created::kLastStatusEdit},
    {"PercentEdit", "", 0, ui::Created::kPercentEdit},
    {"Browse", "", ui::IDC_BROWSE, {}},
    {"Upgrade", "", ui::IDC_UPGRADE, {}},
    {"Cancel", "", ui::IDC_CANCEL_UPGRADE, {}},
}};

// The control that `named` stands for; null for a created control while the dialog's
// initialisation has not made it yet. Controls sharing an id are told apart by creation order.
const platform::Control* ControlOf(const platform::ControlsModel& controls,
                                   const NamedControl& named);
// The created control; null before the initialisation made it.
const platform::Control* CreatedControl(const platform::ControlsModel& controls, ui::Created which);
// The named control that control is, if any.
const NamedControl* NameOf(const platform::ControlsModel& controls,
                           const platform::Control& control);

}  // namespace firmlink::frontends
