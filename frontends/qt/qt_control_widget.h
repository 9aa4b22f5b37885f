// One control of the controls model as a Qt widget: which widget each kind and style becomes, and
// how a change of the control's state shows on it.
#pragma once

#include <QWidget>

#include "platform/control.h"

namespace firmlink::frontends {

// A child of parent that shows the control's state, with its focus policy from the tab-stop
// style; placing it is the caller's. Null for a control that is not shown: a hidden control stays
// hidden, its state kept by the model alone.
QWidget* MakeControlWidget(const platform::Control& control, QWidget* parent);

// Shows one change of the control's state on its widget. The default-button look is the
// window's, which knows every button.
void ShowChange(QWidget* widget, const platform::Control& control, platform::ControlChange change);

// A multi-line edit in a dialog hands Enter to the dialog unless its style asks for line breaks.
bool PassesEnterToDialog(const platform::ControlSpec& spec);

}  // namespace firmlink::frontends
