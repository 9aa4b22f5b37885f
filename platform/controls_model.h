// The dialog's controls and keyboard focus, in creation order. Controls are told apart by their
// object: several may share an id.
#pragma once

#include <deque>
#include <functional>

#include "platform/control.h"
#include "platform/message.h"

namespace firmlink::platform {

class ControlsModel {
 public:
  using Observer = std::function<void(const Control&, ControlChange)>;

  // References stay valid for the model's life.
  Control& Add(ControlSpec spec);
  // The first control with the id, as the platform's dialog item lookup gives it; null if none.
  Control* Item(int id);
  const std::deque<Control>& Controls() const { return controls_; }

  // Moves the window's focus too, also where the model already has it: the user may have moved
  // the window's focus meanwhile.
  void SetFocus(Control* control);
  // The window tells of a focus move the user made (Tab, a click) to one of this model's
  // controls; the window shows it already.
  void FocusMovedByUser(const Control& control);
  Control* Focus() const { return focus_; }
  // What Enter sends in every window: a focused push button takes it as its click, as the
  // platform's dialog manager has it; anywhere else it is the dialog's default command.
  Message EnterCommand() const;

  // The push button drawn with the default look; the dialog manager keeps at most one.
  void SetDefaultLook(Control* button);
  Control* DefaultLook() const { return defaultLook_; }

  // One observer, told of every change after it happened. Window thread.
  void SetObserver(Observer observer) { observer_ = std::move(observer); }
  void Notify(const Control& control, ControlChange change) {
    if (observer_) observer_(control, change);
  }

 private:
  std::deque<Control> controls_;
  Control* focus_ = nullptr;
  Control* defaultLook_ = nullptr;
  Observer observer_;
};

}  // namespace firmlink::platform
