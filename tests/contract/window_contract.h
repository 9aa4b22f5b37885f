// The contract every dialog window keeps (headless, Qt, Win32): one Enter rule, and the window's
// focus and the controls model's focus kept in step both ways. Each window's suite instantiates
// WindowContract with a maker that opens the dialog in it, a Norvane attached and no image
// found, so that "&Browse File" is enabled and has the focus.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <vector>

#include "platform/controls_model.h"
#include "platform/message.h"
#include "ui/control_table.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::test {

template <class Maker>
concept WindowMaker = std::default_initializable<Maker> &&
    requires(Maker maker, platform::Control& control) {
  { maker.Dialog() } -> std::same_as<ui::CFirmlinkDlg&>;
  // The user's own focus move, as Tab makes it.
  maker.UserFocus(control);
  // The Enter key, pressed wherever the window's focus is.
  maker.PressEnter();
  // What reached the dialog's dispatcher since the window opened; the messages are not routed.
  { maker.Dispatched() } -> std::same_as<std::vector<platform::Message>>;
};

template <class Maker>
class WindowContract : public ::testing::Test {
  static_assert(WindowMaker<Maker>);

 protected:
  platform::Control& Item(int id) { return *maker_.Dialog().Controls().Item(id); }
  platform::Control& Created(ui::Created which) { return maker_.Dialog().Created(which); }
  std::vector<int> EnterIds() {
    std::vector<int> ids;
    for (const platform::Message& message : maker_.Dispatched()) ids.push_back(message.id);
    return ids;
  }

  Maker maker_;
};

TYPED_TEST_SUITE_P(WindowContract);

TYPED_TEST_P(WindowContract, EnterOnAFocusedPushButtonIsItsClick) {
  this->maker_.UserFocus(this->Item(ui::IDC_BROWSE));
  this->maker_.PressEnter();
  EXPECT_EQ(this->EnterIds(), std::vector<int>{ui::IDC_BROWSE});
}

TYPED_TEST_P(WindowContract, EnterAnywhereElseIsTheDefaultCommand) {
  // the multi-line fields among them, the last status where every transfer leaves the focus
  for (ui::Created field :
       {ui::Created::kPathEdit, ui::Created::kMessageEdit, ui::Created::kLastStatusEdit}) {
    this->maker_.UserFocus(this->Created(field));
    this->maker_.PressEnter();
  }
  this->maker_.UserFocus(this->Item(ui::IDC_DEVICE_STATUS));
  this->maker_.PressEnter();
  EXPECT_EQ(this->EnterIds(), std::vector<int>(4, platform::IDOK));
}

TYPED_TEST_P(WindowContract, TheUsersFocusMovesReachTheModel) {
  platform::ControlsModel& controls = this->maker_.Dialog().Controls();
  this->maker_.UserFocus(this->Created(ui::Created::kPathEdit));
  EXPECT_EQ(controls.Focus(), &this->Created(ui::Created::kPathEdit));
  this->maker_.UserFocus(this->Item(ui::IDC_BROWSE));
  EXPECT_EQ(controls.Focus(), &this->Item(ui::IDC_BROWSE));
}

TYPED_TEST_P(WindowContract, TheModelsFocusMovesTheWindowsWhereverTheUserPutIt) {
  platform::ControlsModel& controls = this->maker_.Dialog().Controls();
  // the model gives "&Browse File" the focus when no image is found, the user moves it, and the
  // next rescan finds no image either
  controls.SetFocus(&this->Item(ui::IDC_BROWSE));
  this->maker_.UserFocus(this->Created(ui::Created::kPathEdit));
  controls.SetFocus(&this->Item(ui::IDC_BROWSE));
  this->maker_.PressEnter();
  EXPECT_EQ(this->EnterIds(), std::vector<int>{ui::IDC_BROWSE});
}

REGISTER_TYPED_TEST_SUITE_P(WindowContract, EnterOnAFocusedPushButtonIsItsClick,
                            EnterAnywhereElseIsTheDefaultCommand, TheUsersFocusMovesReachTheModel,
                            TheModelsFocusMovesTheWindowsWhereverTheUserPutIt);

}  // namespace firmlink::test
