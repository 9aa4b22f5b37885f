// A dialog on the headless window system and the simulated bus, with the real link threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>

#include "link/link_state.h"
#include "platform/headless/headless_window_system.h"
#include "sim/sim_bus.h"
#include "tests/support/test_image.h"
#include "tests/support/when_device_receives.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::test {

// The real limits with the inner limits of the given uses cut down: for waits that are meant to
// run out. Waits that a device answers keep their real limits.
inline WaitTable ScaledWaits(std::initializer_list<WaitUse> uses) {
  WaitTable table = kWaitTable;
  for (WaitUse use : uses) table[static_cast<std::size_t>(use)].innerLimit = 20'000;
  return table;
}

class DialogFixture : public ::testing::Test {
 protected:
  ~DialogFixture() override { bus.SetChangeListener({}); }

  // Makes the dialog and runs its initialisation, which ends with the first scan.
  void Open() {
    dialog = std::make_unique<ui::CFirmlinkDlg>(*link, bus, window, "firmlink");
    dialog->ListenToLoop();
    dialog->OnInitDialog();
  }
  // Waits meant to time out run scaled down.
  void ScaleWaits(std::initializer_list<WaitUse> uses) {
    scaled = ScaledWaits(uses);
    link->Waits = &scaled;
  }
  // Queues a message and lets it (and whatever it posts) run.
  void Send(const platform::Message& message) {
    window.Loop().Post(message);
    window.Loop().PumpPending();
  }
  void Click(int id) { Send(platform::Message::Command(id)); }

  platform::Control& Item(int id) { return *dialog->Controls().Item(id); }
  platform::Control& Created(ui::Created which) { return dialog->Created(which); }
  std::string MessageText() { return Created(ui::Created::kMessageEdit).Text(); }

  std::future<void> WhenDeviceReceives(std::uint8_t command) {
    return test::WhenDeviceReceives(bus, command);
  }

  WorkingFolder folder;
  sim::SimBus bus;
  platform::HeadlessWindowSystem window;
  std::unique_ptr<LinkState> link = std::make_unique<LinkState>();
  WaitTable scaled{};
  std::unique_ptr<ui::CFirmlinkDlg> dialog;
};

inline constexpr auto kGenerous = std::chrono::seconds(30);

}  // namespace firmlink::test
