/*
 * Owns the controls and passes focus and default-look changes to the observer, which also hears
 * each control's own changes through Notify. Clearing either pointer with null notifies nobody.
 */
#include "platform/controls_model.h"

#include <utility>

namespace firmlink::platform {

Control& ControlsModel::Add(ControlSpec spec) {
  // Growing a deque at its end moves no element, so focus_ and defaultLook_ stay valid.
  return controls_.emplace_back(*this, std::move(spec));
}

Control* ControlsModel::Item(int id) {
  for (Control& control : controls_) {
    if (control.Id() == id) return &control;
  }
  return nullptr;
}

void ControlsModel::SetFocus(Control* control) {
  focus_ = control;
  if (control != nullptr) Notify(*control, ControlChange::kFocus);
}

void ControlsModel::FocusMovedByUser(const Control& control) {
  for (Control& candidate : controls_) {
    if (&candidate == &control) focus_ = &candidate;
  }
}

Message ControlsModel::EnterCommand() const {
  // A disabled focused button falls through to IDOK.
  if (focus_ != nullptr && focus_->Kind() == ControlKind::kButton && focus_->Enabled()) {
    return Message::Command(focus_->Id());
  }
  return Message::Command(IDOK);
}

void ControlsModel::SetDefaultLook(Control* button) {
  if (button == defaultLook_) return;
  defaultLook_ = button;
  if (button != nullptr) Notify(*button, ControlChange::kDefaultLook);
}

}  // namespace firmlink::platform
