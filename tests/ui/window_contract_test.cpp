// The headless window keeps the window contract: what the terminal front end and scripts do is
// what users of the real windows get.
#include <memory>
#include <vector>

#include "link/link_state.h"
#include "platform/headless/headless_window_system.h"
#include "sim/sim_bus.h"
#include "tests/contract/window_contract.h"
#include "tests/support/test_image.h"
#include "tests/support/test_waits.h"

namespace firmlink::test {
namespace {

class HeadlessWindow {
 public:
  HeadlessWindow() {
    link_->Waits = &waits_;
    bus_.Attach({});
    dialog_.ListenToLoop();
    dialog_.OnInitDialog();
    window_.Loop().SetDispatcher(
        [this](const platform::Message& message) { dispatched_.push_back(message); });
  }
  ~HeadlessWindow() { bus_.SetChangeListener({}); }
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;

  ui::CFirmlinkDlg& Dialog() { return dialog_; }
  // In memory the model's focus is the window's.
  void UserFocus(platform::Control& control) { dialog_.Controls().FocusMovedByUser(control); }
  void PressEnter() {
    window_.Loop().Post(dialog_.Controls().EnterCommand());
    window_.Loop().PumpPending();
  }
  std::vector<platform::Message> Dispatched() const { return dispatched_; }

 private:
  WorkingFolder folder_;
  sim::SimBus bus_;
  platform::HeadlessWindowSystem window_;
  std::unique_ptr<LinkState> link_ = std::make_unique<LinkState>();
  WaitTable waits_ = PatientWaits();
  ui::CFirmlinkDlg dialog_{*link_, bus_, window_, "firmlink"};
  std::vector<platform::Message> dispatched_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Headless, WindowContract, HeadlessWindow);

}  // namespace
}  // namespace firmlink::test
