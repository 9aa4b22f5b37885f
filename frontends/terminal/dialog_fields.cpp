// Finding the named controls in the dialog's controls model.
#include "frontends/terminal/dialog_fields.h"

namespace firmlink::frontends {

const platform::Control* CreatedControl(const platform::ControlsModel& controls,
                                        ui::Created which) {
  // the dialog adds its created controls after the template's, in the order of kCreatedControls
  const std::size_t index = ui::kTemplateControls.size() + static_cast<std::size_t>(which);
  return index < controls.Controls().size() ? &controls.Controls()[index] : nullptr;
}

const platform::Control* ControlOf(const platform::ControlsModel& controls,
                                   const NamedControl& named) {
  if (named.templateId == 0) return CreatedControl(controls, named.created);
  for (const platform::Control& control : controls.Controls()) {
    if (control.Id() == named.templateId) return &control;
  }
  return nullptr;
}

const NamedControl* NameOf(const platform::ControlsModel& controls,
                           const platform::Control& control) {
  for (const NamedControl& named : kNamedControls) {
    if (ControlOf(controls, named) == &control) return &named;
  }
  return nullptr;
}

}  // namespace firmlink::frontends
