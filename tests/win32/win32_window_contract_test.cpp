// The Win32 window keeps the window contract, Enter and the focus as in every other window, and a
// rescan moves the window's focus wherever the user had put it.
#include <memory>
#include <vector>

#include "frontends/win32/win32_dialog_window.h"
#include "link/link_state.h"
#include "platform/win32/win32_window_system.h"
#include "sim/sim_bus.h"
#include "tests/contract/window_contract.h"
#include "tests/support/test_image.h"
#include "tests/support/test_waits.h"

namespace firmlink::test {
namespace {

class Win32Window {
 public:
  Win32Window() {
    link_->Waits = &waits_;
    bus_.Attach({});
    dialog_->ListenToLoop();
    dialog_->OnInitDialog();
    window_->Open();
    windowSystem_.Loop().SetDispatcher([this](const platform::Message& message) {
      if (recording_) dispatched_.push_back(message);
    });
  }
  ~Win32Window() { bus_.SetChangeListener({}); }
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  ui::CFirmlinkDlg& Dialog() { return *dialog_; }
  HWND WindowOf(const platform::Control& control) const { return window_->WindowOf(control); }
  // As Tab or a click moves it: the control's window takes the focus.
  void UserFocus(platform::Control& control) { SetFocus(WindowOf(control)); }
  // The key goes through the loop to the focused control, as the keyboard gives it.
  void PressEnter() {
    recording_ = true;
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    windowSystem_.Loop().PumpPending();
    recording_ = false;
  }
  // What Enter dispatched; the notifications that the controls send of focus moves, which the
  // dialog routes to nothing, are left out.
  std::vector<platform::Message> Dispatched() const { return dispatched_; }

 private:
  WorkingFolder folder_;
  sim::SimBus bus_;
  std::unique_ptr<LinkState> link_ = std::make_unique<LinkState>();
  WaitTable waits_ = PatientWaits();
  platform::Win32WindowSystem windowSystem_;
  std::unique_ptr<ui::CFirmlinkDlg> dialog_ =
      std::make_unique<ui::CFirmlinkDlg>(*link_, bus_, windowSystem_, "firmlink");
  std::unique_ptr<frontends::Win32DialogWindow> window_ =
      std::make_unique<frontends::Win32DialogWindow>(*dialog_, windowSystem_);
  bool recording_ = false;
  std::vector<platform::Message> dispatched_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WindowContract, Win32Window);

TEST(Win32WindowFocus, ARescanThatFindsNoImageFocusesBrowseWhereverTheUserPutTheFocus) {
  Win32Window window;
  ui::CFirmlinkDlg& dialog = window.Dialog();
  platform::Control& browse = *dialog.Controls().Item(ui::IDC_BROWSE);
  const auto rescan = [&dialog] {
    dialog.Route(platform::Message::DeviceChange(platform::DBT_DEVICEARRIVAL,
                                                 platform::DBT_DEVTYP_DEVICEINTERFACE));
  };
  // the first rescan leaves the model's focus, and the window's, on "&Browse File"
  rescan();
  ASSERT_EQ(GetFocus(), window.WindowOf(browse));

  window.UserFocus(dialog.Created(ui::Created::kPathEdit));
  rescan();
  EXPECT_EQ(GetFocus(), window.WindowOf(browse));
  EXPECT_EQ(dialog.Controls().Focus(), &browse);
}

}  // namespace
}  // namespace firmlink::test
