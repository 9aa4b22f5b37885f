// A dialog on the headless window system and the simulated bus, with the real link threads.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/link_state.h"
#include "link/protocol.h"
#include "platform/headless/headless_window_system.h"
#include "platform/message.h"
#include "sim/sim_bus.h"
#include "tests/support/test_image.h"
#include "tests/support/test_waits.h"
#include "tests/support/when_device_receives.h"
#include "ui/firmlink_dlg.h"

namespace firmlink::test {

class DialogFixture : public ::testing::Test {
 protected:
  DialogFixture() { link->Waits = &waits; }
  ~DialogFixture() override { bus.SetChangeListener({}); }

  // Makes the dialog and runs its initialisation, which ends with the first scan.
  void Open() {
    dialog = std::make_unique<ui::CFirmlinkDlg>(*link, bus, window, "firmlink");
    dialog->ListenToLoop();
    dialog->OnInitDialog();
  }
  // Waits meant to time out run scaled down; the others cannot run out.
  void ScaleWaits(std::initializer_list<WaitUse> uses) { ScaleDown(waits, uses); }
  // Queues a message and lets it (and whatever it posts) run.
  void Send(const platform::Message& message) {
    window.Loop().Post(message);
    window.Loop().PumpPending();
  }
  void Click(int id) { Send(platform::Message::Command(id)); }

  // Holds the device's reply to the next `command` report. When the device receives it, posts
  // `messages`, then a task that runs `then` and lets the reply go: all of them run inside the
  // window's wait for that reply, however fast or slow the machine.
  void InsideWaitFor(std::uint8_t command, std::vector<platform::Message> posts,
                     std::function<void()> then = {}) {
    bus.HoldRepliesTo(command);
    auto seen = std::make_shared<std::atomic<bool>>(false);
    platform::HeadlessMessageLoop& loop = window.Headless();
    sim::SimBus& simBus = bus;
    bus.SetReportHook([=, &loop, &simBus](bool hostToDevice, std::span<const std::uint8_t> r) {
      if (!hostToDevice || r.size() < 2 || r[0] != REPORT_ID_COMMAND || r[1] != command) return;
      if (seen->exchange(true)) return;
      for (const platform::Message& message : posts) loop.Post(message);
      loop.PostTask([then, &simBus] {
        if (then) then();
        simBus.ReleaseHeldReplies();
      });
    });
  }

  platform::Control& Item(int id) { return *dialog->Controls().Item(id); }
  platform::Control& Created(ui::Created which) { return dialog->Created(which); }
  std::string MessageText() { return Created(ui::Created::kMessageEdit).Text(); }

  std::future<void> WhenDeviceReceives(std::uint8_t command) {
    return test::WhenDeviceReceives(bus, command);
  }
  // Ready once the devices have received `count` reports that `counted` picks. A wait that is
  // meant to run out may end, on a busy machine, before its report has even been written: the
  // writer sends it later all the same, and tests count it then.
  std::future<void> WhenDevicesHaveReceived(
      std::function<bool(std::span<const std::uint8_t>)> counted, std::uint32_t count) {
    auto promise = std::make_shared<std::promise<void>>();
    auto seen = std::make_shared<std::atomic<std::uint32_t>>(0);
    if (count == 0) promise->set_value();
    bus.SetReportHook([=](bool hostToDevice, std::span<const std::uint8_t> report) {
      if (hostToDevice && counted(report) && ++*seen == count) promise->set_value();
    });
    return promise->get_future();
  }
  static bool IsCommand(std::span<const std::uint8_t> report, std::uint8_t command) {
    return report.size() > 1 && report[0] == REPORT_ID_COMMAND && report[1] == command;
  }

  WorkingFolder folder;
  sim::SimBus bus;
  platform::HeadlessWindowSystem window;
  std::unique_ptr<LinkState> link = std::make_unique<LinkState>();
  WaitTable waits = PatientWaits();
  std::unique_ptr<ui::CFirmlinkDlg> dialog;
};

inline constexpr auto kGenerous = std::chrono::seconds(30);

}  // namespace firmlink::test
